/// \file The logic of the result window frmResult, without any toolkit: the three tabs
/// ("Projeto", "Módulo", "Rotina") filled from the six result lists of the session's AddIn,
/// the selectors cmbModule and cmbRotina, and the "Deletar" / "Comentar" actions. The Qt
/// window and the command line both drive this class; a view only shows what it returns.
///
/// Tabs are numbered 0, 1, 2:
///   tab 0 "Projeto": UnusedPublicVars / UnusedPublicConsts, no selector;
///   tab 1 "Módulo":  UnusedModuleVars / UnusedModuleConsts, selector cmbModule (component names);
///   tab 2 "Rotina":  UnusedLocalVars  / UnusedLocalConsts,  selector cmbRotina ("{routine}:{module}").
///
/// All texts returned are the Windows-1252 bytes of the source (identifiers upper-cased);
/// convert them with cp1252ToUtf8 for display. Report texts (SkippedLine::text) are UTF-8.
#pragma once

#include "analysis/unusedlists.h"
#include "vbide/addin.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

class RunConventions;

/// Why an action left a declaring line alone.
enum class SkipReason {
    LineMissing,    ///< the line index is past the end of the code module
    NotDeclared,    ///< the line no longer declares the identifier (edited, commented, blanked)
    SeveralNames,   ///< "Comentar" on a line that declares other names as well
    Continued,      ///< the declaration is continued over several lines ("_")
    MoreStatements, ///< another statement follows the declaration after ":"
};

/// One declaring line an action did not edit.
struct SkippedLine {
    DeclEntry entry;
    SkipReason reason = SkipReason::NotDeclared;
    /// UTF-8, e.g. "modA, linha 12 (A): a linha declara outros nomes além de A; nada foi alterado."
    std::string text() const;
};

/// What one click of "Deletar" or "Comentar" did.
struct ActionReport {
    bool completed = true;            ///< false: the action ended in its error trap
    int changedLines = 0;             ///< lines replaced (0 when the action was undone)
    std::vector<SkippedLine> skipped; ///< lines left alone, in target order
};

class ResultModel {
public:
    static constexpr int kTabCount = kScopeCount;

    /// Reads and acts on the lists and ProjectComponents of addIn; calls load().
    explicit ResultModel(AddIn &addIn);

    /// frmResult Load: fills the six lists from the result lists and the two selectors (a
    /// text is offered unless an entry equal to it, ignoring letter case, is already there).
    /// No selector entry is selected afterwards.
    void load();

    /// lstVars(tab) and lstConsts(tab): identifiers, in list order.
    const std::vector<std::string> &vars(int tab) const { return m_vars.at(tab); }
    const std::vector<std::string> &consts(int tab) const { return m_consts.at(tab); }

    /// cmbModule (tab 1) or cmbRotina (tab 2) entries; empty for tab 0.
    const std::vector<std::string> &selectorEntries(int tab) const { return m_selector.at(tab); }
    /// Index of the selected selector entry of the tab, or -1 when none is selected.
    int selectedIndex(int tab) const { return m_selected.at(tab); }
    /// Index of the selector entry equal to text ignoring letter case, or -1.
    int findSelectorEntry(int tab, std::string_view text) const;

    /// cmbModule / cmbRotina Click: selects entry `index` of the tab's selector and refills
    /// that tab's two lists with the entries of that module or routine only (names matched
    /// ignoring letter case, as the entry stands for all texts it hid). There is no way
    /// back to all entries except load(). Returns false (nothing changes) for a tab without a
    /// selector or an index out of range.
    bool select(int tab, int index);

    /// The entries a button of the tab acts on: the tab's variables then its constants, as
    /// narrowed by its selector (all of them when nothing is selected).
    std::vector<DeclEntry> targetEntries(int tab) const;
    /// The entry shown in row `row` of lstVars(tab) (isConst false) or lstConsts(tab) (true);
    /// nullptr for a row out of range.
    const DeclEntry *entryAt(int tab, bool isConst, int row) const;

    /// cbtDelete Click for a tab: each target line that declares only that name is replaced by
    /// a single space; on a line declaring several names only that name's declarator (with the
    /// comma and blanks joining it to its neighbour) is removed. Lines are never inserted or
    /// removed. Busy cursor for the duration; a failure shows {error} with an exclamation icon
    /// and the title "Erro" through run and ends the action (completed false), every line it
    /// had changed put back (vbide/modulejournal.h). The lists are not updated afterwards.
    ActionReport deleteDeclarations(int tab, RunConventions &run);

    /// cbtComment Click for a tab: each target line that declares only that name gets "'" in
    /// front; lines declaring several names are reported and left alone. Otherwise as
    /// deleteDeclarations.
    ActionReport commentDeclarations(int tab, RunConventions &run);

private:
    enum class Action { Delete, Comment };
    struct Target {
        const DeclEntry *entry;
        bool isConst;
    };
    std::vector<Target> targets(int tab) const;
    ActionReport act(int tab, Action action, RunConventions &run);
    void offer(int tab, std::string text);
    void fillTab(int tab, std::string_view module, std::string_view routine, bool narrowed);

    AddIn &m_addIn;
    std::array<std::vector<std::string>, kTabCount> m_vars, m_consts, m_selector;
    std::array<int, kTabCount> m_selected{-1, -1, -1};
};

} // namespace tolvane
