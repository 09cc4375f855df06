/// \file The log window: the lines the stack check and the line count write, shown modally.
/// "&Ok" hides it and keeps the lines; a double-click on the list clears them; the close box
/// unloads it, losing them (its owner then makes a new, empty one on the next use).
#pragma once

#include <QDialog>

class QListWidget;
class QPushButton;

namespace tolvane::gui {

class frmLog : public QDialog {
    Q_OBJECT
public:
    explicit frmLog(QWidget *parent = nullptr);

    /// Appends a line (UTF-8) at the end of lstLog.
    void appendLine(const QString &line);
    QStringList lines() const;
    /// True once the window was unloaded: it must not be used any more.
    bool unloaded() const { return m_unloaded; }
    /// Unloads the window: its lines are dropped and it is destroyed once control returns to
    /// the event loop.
    void unload();

    QListWidget *lstLog = nullptr;
    QPushButton *cmdOk = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void cmdOk_Click();
    void lstLog_DblClick();
    bool m_unloaded = false;
};

} // namespace tolvane::gui
