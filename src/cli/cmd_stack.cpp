// The "stack" command: the qvPUSH/qvPOP check and the repair of mismatched pops.
#include "cli/cli.h"
#include "cli/sarif.h"

#include "stackcheck/stackcheck.h"

#include <nlohmann/json.hpp>

#include <iostream>
#include <memory>

namespace tolvane::cli {

namespace {

const char *kindName(StackReport::Kind kind)
{
    switch (kind) {
    case StackReport::Kind::MissingPop: return "missing-pop";
    case StackReport::Kind::MissingPush: return "missing-push";
    case StackReport::Kind::Repaired: return "repaired";
    }
    return "";
}

/// The report as a SARIF result, at the line of the file as read: the push left without a pop,
/// the pop without a push, or the old pop that the repair comments out (below the new pop).
void addSarifResult(SarifLog &log, FileProject &project, const StackReport &report)
{
    const FileComponent &component = project.VBComponents().Item(report.component);
    const std::string routine = out(report.routine), file = out(report.component);
    switch (report.kind) {
    case StackReport::Kind::MissingPop:
        log.add("missing-pop",
                "Verificar rotina " + routine + " em " + file +
                    ". Faltando qvPOP no fim da rotina.",
                component, report.line, report.routine);
        break;
    case StackReport::Kind::MissingPush:
        log.add("missing-push",
                "Verificar rotina " + routine + " em " + file +
                    ". Faltando qvPUSH no início da rotina.",
                component, report.line, report.routine);
        break;
    case StackReport::Kind::Repaired:
        log.add("mismatched-pop", "ALTERAÇÃO: Rotina '" + routine + "' em '" + file + "'",
                component, report.line + 1, report.routine);
        break;
    }
}

} // namespace

void registerStack(CLI::App &app, int &exitCode)
{
    auto options = std::make_shared<CommonOptions>();
    CLI::App *cmd = app.add_subcommand(
        "stack", "Check that every procedure calls qvPUSH at its start and a matching qvPOP at "
                 "its end; repair pops whose first two arguments differ from the push's");
    cmd->footer("The log lists each procedure that lacks a push or a pop and each pop rewritten. "
                "A repaired pop is commented out, and a new pop with the push's arguments is "
                "written above it under the banner \"'*** Atualizado por Tolvane ***\".\n"
                "With --check nothing is written and the exit status is 1 when anything would "
                "be reported or repaired. --json prints the reports as a JSON array of "
                "{kind, routine, component, line} (kind: missing-pop, missing-push, repaired; "
                "line: the line in the component's code as the VB6 code window counts it, the "
                "file's header and hidden Attribute lines not counted, after the repairs made "
                "above it). --sarif gives the line of the file before the repairs instead; a "
                "repaired pop is reported as mismatched-pop on the old pop's line.");
    addCommonOptions(*cmd, *options, true, true, true);
    addSarifOption(*cmd, *options, false);
    cmd->callback([options, &exitCode] {
        nlohmann::ordered_json reportsJson = nlohmann::ordered_json::array();
        SarifLog sarif(stackRules(), *options);
        RunDiagnostics diagnostics;
        exitCode = runTool(
            *options,
            [&](Session &session) {
                std::vector<StackReport> reports;
                ToolOutcome outcome;
                // The check asks for the routine of every line of the modules it goes through:
                // each module's procedure table is built by the thread that checks it, while its
                // text is at hand.
                outcome.completed = pCheckQuorvelStack(*session.vbe, session.addIn,
                                                       session.selected, *session.run, &reports);
                outcome.foundProblem = !reports.empty();
                for (const StackReport &report : reports)
                    reportsJson.push_back({{"kind", kindName(report.kind)},
                                           {"routine", out(report.routine)},
                                           {"component", out(report.component)},
                                           {"line", report.line}});
                if (options->sarif && outcome.completed)
                    for (const StackReport &report : reports)
                        addSarifResult(sarif, *session.project, report);
                return outcome;
            },
            &diagnostics);
        if (options->sarif)
            std::cout << sarif.render(exitCode, diagnostics);
        // Bad input has been reported on standard error; an empty array would read as "clean".
        if (options->json && exitCode != ExitBadInput)
            std::cout << reportsJson.dump(2) << '\n';
    });
}

} // namespace tolvane::cli
