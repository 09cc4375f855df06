// The "count" command: lines of code of every component.
#include "cli/cli.h"

#include "linecount/linecount.h"

#include <nlohmann/json.hpp>

#include <memory>

namespace tolvane::cli {

void registerCount(CLI::App &app, int &exitCode)
{
    // The options live in a shared_ptr that the callback captures, because CLI11 fills them and
    // fires the callback after registerCount has returned.
    auto options = std::make_shared<CommonOptions>();
    CLI::App *cmd = app.add_subcommand(
        "count",
        "Count all lines and non-blank lines of every component (the selection is not used). "
        "Prints the log lines, then \"Total de linhas de código: N\".");
    // No selection and no write options: count reads every component and never saves, so only
    // PATH, --json and the always-present quiet option apply.
    addCommonOptions(*cmd, *options, false, false, true);
    cmd->callback([options, &exitCode] {
        // Filled across runTool's per-project tool calls and printed only once every project has
        // run.
        nlohmann::ordered_json report = nlohmann::ordered_json::array();
        exitCode = runTool(*options, [&](Session &s) {
            std::vector<std::string> files;
            auto &components = s.project->VBComponents();
            // Components are indexed from 1 to Count, and each one is counted whatever -c would
            // select.
            for (long c = 1; c <= components.Count(); ++c)
                files.push_back(components.Item(c).Name());
            bool completed = false;
            std::vector<LinesOfCodeEntry> breakdown;
            // The return value is the non-blank total; the all-lines total is summed from the
            // breakdown below, and completed stays false when the tool ended in its error trap.
            long nonBlank = fLinesOfCode(*s.vbe, s.addIn, files, *s.run, &completed, &breakdown);
            if (completed && options->json) {
                nlohmann::ordered_json project;
                long total = 0;
                nlohmann::ordered_json list = nlohmann::ordered_json::array();
                for (const auto &e : breakdown) {
                    // For example, components of 120 and 80 lines give a project total of 200.
                    total += e.lines;
                    list.push_back(
                        {{"name", out(e.name)}, {"lines", e.lines}, {"nonBlank", e.nonBlank}});
                }
                project["project"] = out(s.project->Name());
                project["lines"] = total;
                project["nonBlank"] = nonBlank;
                project["components"] = std::move(list);
                report.push_back(std::move(project));
            } else if (completed) {
                s.run->messageBox("Total de linhas de código: " + std::to_string(nonBlank), "",
                                  MsgIcon::None);
            }
            // Counting never reports a problem, so --check cannot fail this command.
            return ToolOutcome{completed, false};
        });
        // An incomplete run or bad input prints no JSON at all, not even a partial report.
        if (options->json && exitCode == ExitOk) {
            // One project: its object; several: an array of them.
            std::string text = (report.size() == 1 ? report.front() : report).dump(2);
            std::printf("%s\n", text.c_str());
        }
    });
}

} // namespace tolvane::cli
