/// \file The log window in Qt: the lines the stack check and the line count write, shown
/// modally. What it does is LogWindow's; this class shows it and forwards its events there.
#pragma once

#include "ui/logwindow.h"

#include <QDialog>

class QListWidget;
class QPushButton;

namespace tolvane::gui {

class frmLog : public QDialog, private LogWindowView {
    Q_OBJECT
public:
    explicit frmLog(QWidget *parent = nullptr);

    /// Appends a line (UTF-8) at the end of lstLog.
    void appendLine(const QString &line);
    QStringList lines() const;
    /// True once the window was unloaded: it must not be used any more.
    bool unloaded() const { return m_presenter.unloaded(); }
    /// Unloads the window: its lines are dropped and it is destroyed once control returns to
    /// the event loop.
    void unload() { m_presenter.unload(); }

    QListWidget *lstLog = nullptr;
    QPushButton *cmdOk = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // LogWindowView
    void addLine(std::string_view line) override;
    void clearLines() override;
    void hideWindow() override;
    void unloadWindow() override;

    LogWindow m_presenter{*this};
};

} // namespace tolvane::gui
