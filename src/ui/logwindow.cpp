/*
 * Mirrors each lstLog line in m_lines, and clears both together on a double-click and on unload.
 */
#include "ui/logwindow.h"

namespace tolvane {

void LogWindow::appendLine(std::string_view line)
{
    m_lines.emplace_back(line);
    m_view.addLine(line);
}

void LogWindow::cmdOk_Click()
{
    m_view.hideWindow();
}

void LogWindow::lstLog_DblClick()
{
    m_lines.clear();
    m_view.clearLines();
}

void LogWindow::unload()
{
    // Repeat calls stop here, so the view gets unloadWindow once.
    if (m_unloaded)
        return;
    m_unloaded = true;
    m_lines.clear();
    m_view.clearLines();
    m_view.unloadWindow();
}

} // namespace tolvane
