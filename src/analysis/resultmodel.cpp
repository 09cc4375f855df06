/*
 * Keeps the result window's state per tab: identifier lists copied from the AddIn's unused lists,
 * selector entries built in load(), and the selected index each tab holds. select() narrows what a
 * tab shows. targets() recomputes the same filter straight from the AddIn lists, so list rows and
 * action targets line up. act() walks those targets and edits each code module obtained through a
 * ModuleJournal, under an UndoingRun whose finish is told whether the action completed. The lists
 * are never refreshed after an action; only load() rebuilds them.
 */
#include "analysis/resultmodel.h"

#include "analysis/declline.h"
#include "analysis/unusedlists.h"
#include "text/codepage.h"
#include "text/linerules.h"
#include "vbide/modulejournal.h"
#include "vbide/runconventions.h"
#include "vbide/vberror.h"
#include "vbide/vbide.h"

#include <optional>
#include <stdexcept>
#include <tuple>

namespace tolvane {

namespace {

// Guards every public entry that takes a tab (findSelectorEntry, select, targets and, through
// targets, entryAt and targetEntries); a tab outside 0..2 throws std::out_of_range.
void checkTab(int tab)
{
    if (tab < 0 || tab >= ResultModel::kTabCount)
        throw std::out_of_range("tab");
}

struct TabLists {
    const std::vector<DeclEntry> &vars;
    const std::vector<DeclEntry> &consts;
};

TabLists listsOf(const AddIn &a, int tab)
{
    // The tab number is cast straight to DeclScope because tabOf is the identity. unusedList picks
    // index tab*2 plus one for constants, so tab 1 with Constant gives index 3,
    // UnusedModuleConsts.
    const auto scope = static_cast<DeclScope>(tab);
    return {a.*unusedList(scope, DeclKind::Variable).unused,
            a.*unusedList(scope, DeclKind::Constant).unused};
}

/// A cmbRotina entry "{routine}:{module}" split at its first ":". An entry stands for every
/// text equal to it ignoring letter case (only the first of them is offered), so names are
/// matched against it ignoring letter case, as VB matches names.
std::pair<std::string_view, std::string_view> splitRoutineEntry(std::string_view text)
{
    // Splits at the first colon, so "Calc:modA" gives routine "Calc" and module "modA". A text
    // without a colon gives an empty module.
    std::size_t colon = text.find(':');
    if (colon == std::string_view::npos)
        return {text, {}};
    return {text.substr(0, colon), text.substr(colon + 1)};
}

} // namespace

std::string SkippedLine::text() const
{
    // DeclEntry texts are Windows-1252 and the report text is UTF-8, so each one is converted
    // before it is joined.
    std::string id = cp1252ToUtf8(entry.Identifier);
    std::string result = cp1252ToUtf8(entry.ModuleName) + ", linha " +
                         std::to_string(entry.LineIndex) + " (" + id + "): ";
    switch (reason) {
    case SkipReason::LineMissing: result += "a linha não existe mais"; break;
    case SkipReason::NotDeclared: result += "a linha não declara mais " + id; break;
    case SkipReason::SeveralNames: result += "a linha declara outros nomes além de " + id; break;
    case SkipReason::Continued: result += "a declaração continua em outra linha"; break;
    case SkipReason::MoreStatements: result += "a linha tem outra instrução depois de \":\""; break;
    }
    result += "; nada foi alterado.";
    return result;
}

ResultModel::ResultModel(AddIn &addIn) : m_addIn(addIn)
{
    load();
}

void ResultModel::offer(int tab, std::string text)
{
    // The first text offered wins; a later one differing only in letter case is dropped, and its
    // entries are still reached through the case-insensitive matching in fillTab and targets.
    if (findSelectorEntry(tab, text) < 0)
        m_selector[tab].push_back(std::move(text));
}

int ResultModel::findSelectorEntry(int tab, std::string_view text) const
{
    checkTab(tab);
    const std::vector<std::string> &entries = m_selector[tab];
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (equalsNoCase1252(entries[i], text))
            return static_cast<int>(i);
    return -1;
}

void ResultModel::fillTab(int tab, std::string_view module, std::string_view routine, bool narrowed)
{
    TabLists lists = listsOf(m_addIn, tab);
    auto keep = [&](const DeclEntry &e) {
        // Unnarrowed keeps every entry. Narrowed, tab 1 matches the module only and tab 2 also
        // matches the routine. Tab 0 is never narrowed, because select rejects it.
        if (!narrowed)
            return true;
        if (!equalsNoCase1252(e.ModuleName, module))
            return false;
        return tab != 2 || equalsNoCase1252(e.RoutineName, routine);
    };
    m_vars[tab].clear();
    m_consts[tab].clear();
    for (const DeclEntry &e : lists.vars)
        if (keep(e))
            m_vars[tab].push_back(e.Identifier);
    for (const DeclEntry &e : lists.consts)
        if (keep(e))
            m_consts[tab].push_back(e.Identifier);
}

void ResultModel::load()
{
    for (int tab = 0; tab < kTabCount; ++tab) {
        m_selector[tab].clear();
        // A reload drops any selection, so each tab shows and acts on all of its entries again.
        m_selected[tab] = -1;
        fillTab(tab, {}, {}, false);
    }
    // cmbModule offers the modules of the module tab's entries, cmbRotina "{routine}:{module}"
    // of the procedure tab's.
    for (const UnusedList &list : kUnusedLists) {
        for (const DeclEntry &e : m_addIn.*list.unused) {
            // Public entries offer nothing, which leaves tab 0's selector empty.
            if (list.scope == DeclScope::Module)
                offer(list.tab(), e.ModuleName);
            else if (list.scope == DeclScope::Local)
                offer(list.tab(), e.RoutineName + ":" + e.ModuleName);
        }
    }
}

bool ResultModel::select(int tab, int index)
{
    checkTab(tab);
    // An index past the end of the selector, or any index on tab 0, changes nothing, not even
    // m_selected.
    if (tab == 0 || index < 0 || index >= static_cast<int>(m_selector[tab].size()))
        return false;
    m_selected[tab] = index;
    const std::string &entry = m_selector[tab][index];
    if (tab == 1) {
        fillTab(1, entry, {}, true);
    } else {
        auto [routine, module] = splitRoutineEntry(entry);
        fillTab(2, module, routine, true);
    }
    return true;
}

std::vector<ResultModel::Target> ResultModel::targets(int tab) const
{
    checkTab(tab);
    std::string_view module, routine;
    // With nothing selected, module and routine stay empty and wanted() keeps every entry. This
    // mirrors the unnarrowed fillTab, so row n of a list is the n-th target of that kind.
    if (m_selected[tab] >= 0) {
        const std::string &entry = m_selector[tab][m_selected[tab]];
        if (tab == 1)
            module = entry;
        else
            std::tie(routine, module) = splitRoutineEntry(entry);
    }
    auto wanted = [&](const DeclEntry &e) {
        switch (tab) {
        case 1: return module.empty() || equalsNoCase1252(e.ModuleName, module);
        case 2:
            return (routine.empty() && module.empty()) ||
                   (equalsNoCase1252(e.RoutineName, routine) &&
                    equalsNoCase1252(e.ModuleName, module));
        default: return true;
        }
    };
    TabLists lists = listsOf(m_addIn, tab);
    std::vector<Target> result;
    // Targets point into the AddIn's vectors and stay valid only while those vectors are not
    // changed.
    for (const DeclEntry &e : lists.vars)
        if (wanted(e))
            result.push_back({&e, false});
    for (const DeclEntry &e : lists.consts)
        if (wanted(e))
            result.push_back({&e, true});
    return result;
}

std::vector<DeclEntry> ResultModel::targetEntries(int tab) const
{
    std::vector<DeclEntry> result;
    for (const Target &t : targets(tab))
        result.push_back(*t.entry);
    return result;
}

const DeclEntry *ResultModel::entryAt(int tab, bool isConst, int row) const
{
    // A tab's lists show its targets, variables then constants, in the same order.
    if (row < 0)
        return nullptr;
    // Counts down row among the targets of the requested kind. Row 1 of lstConsts returns the
    // second constant target.
    for (const Target &t : targets(tab))
        if (t.isConst == isConst && row-- == 0)
            return t.entry;
    return nullptr;
}

ActionReport ResultModel::deleteDeclarations(int tab, RunConventions &run)
{
    return act(tab, Action::Delete, run);
}

ActionReport ResultModel::commentDeclarations(int tab, RunConventions &run)
{
    return act(tab, Action::Comment, run);
}

ActionReport ResultModel::act(int tab, Action action, RunConventions &front)
{
    ActionReport report;
    // All or nothing, as the tools' runs: an action that fails puts back the lines it changed.
    ModuleJournal journal;
    UndoingRun run(front, journal);
    try {
        BusyCursor busy(run); // the error trap runs with the default pointer back
        // Without a component collection the action goes straight to its error trap, as VB error
        // 91.
        if (!m_addIn.ProjectComponents)
            throw VBError(91);
        // Components are taken through the journal so the lines changed below are recorded in it.
        VBComponents &components = journal.components(*m_addIn.ProjectComponents);
        for (const Target &target : targets(tab)) {
            const DeclEntry &entry = *target.entry;
            CodeModule &module = components.Item(entry.ModuleName).CodeModule();
            auto skip = [&](SkipReason reason) { report.skipped.push_back({entry, reason}); };

            long index = entry.LineIndex;
            // LineIndex is 1-based. An index beyond the module's current length means the module
            // has shrunk since the analysis.
            if (index < 1 || index > module.CountOfLines()) {
                skip(SkipReason::LineMissing);
                continue;
            }
            std::string raw = module.Lines(index, 1);

            // The line must still declare this name, as a variable or as a constant.
            std::optional<DeclarationLine> decl = readDeclaration(raw);
            std::size_t which = 0;
            // The exact comparison works because both sides are upper-cased: Identifier as stored,
            // and the declarator name by readDeclaration. A Const line does not match a variable
            // target, and a variable line does not match a constant target.
            if (decl && decl->isConst == target.isConst) {
                while (which < decl->declarators.size() &&
                       decl->declarators[which].name != entry.Identifier)
                    ++which;
            }
            if (!decl || decl->isConst != target.isConst || which == decl->declarators.size()) {
                skip(SkipReason::NotDeclared);
                continue;
            }
            // One logical line over several physical ones, or several statements on one line:
            // blanking or commenting this line alone would break the statement around it.
            if (isContinuedLine(raw) ||
                (index > 1 && isContinuedLine(module.Lines(index - 1, 1)))) {
                skip(SkipReason::Continued);
                continue;
            }
            if (decl->moreStatements) {
                skip(SkipReason::MoreStatements);
                continue;
            }

            const std::vector<Declarator> &names = decl->declarators;
            if (names.size() > 1) {
                if (action == Action::Comment) {
                    skip(SkipReason::SeveralNames);
                    continue;
                }
                // Remove the declarator with the comma and blanks that join it to the next
                // one; the last one goes with those that join it to the one before.
                std::size_t from, to;
                // For "Dim a, b, c", removing b cuts from b's start to c's start, giving "Dim a,
                // c". Removing c, the last, cuts from b's end to c's end, giving "Dim a, b". A
                // trailing comment after the declarators is kept.
                if (which + 1 < names.size()) {
                    from = names[which].begin;
                    to = names[which + 1].begin;
                } else {
                    from = names[which - 1].end;
                    to = names[which].end;
                }
                std::string edited = raw.substr(0, from) + raw.substr(to);
                module.ReplaceLine(index, edited);
            } else if (action == Action::Delete) {
                // A single space instead of removing the line keeps every later LineIndex of this
                // module valid for the remaining targets.
                module.ReplaceLine(index, " ");
            } else {
                module.ReplaceLine(index, "'" + raw);
            }
            ++report.changedLines;
        }
    } catch (const std::exception &e) {
        // Any exception ends the loop: the targets after the failing one are not tried, and the
        // skips already collected stay in the report.
        report.completed = false;
        run.messageBox(errorText(e), kTitleError, MsgIcon::Exclamation);
    }
    run.finish(report.completed);
    // A failed action reports no changed lines, whatever the loop counted before the error.
    if (!report.completed)
        report.changedLines = 0;
    return report;
}

} // namespace tolvane
