#include "gui/qtrun.h"

#include "gui/frmaddin.h"
#include "gui/frmlog.h"
#include "gui/messageboxes.h"

#include <QApplication>
#include <QCoreApplication>
#include <QStatusBar>

namespace tolvane::gui {

// Restores every hourglass still set, because Qt keeps a stack of override cursors; a run that
// ended early would otherwise leave the wait cursor on.
QtRun::~QtRun()
{
    while (m_busy > 0)
        endBusy();
}

void QtRun::setStatus(std::string_view text)
{
    // An unchanged text costs nothing, not even a repaint.
    if (text == m_status)
        return;
    m_status.assign(text);
    const auto now = std::chrono::steady_clock::now();
    // Only a run (under the hourglass) writes faster than a user reads.
    if (m_busy == 0 || now - m_lastPaint >= kPaintInterval) {
        paintStatus(now);
    } else if (!m_paintPending) {
        // Shown by the next yield after the frame, or else as soon as events run again.
        m_paintPending = true;
        // Queued on the form, so it runs when events next run. It checks the flag because a yield
        // may already have painted the text by then.
        QMetaObject::invokeMethod(
            &m_form,
            [this] {
                if (m_paintPending)
                    paintStatus(std::chrono::steady_clock::now());
            },
            Qt::QueuedConnection);
    }
}

void QtRun::paintStatus(std::chrono::steady_clock::time_point now)
{
    if (m_status.empty())
        m_form.StatusBar1->clearMessage();
    else
        m_form.StatusBar1->showMessage(QString::fromStdString(m_status));
    // repaint() paints at once rather than waiting for the event loop, which may not run during a
    // long run.
    m_form.StatusBar1->repaint();
    m_lastPaint = now;
    m_paintPending = false;
}

void QtRun::beginBusy()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The count matches the pushes onto Qt's override-cursor stack, so the destructor can pop
    // exactly these.
    ++m_busy;
}

void QtRun::endBusy()
{
    // An extra endBusy is ignored, so it never restores a cursor this object did not set.
    if (m_busy == 0)
        return;
    --m_busy;
    QApplication::restoreOverrideCursor();
}

void QtRun::yield()
{
    // When the throttle gives no time, yield returns without painting or processing events.
    const auto now = m_throttle.sample();
    if (!now)
        return;
    // A held-back status is painted even when processing events is not yet due.
    if (m_paintPending && *now - m_lastPaint >= kPaintInterval)
        paintStatus(*now);
    if (!m_throttle.due(*now))
        return;
    QCoreApplication::processEvents();
    m_throttle.ran();
}

void QtRun::messageBox(std::string_view text, std::string_view title, MsgIcon icon)
{
    // The InUse guard on the form stays alive for as long as the modal box is open; the form is
    // the box's parent.
    frmAddIn::InUse inUse(m_form);
    m_boxes.show(&m_form, QString::fromUtf8(text.data(), qsizetype(text.size())),
                 QString::fromUtf8(title.data(), qsizetype(title.size())), icon);
}

void QtRun::appendLog(std::string_view line)
{
    m_form.log()->appendLine(QString::fromUtf8(line.data(), qsizetype(line.size())));
}

void QtRun::showLog()
{
    m_form.showLogModal();
}

std::string QtRun::timeText()
{
    // The clock set by a test takes the place of the inherited time text.
    return clock ? clock() : RunConventions::timeText();
}

} // namespace tolvane::gui
