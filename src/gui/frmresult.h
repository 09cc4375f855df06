/// \file The result window of the unused-declaration analysis: three tabs ("Projeto", "Módulo",
/// "Rotina") with the unused variables and constants, the module and routine selectors, and
/// the "Deletar" / "Comentar" buttons. What it does is ResultWindow's; this window shows it and
/// forwards its events there.
#pragma once

#include "ui/resultwindow.h"

#include <QDialog>

#include <array>

class QComboBox;
class QFrame;
class QLabel;
class QListWidget;
class QPushButton;
class QTabWidget;

namespace tolvane {
struct AddIn;
class RunConventions;
} // namespace tolvane

namespace tolvane::gui {

class MessageBoxes;

class frmResult : public QDialog, private ResultWindowView {
    Q_OBJECT
public:
    /// Load: fills the lists and selectors from the result lists of addIn. `run` gives the
    /// actions their busy cursor and error box.
    frmResult(AddIn &addIn, RunConventions &run, MessageBoxes &boxes, QWidget *parent = nullptr);

    QLabel *Label1 = nullptr;
    QTabWidget *SSTab1 = nullptr;
    QPushButton *cbtSair = nullptr;
    std::array<QLabel *, 3> Label2{}, Label3{};
    std::array<QListWidget *, 3> lstVars{}, lstConsts{};
    std::array<QFrame *, 3> Line1{};
    std::array<QPushButton *, 3> cbtComment{}, cbtDelete{};
    QLabel *Label4 = nullptr;
    QComboBox *cmbModule = nullptr;
    QLabel *Label5 = nullptr;
    QComboBox *cmbRotina = nullptr;

    void cmbModule_Click(int index);
    void cmbRotina_Click(int index);
    void cbtDelete_Click(int tab) { m_presenter.cbtDelete_Click(tab); }
    void cbtComment_Click(int tab) { m_presenter.cbtComment_Click(tab); }
    void cbtSair_Click() { m_presenter.cbtSair_Click(); }

    const ResultModel &model() const { return m_presenter.model(); }

signals:
    /// Deletar or Comentar replaced lines.
    void linesEdited();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // ResultWindowView
    void showLists(int tab, const std::vector<std::string> &vars,
                   const std::vector<std::string> &consts) override;
    void showSelector(int tab, const std::vector<std::string> &entries) override;
    void selectSelectorEntry(int tab, int index) override;
    void enableAction(int tab, bool comment, bool enabled) override;
    void messageBox(std::string_view text, std::string_view title, MsgIcon icon) override;
    void closeWindow() override { accept(); } // unloaded; the lists of AddIn keep their contents
    void declarationsEdited() override { emit linesEdited(); }

    void buildTabPage(int tab);
    void buildSelector(int tab, QWidget *page);
    void centre();
    QComboBox *selector(int tab) const;

    MessageBoxes &m_boxes;
    ResultWindow m_presenter;
    bool m_placed = false;
};

} // namespace tolvane::gui
