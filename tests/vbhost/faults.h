// Failing calls injected into the add-in's runs (see faults.cpp).
#pragma once

#include "hostobjects.h"

#include <filesystem>
#include <functional>
#include <string>

struct IDTExtensibility2;

namespace vbhost {

/// What the fault scenario needs of the host's main program.
struct FaultHooks {
    std::function<void(bool, const std::string &)> check;
    /// Tolvane.Connect, made by its ProgID (not connected).
    std::function<ComPtr<IDTExtensibility2>()> create;
    /// The add-in's trace log (TOLVANE_LOG), read back.
    std::function<std::string()> traceLog;
};

/// Each tool run inside the add-in over `project`, with the Nth call of the add-in into the
/// host failing, for N sampled over the whole run; then with the add-in disconnected inside a
/// call. Prints one table row per tool.
void faultScenario(HostState &state, const std::filesystem::path &project, const FaultHooks &hooks);

} // namespace vbhost
