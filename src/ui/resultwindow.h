/// \file The behaviour of the result window frmResult, without any window toolkit: Load fills
/// the three tabs and the two selectors from the analysis' result lists (ResultModel), a
/// selector narrows its tab's lists, "Deletar" and "Comentar" act on a tab's entries and tell
/// the user about every line they left alone, "Sair" closes the window (the lists of AddIn
/// keep their contents).
#pragma once

#include "analysis/resultmodel.h"
#include "vbide/runconventions.h"

#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

struct AddIn;
class RunConventions;

/// What the presenter asks of the window that shows it. Tabs are 0 "Projeto", 1 "Módulo",
/// 2 "Rotina"; list and selector texts are the Windows-1252 bytes of the sources, box texts
/// UTF-8.
class ResultWindowView {
public:
    virtual ~ResultWindowView() = default;
    /// Refills lstVars and lstConsts of a tab.
    virtual void showLists(int tab, const std::vector<std::string> &vars,
                           const std::vector<std::string> &consts) = 0;
    /// Fills the selector of tab 1 (cmbModule) or 2 (cmbRotina), with no entry selected.
    virtual void showSelector(int tab, const std::vector<std::string> &entries) = 0;
    /// Selects entry `index` of a tab's selector (-1: none).
    virtual void selectSelectorEntry(int tab, int index) = 0;
    /// Enables or disables a tab's "Comentar" or "Deletar" button.
    virtual void enableAction(int tab, bool comment, bool enabled) = 0;
    /// A message box owned by the window; returns when the user closed it.
    virtual void messageBox(std::string_view text, std::string_view title, MsgIcon icon) = 0;
    /// Closes the window (it is unloaded by its owner).
    virtual void closeWindow() = 0;
    /// Deletar or Comentar replaced lines.
    virtual void declarationsEdited() {}
    /// A double-click on an entry: a view that can reach the code shows the declaring line.
    virtual void openDeclaration(const DeclEntry &) {}
};

class ResultWindow {
public:
    /// `run` gives the actions their busy cursor and error box.
    ResultWindow(AddIn &addIn, RunConventions &run, ResultWindowView &view);

    /// Load: the lists of every tab, the selectors with nothing selected.
    void Form_Load();
    /// A click on entry `index` of the selector of tab 1 or 2: that tab's lists show the
    /// entries of that module or routine only. An index out of range shows {error} in a plain
    /// box titled "Tolvane" and changes nothing.
    void selectorClick(int tab, int index);
    void cmbModule_Click(int index) { selectorClick(1, index); }
    void cmbRotina_Click(int index) { selectorClick(2, index); }
    void cbtDelete_Click(int tab) { act(tab, false); }
    void cbtComment_Click(int tab) { act(tab, true); }
    void cbtSair_Click();
    /// A double-click on row `row` of lstVars(tab) (isConst false) or lstConsts(tab): the view
    /// is asked to show that declaration's line. Rows out of range do nothing.
    void entryDoubleClick(int tab, bool isConst, int row);

    const ResultModel &model() const { return m_model; }

private:
    void showTab(int tab);
    void act(int tab, bool comment);

    ResultModel m_model;
    RunConventions &m_run;
    ResultWindowView &m_view;
};

} // namespace tolvane
