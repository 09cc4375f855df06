// The "unused" command: the unused variables and constants of a project, by scope, and the
// result window's "Deletar" / "Comentar" actions on one scope.
#include "cli/cli.h"
#include "cli/sarif.h"

#include "analysis/analysis.h"
#include "analysis/resultmodel.h"
#include "analysis/unusedlists.h"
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

/// The words of each scope in the command line's output and options, by result window tab.
struct ScopeWords {
    const char *option; ///< SCOPE of --delete and --comment
    const char *json;   ///< key of the scope's object in the JSON report
};
constexpr ScopeWords kScopeWords[kScopeCount] = {
    {"project", "public"}, {"module", "module"}, {"routine", "routine"}};

int tabOfScope(const std::string &option)
{
    for (int tab = 0; tab < kScopeCount; ++tab)
        if (option == kScopeWords[tab].option)
            return tab;
    return tabOf(DeclScope::Local);
}

const char *kindCaption(DeclKind kind)
{
    return kind == DeclKind::Variable ? "Variável" : "Constante";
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
    for (const UnusedList &list : kUnusedLists) {
        const bool withRoutine = list.scope == DeclScope::Local;
        result[kScopeWords[list.tab()].json]
              [list.kind == DeclKind::Variable ? "variables" : "constants"] =
                  entriesJson(a.*list.unused, withRoutine);
    }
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
    for (DeclScope scope : {DeclScope::Public, DeclScope::Module, DeclScope::Local}) {
        const std::vector<DeclEntry> &vars = a.*unusedList(scope, DeclKind::Variable).unused;
        const std::vector<DeclEntry> &consts = a.*unusedList(scope, DeclKind::Constant).unused;
        text += kTabCaptions[tabOf(scope)];
        text += vars.empty() && consts.empty() ? ": nenhuma\n" : "\n";
        list("Variáveis:", vars);
        list("Constantes:", consts);
    }
    return text;
}

/// The unused declarations as SARIF results, in the words of the result window: its tab
/// ("Projeto", "Módulo", "Rotina") and, on the procedure tab, its "{routine}:{module}" entry.
void addSarifResults(SarifLog &log, FileProject &project, const AddIn &a)
{
    for (const UnusedList &list : kUnusedLists) {
        for (const DeclEntry &e : a.*list.unused) {
            std::string where = out(e.ModuleName);
            if (!e.RoutineName.empty())
                where = out(e.RoutineName) + ":" + where;
            log.add(list.sarifRule,
                    std::string(kindCaption(list.kind)) + " não utilizada: " + out(e.Identifier) +
                        " (" + std::string(kTabCaptions[list.tab()]) + ", " + where + ")",
                    project.VBComponents().Item(e.ModuleName), e.LineIndex, e.RoutineName,
                    e.Identifier);
        }
    }
}

void addUnusedOptions(CLI::App &cmd, UnusedOptions &options)
{
    addCommonOptions(cmd, options.common, false, true, true);
    const auto scopes = CLI::IsMember({"project", "module", "routine"});
    CLI::Option *del =
        cmd.add_option("--delete", options.deleteScope,
                       "\"Deletar\": blank out the unused declarations of SCOPE (project, module "
                       "or routine); on a line declaring several names only that name is removed")
            ->type_name("SCOPE")
            ->check(scopes);
    CLI::Option *comment =
        cmd.add_option("--comment", options.commentScope,
                       "\"Comentar\": put \"'\" in front of the unused declarations of SCOPE")
            ->type_name("SCOPE")
            ->check(scopes);
    del->excludes(comment);
    CLI::Option *module =
        cmd.add_option("--module", options.module,
                       "With scope module: act on this component's declarations only (letter "
                       "case ignored)")
            ->type_name("NAME");
    CLI::Option *routine =
        cmd.add_option("--routine", options.routine,
                       "With scope routine: act on this procedure's declarations only, written "
                       "ROUTINE:MODULE (letter case ignored)")
            ->type_name("ROUTINE:MODULE");
    module->excludes(routine);
    // Standard output holds only the JSON object: no diff next to it.
    cmd.get_option("--json")->excludes("--diff");
    addSarifOption(cmd, options.common, false);
}

