/// \file The add-in's main window in Qt: the component list of the host's first project, the
/// toolbar and menu that start the tools, the status line; and its port for Connect. What the
/// window does is AddInWindow's; this class shows it and forwards its events there.
///
/// Lifetime: the window is only destroyed once no run, modal box or handler of its own is
/// active on the stack (InUse counts them), and a run keeps working on a hidden, unloaded
/// window (see AddInWindow).
#pragma once

#include "connect/connect.h"
#include "gui/qtrun.h"
#include "ui/addinwindow.h"

#include <QMainWindow>
#include <QPointer>

#include <string>
#include <vector>

class QAction;
class QLabel;
class QListWidget;
class QMenu;
class QStatusBar;
class QToolBar;

namespace tolvane {
struct AddIn;
class VBE;
} // namespace tolvane

namespace tolvane::gui {

class frmLog;
class frmResult;
class MessageBoxes;

class frmAddIn : public QMainWindow, private AddInWindowView {
    Q_OBJECT
public:
    frmAddIn(AddIn &addIn, MessageBoxes &boxes, QWidget *parent = nullptr);
    ~frmAddIn() override;

    /// The owner's references, set before the window is shown.
    void setOwner(VBE *vbInstance, tolvane::Connect *owner);
    VBE *VBInstance() const { return m_presenter.VBInstance(); }

    QToolBar *Toolbar1 = nullptr;
    QStatusBar *StatusBar1 = nullptr;
    QLabel *Label1 = nullptr;
    QListWidget *lstFiles = nullptr;
    QMenu *menFile = nullptr;
    QAction *smnExit = nullptr;
    QMenu *smnOptions = nullptr;
    QAction *smnAddLineNumbers = nullptr;
    QAction *smnDelLineNumbers = nullptr;
    QAction *smnClean = nullptr;
    QAction *smnCheckQVStack = nullptr;
    QAction *smnViewLog = nullptr;
    QAction *smnLinesOfCode = nullptr;
    /// The toolbar's buttons 1 to 5 (index 0 to 4).
    QList<QAction *> toolbarButtons;

    /// Window events.
    void Form_Activate();
    /// The toolbar dispatches on the button index (1 to 5); other indexes do nothing.
    void Toolbar1_ButtonClick(int index);

    /// The commands.
    void smnAddLineNumbers_Click();
    void smnDelLineNumbers_Click();
    void smnClean_Click();
    void smnCheckQVStack_Click();
    void smnViewLog_Click();
    void smnLinesOfCode_Click();
    void smnExit_Click();

    /// The log window, loaded (hidden) when there is none.
    frmLog *log();
    /// The loaded log window, or nullptr.
    frmLog *loadedLog() const;
    /// Shows the log window modally; then this window is active again (Activate).
    void showLogModal();
    /// Shows the result window of the last analysis modally (Activate afterwards).
    void showResultModal();

    QtRun &run() { return m_run; }
    MessageBoxes &boxes() { return m_boxes; }
    /// Component names (Windows-1252) of the selected entries, first to last; of all entries.
    std::vector<std::string> selectedComponents() const { return m_presenter.selectedComponents(); }
    std::vector<std::string> listedComponents() const { return m_presenter.listedComponents(); }

    /// Unloads the window: Unload event (owner's Hide, log unloaded), hidden, destroyed once
    /// nothing of its own runs any more. Unloading again does nothing.
    void unloadForm() { m_presenter.unloadForm(); }
    bool isUnloading() const { return m_presenter.isUnloading(); }
    /// Handlers, runs and modal boxes of this window now on the stack.
    int activeUses() const { return m_presenter.activeUses(); }

    /// Keeps the window alive while a handler of its own is on the stack.
    class InUse {
    public:
        explicit InUse(frmAddIn &form) : m_inUse(form.m_presenter) {}

    private:
        AddInWindow::InUse m_inUse;
    };

signals:
    /// A tool run or a result-window action ended: the code may have changed.
    void codeChanged();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // AddInWindowView
    void clearComponents() override;
    void addComponent(const std::string &name) override;
    std::vector<std::size_t> selectedPositions() const override;
    void hideWindow() override { hide(); }
    void loadLog() override { log(); }
    void unloadLog() override;
    void execLogWindow() override;
    void execResultWindow() override;
    void destroyLater() override { deleteLater(); }
    void toolRunEnded() override { emit codeChanged(); }

    void placeWindow();
    void buildMenus();
    void buildToolbar();

    AddIn &m_addIn;
    MessageBoxes &m_boxes;
    QtRun m_run;
    AddInWindow m_presenter;
    QPointer<frmLog> m_log;
    bool m_shownOnce = false;
};

/// frmAddIn as Connect sees it. Each port makes its own window on first use.
class frmAddInPort : public MainWindowPort {
public:
    using Setup = std::function<void(frmAddIn &)>;
    frmAddInPort(AddIn &addIn, MessageBoxes &boxes, QWidget *parent, Setup setup = {});
    void attach(VBE *vbInstance, tolvane::Connect *owner) override;
    void show() override;
    void hide() override;
    void unload() override;
    frmAddIn *window() const { return m_window; }

private:
    QPointer<frmAddIn> m_window;
};

} // namespace tolvane::gui
