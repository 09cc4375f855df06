/// \file The result window of the unused-declaration analysis: three tabs ("Projeto", "Módulo",
/// "Rotina") with the unused variables and constants, the module and routine selectors, and
/// the "Deletar" / "Comentar" buttons. The logic is ResultModel's; this window only shows it.
#pragma once

#include "analysis/resultmodel.h"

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

class frmResult : public QDialog {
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
    void cbtDelete_Click(int tab);
    void cbtComment_Click(int tab);
    void cbtSair_Click();

    const ResultModel &model() const { return m_model; }

signals:
    /// Deletar or Comentar replaced lines.
    void linesEdited();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void centre();
    void showTab(int tab);
    void selectorClick(int tab, int index);
    void act(int tab, bool comment);

    ResultModel m_model;
    RunConventions &m_run;
    MessageBoxes &m_boxes;
    bool m_placed = false;
};

} // namespace tolvane::gui
