#include "gui/tools.h"

#include "analysis/analysis.h"
#include "linecount/linecount.h"
#include "numbering/numbering.h"
#include "stackcheck/stackcheck.h"

// Weak references: a tool that is not linked in resolves to null and its command does
// nothing. The front end links the core library whole, so every tool that exists is found.
namespace tolvane {
[[gnu::weak]] bool pAddLineNumbers(VBE &, const AddIn &, const std::vector<std::string> &,
                                   RunConventions &);
[[gnu::weak]] bool pDelLineNumbers(VBE &, const AddIn &, const std::vector<std::string> &,
                                   RunConventions &);
[[gnu::weak]] bool pCheckQuorvelStack(VBE &, const AddIn &, const std::vector<std::string> &,
                                      RunConventions &, std::vector<StackReport> *);
[[gnu::weak]] bool pCleanProject(VBE &, AddIn &, RunConventions &,
                                 const std::function<void()> &);
[[gnu::weak]] long fLinesOfCode(VBE &, const AddIn &, const std::vector<std::string> &,
                                RunConventions &, bool *, std::vector<LinesOfCodeEntry> *);
} // namespace tolvane

namespace tolvane::gui {

bool toolAvailable(Tool tool)
{
    switch (tool) {
    case Tool::AddLineNumbers: return &pAddLineNumbers != nullptr;
    case Tool::DelLineNumbers: return &pDelLineNumbers != nullptr;
    case Tool::Clean: return &pCleanProject != nullptr;
    case Tool::CheckQVStack: return &pCheckQuorvelStack != nullptr;
    case Tool::LinesOfCode: return &fLinesOfCode != nullptr;
    }
    return false;
}

void runAddLineNumbers(VBE &vbe, AddIn &addIn, const std::vector<std::string> &selected,
                       RunConventions &run)
{
    if (toolAvailable(Tool::AddLineNumbers))
        pAddLineNumbers(vbe, addIn, selected, run);
}

void runDelLineNumbers(VBE &vbe, AddIn &addIn, const std::vector<std::string> &selected,
                       RunConventions &run)
{
    if (toolAvailable(Tool::DelLineNumbers))
        pDelLineNumbers(vbe, addIn, selected, run);
}

void runCheckQuorvelStack(VBE &vbe, AddIn &addIn, const std::vector<std::string> &selected,
                          RunConventions &run)
{
    if (toolAvailable(Tool::CheckQVStack))
        pCheckQuorvelStack(vbe, addIn, selected, run, nullptr);
}

void runCleanProject(VBE &vbe, AddIn &addIn, RunConventions &run,
                     const std::function<void()> &showResult)
{
    if (toolAvailable(Tool::Clean))
        pCleanProject(vbe, addIn, run, showResult);
}

long runLinesOfCode(VBE &vbe, AddIn &addIn, const std::vector<std::string> &files,
                    RunConventions &run)
{
    if (!toolAvailable(Tool::LinesOfCode))
        return 0;
    return fLinesOfCode(vbe, addIn, files, run, nullptr, nullptr);
}

} // namespace tolvane::gui
