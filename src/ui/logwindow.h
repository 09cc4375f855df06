/// \file The behaviour of the log window frmLog, without any window toolkit: the lines the
/// stack check and the line count write, "&Ok" hiding the window with its lines kept, a
/// double-click on lstLog clearing them, and the close box unloading the window (the lines are
/// lost; its owner loads a new, empty one on the next use).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

/// What the presenter asks of the window that shows it. Texts are UTF-8.
class LogWindowView {
public:
    virtual ~LogWindowView() = default;
    /// lstLog.AddItem at the end; lstLog.Clear.
    virtual void addLine(std::string_view line) = 0;
    virtual void clearLines() = 0;
    /// Hides the window, ending its modal showing; the window stays loaded.
    virtual void hideWindow() = 0;
    /// Hides the window, ending its modal showing, and destroys it once control is back in
    /// its event loop.
    virtual void unloadWindow() = 0;
};

class LogWindow {
public:
    explicit LogWindow(LogWindowView &view) : m_view(view) {}

    /// Appends a line at the end of lstLog.
    void appendLine(std::string_view line);
    const std::vector<std::string> &lines() const { return m_lines; }

    /// cmdOk Click: hidden, not unloaded; the lines stay for the next viewing.
    void cmdOk_Click();
    /// Double-click on lstLog: every line is removed.
    void lstLog_DblClick();
    /// The close box, or the main window's Unload: the lines are dropped and the window goes.
    /// Unloading again does nothing.
    void unload();
    /// True once unloaded: the window must not be used any more.
    bool unloaded() const { return m_unloaded; }

private:
    LogWindowView &m_view;
    std::vector<std::string> m_lines;
    bool m_unloaded = false;
};

} // namespace tolvane
