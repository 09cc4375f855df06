/// \file The qvPUSH/qvPOP stack check of the Quorvel error-trace framework, and its repair of
/// mismatched pops.
#pragma once

#include <string>
#include <vector>

namespace tolvane {

class VBE;
struct AddIn;
class RunConventions;

/// One report of the check, as the command line's --json prints it.
struct StackReport {
    enum class Kind { MissingPop, MissingPush, Repaired };
    Kind kind;
    std::string routine; ///< Windows-1252, as in the source
    std::string component;
    /// Code-module line index in `component`, as the module stood when the report was made:
    /// the push left without a pop (missing-pop), the pop without a push (missing-push), the
    /// new pop written by the repair (repaired; the banner is the line above it, the old pop
    /// commented out the line below).
    long line = 0;
};

/// Checks the selected components (names, in list order) of project addIn.CurrentProjectKey.
/// Returns false when the run ended in its error trap. `reports`, when given, receives every
/// report in the order it was logged.
bool pCheckQuorvelStack(VBE &vbe, const AddIn &addIn, const std::vector<std::string> &selected,
                        RunConventions &run, std::vector<StackReport> *reports = nullptr);

} // namespace tolvane
