/// \file Adding line numbers with re-indentation, and removing them.
#pragma once

#include <string>
#include <vector>

namespace tolvane {

class VBE;
struct AddIn;
class RunConventions;

/// Numbers and re-indents the procedures of the selected components (names, in list order) of
/// the project addIn.CurrentProjectKey. Returns false when the run ended in its error trap.
bool pAddLineNumbers(VBE &vbe, const AddIn &addIn, const std::vector<std::string> &selected,
                     RunConventions &run);

/// Removes the leading line numbers inside the procedures of the selected components.
/// Returns false when the run ended in its error trap.
bool pDelLineNumbers(VBE &vbe, const AddIn &addIn, const std::vector<std::string> &selected,
                     RunConventions &run);

} // namespace tolvane
