/*
 * Forwards each tool the main window starts to the function that does its work, with the same VBE,
 * add-in and run conventions. Some calls fill in fixed null arguments, so the window's callers
 * never pass them.
 */
#include "gui/tools.h"

#include "analysis/analysis.h"
#include "linecount/linecount.h"
#include "numbering/numbering.h"
#include "stackcheck/stackcheck.h"

namespace tolvane::gui {

void runAddLineNumbers(VBE &vbe, AddIn &addIn, const std::vector<std::string> &selected,
                       RunConventions &run)
{
    pAddLineNumbers(vbe, addIn, selected, run);
}

void runDelLineNumbers(VBE &vbe, AddIn &addIn, const std::vector<std::string> &selected,
                       RunConventions &run)
{
    pDelLineNumbers(vbe, addIn, selected, run);
}

void runCheckQuorvelStack(VBE &vbe, AddIn &addIn, const std::vector<std::string> &selected,
                          RunConventions &run)
{
    // The stack check is started with nullptr as its last argument.
    pCheckQuorvelStack(vbe, addIn, selected, run, nullptr);
}

void runCleanProject(VBE &vbe, AddIn &addIn, RunConventions &run,
                     const std::function<void()> &showResult)
{
    pCleanProject(vbe, addIn, run, showResult);
}

long runLinesOfCode(VBE &vbe, AddIn &addIn, const std::vector<std::string> &files,
                    RunConventions &run)
{
    // The line count is started with nullptr as its last two arguments, and its result is returned
    // unchanged.
    return fLinesOfCode(vbe, addIn, files, run, nullptr, nullptr);
}

} // namespace tolvane::gui
