/// \file The run conventions in the Qt windows: hourglass, status line repainted at once, one
/// processEvents per line, message boxes and the log window of the main window.
#pragma once

#include "ui/runconventions.h"

#include <functional>
#include <string>

namespace tolvane::gui {

class frmAddIn;
class MessageBoxes;

class QtRun : public RunConventions {
public:
    QtRun(frmAddIn &form, MessageBoxes &boxes) : m_form(form), m_boxes(boxes) {}
    ~QtRun() override;

    /// Writes StatusBar1's text and repaints it at once, only when the text changes: a run
    /// writes the same progress text for every line of a procedure.
    void setStatus(std::string_view text) override;
    void beginBusy() override;
    void endBusy() override;
    void yield() override;
    void messageBox(std::string_view text, std::string_view title, MsgIcon icon) override;
    void appendLog(std::string_view line) override;
    void showLog() override;
    std::string timeText() override;

    /// Replaces the clock of {time} (tests).
    std::function<std::string()> clock;
    /// Hourglasses set and not yet restored.
    int busyDepth() const { return m_busy; }

private:
    frmAddIn &m_form;
    MessageBoxes &m_boxes;
    std::string m_status;
    int m_busy = 0;
};

} // namespace tolvane::gui
