/// \file What the tools share to work on several modules at once, where the host allows it
/// (VBE::editsModulesInParallel): the modules looked up in order first, and the run each
/// module's work reports to on its own thread.
#pragma once

#include "vbide/runconventions.h"
#include "vbide/vbide.h"

#include <cstddef>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

/// Modules looked up in the order of a run, before any work on them: the collections belong to
/// none of them. The lookups stop at the first that fails.
struct ModulesLookedUp {
    std::vector<CodeModule *> modules;
    /// Why the lookup of module number modules.size() failed, for the place where a run in order
    /// meets it; null when every lookup succeeded.
    std::exception_ptr failure;
};

/// Looks up modules 0 .. count - 1 in order with lookup(k), which returns a CodeModule &.
template <typename Lookup>
ModulesLookedUp lookUpInOrder(std::size_t count, Lookup lookup)
{
    ModulesLookedUp looked;
    try {
        for (std::size_t k = 0; k < count; ++k)
            looked.modules.push_back(&lookup(k));
    } catch (...) {
        looked.failure = std::current_exception();
    }
    return looked;
}

/// The run a module's work reports to on another thread: nothing is shown, the log lines are
/// kept for the run in order to append.
class ModuleRun final : public RunConventions {
public:
    void setStatus(std::string_view) override {}
    void beginBusy() override {}
    void endBusy() override {}
    void yield() override {}
    void messageBox(std::string_view, std::string_view, MsgIcon) override {}
    void appendLog(std::string_view line) override { log.emplace_back(line); }
    void showLog() override {}

    std::vector<std::string> log;
};

} // namespace tolvane
