/// \file The unused variables and constants analysis: collection of the declarations of the
/// whole project and the search for their uses.
#pragma once

#include <functional>

namespace tolvane {

class VBE;
struct AddIn;
class RunConventions;

/// Runs both phases over every component of project addIn.CurrentProjectKey, filling the
/// twelve lists and ProjectComponents of addIn; at the end calls showResult (the result
/// window, shown modally) when given. Returns false when the run ended in its error trap.
bool pCleanProject(VBE &vbe, AddIn &addIn, RunConventions &run,
                   const std::function<void()> &showResult = {});

} // namespace tolvane
