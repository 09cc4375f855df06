// The "unused" command: the unused variables and constants of a project, by scope, and the
// result window's "Deletar" / "Comentar" actions on one scope.
#include "cli/cli.h"
#include "cli/sarif.h"

#include "analysis/analysis.h"
#include "analysis/resultmodel.h"
#include "text/codepage.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace tolvane::cli {

namespace {

struct UnusedOptions {
    CommonOptions common;
    std::string deleteScope, commentScope; // "project", "module", "routine"
    std::string module, routine;
};

int tabOfScope(const std::string &scope)
{
    return scope == "project" ? 0 : scope == "module" ? 1 : 2;
}

nlohmann::ordered_json entriesJson(const std::vector<DeclEntry> &list, bool withRoutine)
{
    nlohmann::ordered_json result = nlohmann::ordered_json::array();
    for (const DeclEntry &e : list) {
        nlohmann::ordered_json entry;
        entry["identifier"] = out(e.Identifier);
        entry["module"] = out(e.ModuleName);
        if (withRoutine)
            entry["routine"] = out(e.RoutineName);
        entry["line"] = e.LineIndex;
        result.push_back(std::move(entry));
    }
    return result;
}

nlohmann::ordered_json resultJson(const AddIn &a)
{
    nlohmann::ordered_json result;
    result["public"] = {{"variables", entriesJson(a.UnusedPublicVars, false)},
                        {"constants", entriesJson(a.UnusedPublicConsts, false)}};
    result["module"] = {{"variables", entriesJson(a.UnusedModuleVars, false)},
                        {"constants", entriesJson(a.UnusedModuleConsts, false)}};
    result["routine"] = {{"variables", entriesJson(a.UnusedLocalVars, true)},
                         {"constants", entriesJson(a.UnusedLocalConsts, true)}};
    return result;
}

/// The lists grouped by scope, as the result window's tabs show them, with where each name is.
std::string resultText(const AddIn &a)
{
    std::string text;
    auto list = [&](const char *caption, const std::vector<DeclEntry> &entries) {
        if (entries.empty())
            return;
        text += "  ";
        text += caption;
        text += "\n";
        for (const DeclEntry &e : entries) {
            text += "    " + out(e.Identifier) + "  (" + out(e.ModuleName);
            if (!e.RoutineName.empty())
                text += ", " + out(e.RoutineName);
            text += ", linha " + std::to_string(e.LineIndex) + ")\n";
        }
    };
    auto scope = [&](const char *caption, const std::vector<DeclEntry> &vars,
                     const std::vector<DeclEntry> &consts) {
        text += caption;
        text += vars.empty() && consts.empty() ? ": nenhuma\n" : "\n";
        list("Variáveis:", vars);
        list("Constantes:", consts);
    };
    scope("Projeto", a.UnusedPublicVars, a.UnusedPublicConsts);
    scope("Módulo", a.UnusedModuleVars, a.UnusedModuleConsts);
    scope("Rotina", a.UnusedLocalVars, a.UnusedLocalConsts);
    return text;
}

/// The unused declarations as SARIF results, in the words of the result window: its tab
/// ("Projeto", "Módulo", "Rotina") and, on the procedure tab, its "{routine}:{module}" entry.
void addSarifResults(SarifLog &log, FileProject &project, const AddIn &a)
{
    struct Scope {
        const char *rule;
        const char *kind;
        const char *tab;
        const std::vector<DeclEntry> &entries;
    };
    const Scope scopes[] = {
        {"unused-public-variable", "Variável", "Projeto", a.UnusedPublicVars},
        {"unused-public-constant", "Constante", "Projeto", a.UnusedPublicConsts},
        {"unused-module-variable", "Variável", "Módulo", a.UnusedModuleVars},
        {"unused-module-constant", "Constante", "Módulo", a.UnusedModuleConsts},
        {"unused-local-variable", "Variável", "Rotina", a.UnusedLocalVars},
        {"unused-local-constant", "Constante", "Rotina", a.UnusedLocalConsts},
    };
    for (const Scope &scope : scopes) {
        for (const DeclEntry &e : scope.entries) {
            std::string where = out(e.ModuleName);
            if (!e.RoutineName.empty())
                where = out(e.RoutineName) + ":" + where;
            log.add(scope.rule,
                    std::string(scope.kind) + " não utilizada: " + out(e.Identifier) + " (" +
                        scope.tab + ", " + where + ")",
                    project.VBComponents().Item(e.ModuleName), e.LineIndex, e.RoutineName);
        }
    }
}

std::size_t unusedCount(const AddIn &a)
{
    return a.UnusedPublicVars.size() + a.UnusedPublicConsts.size() + a.UnusedModuleVars.size() +
           a.UnusedModuleConsts.size() + a.UnusedLocalVars.size() + a.UnusedLocalConsts.size();
}

} // namespace

