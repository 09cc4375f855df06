/*
 * Runs one add-in tool over the IDE's tools project and turns everything it would have shown into
 * a UTF-8 text report. ReportRun stands in for the windows: message boxes, log lines and the
 * log-show request are appended to the report as tab-separated lines, status keeps only the latest
 * text, and the busy and yield hooks do nothing. runToolReport picks the project and its component
 * names, dispatches on the tool name, then appends the trailer lines, including how many IDE calls
 * the run made.
 */
#include "addin/tools.h"

#include "analysis/analysis.h"
#include "analysis/unusedlists.h"
#include "comhost/comhost.h"
#include "linecount/linecount.h"
#include "numbering/numbering.h"
#include "stackcheck/stackcheck.h"
#include "text/codepage.h"
#include "vbide/addin.h"
#include "vbide/runconventions.h"
#include "vbide/toolsproject.h"
#include "vbide/vberror.h"

#include <vector>

namespace tolvane::addin {

namespace {

// A tool run driven through the tools interface: everything it shows is collected as lines of
// the report ("box", "log", "status"), tab-separated, in UTF-8.
class ReportRun final : public RunConventions {
public:
    // Each status replaces the last; only the final one reaches the report, written once after the
    // tool ends.
    void setStatus(std::string_view text) override { status = std::string(text); }
    void beginBusy() override {}
    void endBusy() override {}
    void yield() override {}
    void messageBox(std::string_view text, std::string_view title, MsgIcon) override
    {
        report += "box\t" + std::string(title) + "\t" + std::string(text) + "\n";
    }
    void appendLog(std::string_view line) override { report += "log\t" + std::string(line) + "\n"; }
    void showLog() override { report += "showlog\n"; }

    std::string status;
    std::string report;
};

// One line per unused entry, the lists in the table's order, each named by its rule id.
void appendUnused(const AddIn &addIn, std::string &report)
{
    // list.unused is a pointer to a member of AddIn, so each table entry picks its own list out of
    // addIn; names are converted from Windows-1252.
    for (const UnusedList &list : kUnusedLists)
        for (const DeclEntry &e : addIn.*list.unused)
            report += "unused\t" + std::string(list.sarifRule) + "\t" + cp1252ToUtf8(e.ModuleName) +
                      "\t" + cp1252ToUtf8(e.RoutineName) + "\t" + cp1252ToUtf8(e.Identifier) +
                      "\t" + std::to_string(e.LineIndex) + "\n";
}

// Splits on "\n" and drops empty lines, so "a\n\nb\n" gives {"a", "b"}.
std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> result;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            result.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

} // namespace

std::string runToolReport(ComVBE &ide, AddIn &addIn, const std::string &tool,
                          const std::string &components)
{
    VBE &vbe = ide;
    // The run scope is held for the whole function, so it also ends when a tool throws.
    ComVBE::RunScope running(ide);
    // As the main window's activation: the tools' project and its components.
    VBProject &first = ToolsProject(vbe);
    addIn.CurrentProjectKey = first.KeyText();
    std::vector<std::string> all;
    VBComponents &collection = first.VBComponents();
    // The component collection is indexed from 1 to Count.
    for (long i = 1, n = collection.Count(); i <= n; ++i)
        all.push_back(collection.Item(i).Name());
    std::vector<std::string> selected = lines(components);
    // An empty or blank selection means every component of the project.
    if (selected.empty())
        selected = all;
    ReportRun run;
    // The invoke count is a running total on the IDE object, so the run's calls are the difference
    // from this value.
    const long before = ide.invokeCalls();
    bool completed = false;
    if (tool == "number") {
        completed = pAddLineNumbers(vbe, addIn, selected, run);
    } else if (tool == "unnumber") {
        completed = pDelLineNumbers(vbe, addIn, selected, run);
    } else if (tool == "stack") {
        completed = pCheckQuorvelStack(vbe, addIn, selected, run);
    } else if (tool == "count") {
        // The count tool always takes every component, whatever was selected, and reports
        // completion through its out-parameter.
        fLinesOfCode(vbe, addIn, all, run, &completed);
    } else if (tool == "unused") {
        completed = pCleanProject(vbe, addIn, run);
        // Unused lines are added only when the clean-up run completed.
        if (completed)
            appendUnused(addIn, run.report);
    } else {
        // An unknown tool throws before any trailer line is written, so no report is returned.
        throw VBError(vbErrInvalidCall);
    }
    // The trailer comes last, in a fixed order: status, completed, invokes.
    run.report += "status\t" + run.status + "\n";
    run.report += std::string("completed\t") + (completed ? "1" : "0") + "\n";
    run.report += "invokes\t" + std::to_string(ide.invokeCalls() - before) + "\n";
    return run.report;
}

} // namespace tolvane::addin
