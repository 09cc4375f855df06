/*
 * Builds the log dialog and forwards its events to the LogWindow presenter, which adds lines,
 * hides the window or unloads it through the LogWindowView overrides.
 */
#include "gui/frmlog.h"

#include "gui/twips.h"

#include <QCloseEvent>
#include <QListWidget>
#include <QPushButton>

namespace tolvane::gui {

frmLog::frmLog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmLog"));
    setWindowTitle(QStringLiteral("Log"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint);
    resize(twipsSize(7725, 4770));

    lstLog = new QListWidget(this);
    lstLog->setObjectName(QStringLiteral("lstLog"));
    lstLog->setGeometry(twipsRect(120, 120, 7515, 3960));
    lstLog->setSelectionMode(QAbstractItemView::SingleSelection);
    lstLog->setUniformItemSizes(true);

    cmdOk = new QPushButton(QStringLiteral("&Ok"), this);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    cmdOk->setGeometry(twipsRect(6420, 4200, 1215, 495));
    cmdOk->setDefault(true);
    cmdOk->setAutoDefault(true);

    connect(cmdOk, &QPushButton::clicked, this, [this] { m_presenter.cmdOk_Click(); });
    // A double-click anywhere on the list, on a line or below the last one.
    lstLog->viewport()->installEventFilter(this);
}

bool frmLog::eventFilter(QObject *watched, QEvent *event)
{
    // The double-click is consumed here, so the list itself never handles it.
    if (watched == lstLog->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        m_presenter.lstLog_DblClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void frmLog::appendLine(const QString &line)
{
    // The line reaches lstLog only through the presenter.
    m_presenter.appendLine(line.toStdString());
}

QStringList frmLog::lines() const
{
    QStringList result;
    result.reserve(lstLog->count());
    for (int i = 0; i < lstLog->count(); ++i)
        result << lstLog->item(i)->text();
    return result;
}

void frmLog::addLine(std::string_view line)
{
    lstLog->addItem(QString::fromUtf8(line.data(), qsizetype(line.size())));
}

void frmLog::clearLines()
{
    lstLog->clear();
}

void frmLog::hideWindow()
{
    // accept also ends a running exec, so a modal log returns to its caller.
    accept();
}

void frmLog::unloadWindow()
{
    hide();
    // A modal log has to leave its exec loop first; done makes exec return Rejected.
    if (isModal())
        done(QDialog::Rejected);
    // Deferred: this may run inside the window's own event handler or its modal loop.
    deleteLater();
}

void frmLog::closeEvent(QCloseEvent *event)
{
    event->accept();
    // Closing from the title bar unloads the log instead of only hiding it.
    m_presenter.unload();
}

} // namespace tolvane::gui
