// The "number" and "unnumber" commands: add line numbers with re-indentation, remove them.
#include "cli/cli.h"
#include "cli/sarif.h"

#include "numbering/numbering.h"
#include "text/linerules.h"

#include <cstdio>
#include <memory>

namespace tolvane::cli {

namespace {

constexpr const char *kNumberFooter =
    R"(Every statement inside the procedures of the selected components gets a line
number, 10, 20, 30, ... through each component, in an eight-column field, and
the procedure bodies are re-indented four columns per block level. Old numbers
are replaced, so a second run renumbers the same way and changes nothing more.

Comments, compiler directives (#If ...), continuation lines and the first Case
after a Select Case are re-indented without a number. Left byte for byte: the
declarations section, procedure headers, "End Sub", "End Function" and
"End Property" (with or without a trailing comment), "On ..." statements such
as "On Error GoTo Fail", Static declarations and blank lines.

Only the files that change are written, each replaced atomically; line ends and
the Windows-1252 encoding are kept. Prints "Arquivos processados!" when done.

Exit status:
  0  done
  1  with --check: numbering would change at least one line
  2  bad usage or input (unreadable project, unknown component), or a file
     that could not be saved
  3  the run stopped in its error trap, for example on a closing keyword
     (End If, Loop, Next, Else ...) with no block open: the message names the
     routine and the component, and no file is written

Examples:
  tolvane number MyProject.vbp
  tolvane number -c modMain -c frmMain --diff MyProject.vbp
  tolvane number --check src/        # CI: fail unless the code is numbered)";

constexpr const char *kUnnumberFooter =
    R"(Each leading line number inside the procedures of the selected components is
replaced by as many spaces, so the rest of the line keeps its columns; nothing
is re-indented. Numbers in the declarations section are left alone, and so is
a line that goes on from a continued line ("_" at the end of the line above),
whatever it starts with. Only unsigned decimal integers count as line numbers.

Only the files that change are written, each replaced atomically; line ends and
the Windows-1252 encoding are kept. Prints "Arquivos processados!" when done.

Exit status:
  0  done
  1  with --check: at least one line carries a line number to remove
  2  bad usage or input (unreadable project, unknown component), or a file
     that could not be saved
  3  the run stopped in its error trap; no file is written

Examples:
  tolvane unnumber MyProject.vbp
  tolvane unnumber -c modMain --dry-run MyProject.vbp)";

using NumberingTool = bool (*)(VBE &, const AddIn &, const std::vector<std::string> &,
                               RunConventions &);

/// The leading line number of a line, or empty when it has none.
std::string lineNumberOf(std::string_view line)
{
    // Only a head that isNumericHead accepts is a line number, so a statement such as "x = 1"
    // yields an empty string.
    std::string head = lineHead(trimmedLine(line));
    return isNumericHead(head) ? head : std::string();
}

/// Each line the run changed as a SARIF result: the numbering's rules (the line lacks its
/// number, carries another one, or only its layout differs) or, for unnumber, the number it
/// carries. Numbering only replaces lines, so a line keeps its index.
void addSarifResults(SarifLog &log, bool numbering, FileComponent &component,
                     const std::vector<std::string> &before)
{
    const FileCodeModule &module = component.CodeModule();
    const std::string file = out(component.Name());
    // Module lines count from 1 and the snapshot from 0, so line i pairs with before[i - 1]; lines
    // past the shorter of the two are not compared.
    for (long i = 1; i <= module.CountOfLines() && i <= static_cast<long>(before.size()); ++i) {
        std::string_view now = module.lineView(i);
        const std::string &old = before[static_cast<std::size_t>(i - 1)];
        // A line the run left as it was gives no result.
        if (now == old)
            continue;
        ProcKind kind;
        // The kind is filled by ProcOfLine but not used here; only the routine's name goes into
        // the message and the result.
        const std::string routine = module.ProcOfLine(i, kind);
        const std::string where = " na rotina " + out(routine) + " em " + file;
        const std::string oldNumber = lineNumberOf(old), newNumber = lineNumberOf(now);
        // Unnumber reports every changed line as numbered-line. Numbering picks a rule: "x = 1"
        // becoming "10  x = 1" is unnumbered-line; a 20 becoming a 30 is misnumbered-line; a line
        // that keeps its number, or loses it, is misindented-line.
        if (!numbering)
            log.add("numbered-line", "Linha com o número " + oldNumber + where + ".", component, i,
                    routine);
        else if (oldNumber.empty() && !newNumber.empty())
            log.add("unnumbered-line",
                    "Linha sem número" + where + ": a numeração dá a ela o número " + newNumber +
                        ".",
                    component, i, routine);
        else if (!newNumber.empty() && oldNumber != newNumber)
            log.add("misnumbered-line",
                    "Linha com o número " + oldNumber + where + ": a numeração dá a ela o número " +
                        newNumber + ".",
                    component, i, routine);
        else
            log.add("misindented-line", "Linha fora da indentação da numeração" + where + ".",
                    component, i, routine);
    }
}

// Shared by number and unnumber, which differ only in name, help texts and the tool they run.
void addCommand(CLI::App &app, int &exitCode, const char *name, const char *description,
                const char *footer, NumberingTool tool)
{
    // Kept in a shared_ptr that the callback captures, since CLI11 writes into the options and
    // calls back after this function has returned.
    auto options = std::make_shared<CommonOptions>();
    CLI::App *cmd = app.add_subcommand(name, description);
    // Both commands take -c selection and the --dry-run, --diff and --check write options, but no
    // --json.
    addCommonOptions(*cmd, *options, true, true, false);
    addSarifOption(*cmd, *options, true);
    cmd->footer(footer);
    // Comparing the tool pointer tells the two commands apart; this picks the SARIF rule set and
    // how addSarifResults classifies each changed line.
    const bool numbering = tool == &pAddLineNumbers;
    cmd->callback([options, tool, numbering, &exitCode] {
        // Built even without --sarif; it is rendered only when --sarif is set.
        SarifLog sarif(numbering ? numberRules() : unnumberRules(), *options);
        RunDiagnostics diagnostics;
        exitCode = runTool(
            *options,
            [&](Session &session) {
                // The selected components' lines before the run, to find the lines it changes.
                std::vector<std::vector<std::string>> before;
                // The snapshot is taken only for SARIF. before[c] holds the lines of
                // session.selected[c] in the same order, which the loop after the run relies on.
                if (options->sarif) {
                    for (const std::string &name : session.selected) {
                        const FileCodeModule &module =
                            session.project->VBComponents().Item(name).CodeModule();
                        auto &lines = before.emplace_back();
                        lines.reserve(static_cast<std::size_t>(module.CountOfLines()));
                        for (long i = 1; i <= module.CountOfLines(); ++i)
                            lines.emplace_back(module.lineView(i));
                    }
                }
                // The tools ask for the routine of every line of the modules they go through:
                // each module's procedure table is built by the thread that numbers it, while
                // its text is at hand.
                // --check fails on any line the run changed.
                ToolOutcome outcome{
                    tool(*session.vbe, session.addIn, session.selected, *session.run), false};
                // A run that stopped in its error trap adds no results, so no line it may have
                // touched is reported.
                if (options->sarif && outcome.completed)
                    for (std::size_t c = 0; c < before.size(); ++c)
                        addSarifResults(sarif, numbering,
                                        session.project->VBComponents().Item(session.selected[c]),
                                        before[c]);
                return outcome;
            },
            &diagnostics);
        // Rendered after every project has run, with the final exit status and the warnings and
        // error runTool gathered, so a failed run still yields a log.
        if (options->sarif)
            std::fputs(sarif.render(exitCode, diagnostics).c_str(), stdout);
    });
}

} // namespace

// Registers both commands on the one application; each callback sets the shared exitCode.
void registerNumbering(CLI::App &app, int &exitCode)
{
    addCommand(app, exitCode, "number",
               "Number the statements of procedures (10, 20, 30, ...) and re-indent them",
               kNumberFooter, &pAddLineNumbers);
    addCommand(app, exitCode, "unnumber", "Remove the line numbers of procedures", kUnnumberFooter,
               &pDelLineNumbers);
}

} // namespace tolvane::cli