void registerUnused(CLI::App &app, int &exitCode)
{
    auto options = std::make_shared<UnusedOptions>();
    CLI::App *cmd = app.add_subcommand(
        "unused",
        "Find the variables and constants that are declared but never used, by scope: Projeto "
        "(public), Módulo (module level), Rotina (inside procedures). With --delete or --comment, "
        "blank out or comment out the declarations of one scope.");
    addCommonOptions(*cmd, options->common, false, true, true);
    const auto scopes = CLI::IsMember({"project", "module", "routine"});
    CLI::Option *del =
        cmd->add_option("--delete", options->deleteScope,
                        "\"Deletar\": blank out the unused declarations of SCOPE (project, module "
                        "or routine); on a line declaring several names only that name is removed")
            ->type_name("SCOPE")
            ->check(scopes);
    CLI::Option *comment =
        cmd->add_option("--comment", options->commentScope,
                        "\"Comentar\": put \"'\" in front of the unused declarations of SCOPE")
            ->type_name("SCOPE")
            ->check(scopes);
    del->excludes(comment);
    CLI::Option *module =
        cmd->add_option("--module", options->module,
                        "With scope module: act on this component's declarations only (letter "
                        "case ignored)")
            ->type_name("NAME");
    CLI::Option *routine =
        cmd->add_option("--routine", options->routine,
                        "With scope routine: act on this procedure's declarations only, written "
                        "ROUTINE:MODULE (letter case ignored)")
            ->type_name("ROUTINE:MODULE");
    module->excludes(routine);
    // Standard output holds only the JSON object: no diff next to it.
    cmd->get_option("--json")->excludes("--diff");
    addSarifOption(*cmd, options->common, false);

    cmd->callback([options, &exitCode] {
        const UnusedOptions &o = *options;
        const bool acting = !o.deleteScope.empty() || !o.commentScope.empty();
        const std::string &scope = o.deleteScope.empty() ? o.commentScope : o.deleteScope;
        const int tab = acting ? tabOfScope(scope) : -1;
        if ((!o.module.empty() && tab != 1) || (!o.routine.empty() && tab != 2)) {
            std::fprintf(stderr, "error: --module needs --delete module or --comment module, and "
                                 "--routine needs --delete routine or --comment routine\n");
            exitCode = ExitBadInput;
            return;
        }
        const std::string selector1252 =
            utf8ToCp1252(!o.module.empty() ? o.module : o.routine);

        // With --diff standard output is the diff's: the listing goes to standard error.
        FILE *const text = o.common.diff ? stderr : stdout;
        nlohmann::ordered_json report = nlohmann::ordered_json::array();
        bool selectorOffered = false;
        std::vector<std::string> offered; // what the selector offers, over all projects
        SarifLog sarif(unusedRules());
        RunDiagnostics diagnostics;
        exitCode = runTool(o.common, [&](Session &s) {
            ToolOutcome outcome;
            buildIndexes(componentsNamed(*s.project, nullptr), true); // the analysis searches every module
            outcome.completed = pCleanProject(*s.vbe, s.addIn, *s.run);
            if (!outcome.completed)
                return outcome;
            outcome.foundProblem = unusedCount(s.addIn) > 0;

            if (o.common.sarif) {
                addSarifResults(sarif, *s.project, s.addIn);
            } else if (o.common.json) {
                report.push_back(resultJson(s.addIn));
            } else {
                std::string listing;
                if (s.vbe->VBProjects().Count() > 1)
                    listing += "== " + out(s.project->Name()) + " ==\n";
                listing += resultText(s.addIn);
                std::fwrite(listing.data(), 1, listing.size(), text);
            }
            if (!acting)
                return outcome;

            ResultModel model(s.addIn);
            if (!selector1252.empty()) {
                for (const std::string &entry : model.selectorEntries(tab))
                    offered.push_back(entry);
                int index = model.findSelectorEntry(tab, selector1252);
                if (index < 0)
                    return outcome; // not in this project: nothing to do here
                selectorOffered = true;
                model.select(tab, index);
            }
            ActionReport done = o.deleteScope.empty() ? model.commentDeclarations(tab, *s.run)
                                                      : model.deleteDeclarations(tab, *s.run);
            std::fflush(stdout);
            for (const SkippedLine &skipped : done.skipped)
                std::fprintf(stderr, "warning: %s\n", skipped.text().c_str());
            if (!o.common.json && !o.common.sarif) {
                std::fprintf(text, "%s: %d linha(s) alterada(s), %zu deixada(s) como estava(m).\n",
                             o.deleteScope.empty() ? "Comentar" : "Deletar", done.changedLines,
                             done.skipped.size());
            }
            outcome.completed = done.completed;
            return outcome;
        }, &diagnostics);
        if (o.common.sarif && exitCode != ExitOk && exitCode != ExitFound) {
            std::fputs(sarif.render(exitCode, diagnostics).c_str(), stdout);
            return;
        }
        if (exitCode != ExitOk && exitCode != ExitFound)
            return;
        if (!selector1252.empty() && !selectorOffered) {
            // Nothing was acted on, so nothing was written.
            std::string list;
            for (const std::string &entry : offered)
                list += "\n  " + out(entry);
            std::fflush(stdout);
            std::fprintf(stderr, "error: %s '%s' is not offered; the %s selector offers:%s\n",
                         tab == 1 ? "module" : "routine",
                         (!o.module.empty() ? o.module : o.routine).c_str(),
                         tab == 1 ? "module" : "routine", list.empty() ? " nothing" : list.c_str());
            exitCode = ExitBadInput;
            if (o.common.sarif) {
                diagnostics.error = (tab == 1 ? "module '" : "routine '") +
                                    (!o.module.empty() ? o.module : o.routine) +
                                    "' is not offered";
                std::fputs(sarif.render(exitCode, diagnostics).c_str(), stdout);
            }
            return;
        }
        if (o.common.sarif) {
            std::fputs(sarif.render(exitCode, diagnostics).c_str(), stdout);
            return;
        }
        if (o.common.json) {
            // One project: its object; several: an array of them.
            std::string text = (report.size() == 1 ? report.front() : report).dump(2);
            std::printf("%s\n", text.c_str());
        }
    });
}

} // namespace tolvane::cli