/// "Deletar" or "Comentar" on one tab, as the result window does it, narrowed to the entry
/// given with --module or --routine. An entry this project's selector does not offer leaves
/// the project alone; every entry offered is kept in `offered` for the error that follows when
/// no project offered it.
struct ScopeAction {
    const UnusedOptions &options;
    int tab;
    std::string selector1252;
    bool selectorOffered = false;
    std::vector<std::string> offered{}; // over all projects

    bool completed(Session &s, FILE *text)
    {
        ResultModel model(s.addIn);
        if (!selector1252.empty()) {
            for (const std::string &entry : model.selectorEntries(tab))
                offered.push_back(entry);
            int index = model.findSelectorEntry(tab, selector1252);
            if (index < 0)
                return true; // not in this project: nothing to do here
            selectorOffered = true;
            model.select(tab, index);
        }
        const bool deleting = !options.deleteScope.empty();
        ActionReport done = deleting ? model.deleteDeclarations(tab, *s.run)
                                     : model.commentDeclarations(tab, *s.run);
        std::fflush(stdout);
        for (const SkippedLine &skipped : done.skipped)
            std::fprintf(stderr, "warning: %s\n", skipped.text().c_str());
        if (!options.common.json && !options.common.sarif) {
            std::fprintf(text, "%s: %d linha(s) alterada(s), %zu deixada(s) como estava(m).\n",
                         deleting ? "Deletar" : "Comentar", done.changedLines, done.skipped.size());
        }
        return done.completed;
    }

    /// The entry given was offered by no project: nothing was acted on, so nothing was
    /// written.
    int notOffered(SarifLog &sarif, RunDiagnostics &diagnostics) const
    {
        const std::string &given = !options.module.empty() ? options.module : options.routine;
        const char *selector = tab == 1 ? "module" : "routine";
        std::string list;
        for (const std::string &entry : offered)
            list += "\n  " + out(entry);
        std::fflush(stdout);
        std::fprintf(stderr, "error: %s '%s' is not offered; the %s selector offers:%s\n", selector,
                     given.c_str(), selector, list.empty() ? " nothing" : list.c_str());
        if (options.common.sarif) {
            diagnostics.error = std::string(selector) + " '" + given + "' is not offered";
            std::fputs(sarif.render(ExitBadInput, diagnostics).c_str(), stdout);
        }
        return ExitBadInput;
    }
};

int runUnused(const UnusedOptions &o)
{
    const bool acting = !o.deleteScope.empty() || !o.commentScope.empty();
    const std::string &scope = o.deleteScope.empty() ? o.commentScope : o.deleteScope;
    const int tab = acting ? tabOfScope(scope) : -1;
    if ((!o.module.empty() && tab != 1) || (!o.routine.empty() && tab != 2)) {
        std::fprintf(stderr, "error: --module needs --delete module or --comment module, and "
                             "--routine needs --delete routine or --comment routine\n");
        return ExitBadInput;
    }
    ScopeAction action{o, tab, utf8ToCp1252(!o.module.empty() ? o.module : o.routine), false, {}};

    // With --diff standard output is the diff's: the listing goes to standard error.
    FILE *const text = o.common.diff ? stderr : stdout;
    nlohmann::ordered_json report = nlohmann::ordered_json::array();
    SarifLog sarif(unusedRules(), o.common);
    RunDiagnostics diagnostics;
    const int exitCode = runTool(
        o.common,
        [&](Session &s) {
            ToolOutcome outcome;
            // The analysis reads every module's procedure table; the names it looks for are
            // located in one pass over all modules (VBComponents::wordPlaces).
            buildIndexes(componentsNamed(*s.project, nullptr), false);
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
            if (acting)
                outcome.completed = action.completed(s, text);
            return outcome;
        },
        &diagnostics);
    if (exitCode != ExitOk && exitCode != ExitFound) {
        if (o.common.sarif)
            std::fputs(sarif.render(exitCode, diagnostics).c_str(), stdout);
        return exitCode;
    }
    if (!action.selector1252.empty() && !action.selectorOffered)
        return action.notOffered(sarif, diagnostics);
    if (o.common.sarif) {
        std::fputs(sarif.render(exitCode, diagnostics).c_str(), stdout);
    } else if (o.common.json) {
        // One project: its object; several: an array of them.
        std::string json = (report.size() == 1 ? report.front() : report).dump(2);
        std::printf("%s\n", json.c_str());
    }
    return exitCode;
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
    addUnusedOptions(*cmd, *options);
    cmd->callback([options, &exitCode] { exitCode = runUnused(*options); });
}

} // namespace tolvane::cli
