// The "stack" command: the qvPUSH/qvPOP check and the repair of mismatched pops.
#include "cli/cli.h"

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
                "above it).");
    addCommonOptions(*cmd, *options, true, true, true);
    cmd->callback([options, &exitCode] {
        nlohmann::ordered_json reportsJson = nlohmann::ordered_json::array();
        exitCode = runTool(*options, [&](Session &session) {
            std::vector<StackReport> reports;
            ToolOutcome outcome;
            outcome.completed = pCheckQuorvelStack(*session.vbe, session.addIn, session.selected,
                                                   *session.run, &reports);
            outcome.foundProblem = !reports.empty();
            for (const StackReport &report : reports)
                reportsJson.push_back({{"kind", kindName(report.kind)},
                                       {"routine", out(report.routine)},
                                       {"component", out(report.component)},
                                       {"line", report.line}});
            return outcome;
        });
        // Bad input has been reported on standard error; an empty array would read as "clean".
        if (options->json && exitCode != ExitBadInput)
            std::cout << reportsJson.dump(2) << '\n';
    });
}

} // namespace tolvane::cli
