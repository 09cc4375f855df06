/// \file The tools as the main window starts them.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tolvane {
// Forward declarations only, so files that include this header need no analysis or IDE headers;
// callers pass references.
class VBE;
struct AddIn;
class RunConventions;
} // namespace tolvane

namespace tolvane::gui {

// The selected names go through unchanged, and progress and messages come back through run.
void runAddLineNumbers(VBE &vbe, AddIn &addIn, const std::vector<std::string> &selected,
                       RunConventions &run);
void runDelLineNumbers(VBE &vbe, AddIn &addIn, const std::vector<std::string> &selected,
                       RunConventions &run);
void runCheckQuorvelStack(VBE &vbe, AddIn &addIn, const std::vector<std::string> &selected,
                          RunConventions &run);
// showResult is handed on to pCleanProject unchanged.
void runCleanProject(VBE &vbe, AddIn &addIn, RunConventions &run,
                     const std::function<void()> &showResult);
// Returns the count fLinesOfCode gives for the listed files.
long runLinesOfCode(VBE &vbe, AddIn &addIn, const std::vector<std::string> &files,
                    RunConventions &run);

} // namespace tolvane::gui
