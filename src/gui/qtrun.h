/// \file The run conventions in the Qt windows: hourglass, status line repainted at once, one
/// processEvents per line, message boxes and the log window of the main window.
#pragma once

#include "vbide/runconventions.h"
#include "vbide/yieldthrottle.h"

#include <chrono>
#include <functional>
#include <string>

namespace tolvane::gui {

class frmAddIn;
class MessageBoxes;

class QtRun : public RunConventions {
public:
    QtRun(frmAddIn &form, MessageBoxes &boxes) : m_form(form), m_boxes(boxes) {}
    ~QtRun() override;

    /// Writes StatusBar1's text and repaints it at once, only when the text changes (a run
    /// writes the same progress text for every line of a procedure), and during a run at most
    /// once a screen frame: a text that changes faster is written and painted by the next yield
    /// after the frame, or when events next run, so the line always ends showing the last
    /// text.
    void setStatus(std::string_view text) override;
    void beginBusy() override;
    void endBusy() override;
    /// Lets pending window events run, as often as the YieldThrottle says; a status text held
    /// back for the frame is painted when its frame has passed.
    void yield() override;
    void messageBox(std::string_view text, std::string_view title, MsgIcon icon) override;
    void appendLog(std::string_view line) override;
    void showLog() override;
    std::string timeText() override;

    /// Replaces the clock of {time} (tests).
    std::function<std::string()> clock;
    /// Hourglasses set and not yet restored.
    int busyDepth() const { return m_busy; }

    /// Shortest time between two immediate repaints of the status line (one 60 Hz frame).
    static constexpr std::chrono::microseconds kPaintInterval{16000};

private:
    frmAddIn &m_form;
    void paintStatus(std::chrono::steady_clock::time_point now);
    YieldThrottle m_throttle;
    std::chrono::steady_clock::time_point m_lastPaint{};
    bool m_paintPending = false;
    MessageBoxes &m_boxes;
    std::string m_status;
    int m_busy = 0;
};

} // namespace tolvane::gui
