/// \file The window that stands for the VB6 IDE: it opens the projects, lists their components,
/// shows the selected component's code (read-only), saves edits on request, offers the
/// "Add-Ins" menu built from the "Add-Ins" command bar, and connects the add-in as the IDE
/// does. Edits live in memory until "Salvar".
#pragma once

#include "connect/connect.h"
#include "filehost/fileproject.h"
#include "vbide/addin.h"
#include "vbide/commandbars.h"

#include <QMainWindow>
#include <QPointer>

#include <memory>

class QLabel;
class QMenu;
class QPlainTextEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace tolvane {
class SettingsStore;
}

namespace tolvane::gui {

class frmAddIn;
class MessageBoxes;

class HostWindow : public QMainWindow {
    Q_OBJECT
public:
    /// Takes the opened projects; connects the add-in (mode 1 and startup completion, or mode 2
    /// when `external`). `warnings` (UTF-8) are shown in the status bar.
    HostWindow(std::unique_ptr<FileVBE> projects, SettingsStore &settings, MessageBoxes &boxes,
               bool external, const QStringList &warnings = {}, QWidget *parent = nullptr);
    ~HostWindow() override;

    FileVBE &projects() { return *m_files; }
    VBE &vbe() { return *m_vbe; }
    AddIn &addIn() { return m_addIn; }
    Connect &connection() { return *m_connect; }
    /// The add-in's main window Connect made last (null once destroyed).
    frmAddIn *addInWindow() const;

    QTreeWidget *projectTree = nullptr;
    QPlainTextEdit *codeView = nullptr;
    QMenu *menuFile = nullptr;
    QMenu *menuAddIns = nullptr;
    QAction *actSave = nullptr;
    QAction *actExit = nullptr;

    /// Selects a component in the tree (name ignoring case) and shows its code.
    bool selectComponent(const QString &name);
    /// Rebuilds the "Add-Ins" menu from the command bar's controls.
    void rebuildAddInsMenu();
    /// "Salvar": writes the changed components. Returns false when the save failed.
    bool save();
    /// Re-reads the tree's change marks and the code view (after a tool run).
    void refresh();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void fillTree();
    void showCode(QTreeWidgetItem *item);
    /// Shows the component of `item` with the selection of its code pane.
    void showPane(QTreeWidgetItem *item, const FileCodePane &pane);
    FileComponent *componentOf(const QTreeWidgetItem *item) const;

    std::unique_ptr<FileVBE> m_files;
    std::unique_ptr<CommandBarVBE> m_vbe;
    AddIn m_addIn;
    MessageBoxes &m_boxes;
    std::unique_ptr<Connect> m_connect;
    QPointer<frmAddIn> m_addInWindow;
    bool m_disconnected = false;
};

} // namespace tolvane::gui
