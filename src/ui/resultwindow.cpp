/*
 * Forwards frmResult's events to a ResultModel built on the AddIn lists, and passes what the model
 * returns to the view. Form_Load shows the lists of every tab, then fills the selectors, which
 * only tabs 1 and 2 have. A failed selector click ends in a box. act disables the tab's button
 * while the model edits the declarations.
 */
#include "ui/resultwindow.h"

#include "vbide/runconventions.h"
#include "vbide/vberror.h"

#include <exception>

namespace tolvane {

ResultWindow::ResultWindow(AddIn &addIn, RunConventions &run, ResultWindowView &view)
    : m_model(addIn), m_run(run), m_view(view)
{}

void ResultWindow::Form_Load()
{
    for (int tab = 0; tab < ResultModel::kTabCount; ++tab)
        showTab(tab);
    for (int tab = 1; tab < ResultModel::kTabCount; ++tab)
        m_view.showSelector(tab, m_model.selectorEntries(tab));
}

void ResultWindow::showTab(int tab)
{
    m_view.showLists(tab, m_model.vars(tab), m_model.consts(tab));
}

void ResultWindow::selectorClick(int tab, int index)
{
    try {
        // An index the model rejects becomes VBError vbErrSubscript, so it reaches the same box as
        // any other failure; the view's selector and lists are left untouched.
        if (!m_model.select(tab, index))
            throw VBError(vbErrSubscript);
        m_view.selectSelectorEntry(tab, index);
        showTab(tab);
    } catch (const std::exception &error) {
        m_view.messageBox(errorText(error), kAppTitle, MsgIcon::None);
    }
}

void ResultWindow::act(int tab, bool comment)
{
    if (tab < 0 || tab >= ResultModel::kTabCount)
        return;
    // The button stays disabled for the model's action and is enabled again once the report comes
    // back.
    m_view.enableAction(tab, comment, false);
    const ActionReport report =
        comment ? m_model.commentDeclarations(tab, m_run) : m_model.deleteDeclarations(tab, m_run);
    m_view.enableAction(tab, comment, true);
    // The view hears of edits only when at least one line changed.
    if (report.changedLines > 0)
        m_view.declarationsEdited();
    if (!report.skipped.empty()) {
        // Lines the action left alone, so that nothing happens without the user knowing.
        std::string text;
        // The separator goes only between texts: two skipped lines give "A\nB", with no trailing
        // newline.
        for (const SkippedLine &skipped : report.skipped) {
            if (!text.empty())
                text += '\n';
            text += skipped.text();
        }
        m_view.messageBox(text, kTitleAttention, MsgIcon::Information);
    }
}

void ResultWindow::entryDoubleClick(int tab, bool isConst, int row)
{
    if (tab < 0 || tab >= ResultModel::kTabCount)
        return;
    // entryAt gives nullptr for a row out of range, so such a double-click does nothing.
    if (const DeclEntry *entry = m_model.entryAt(tab, isConst, row))
        m_view.openDeclaration(*entry);
}

void ResultWindow::cbtSair_Click()
{
    m_view.closeWindow();
}

} // namespace tolvane
