// The add-in's windows driven through the test host (see addinwindows.cpp).
#pragma once

#include "hostobjects.h"

#include <functional>
#include <string>
#include <vector>

namespace tolvane {
struct AddIn;
}

namespace vbhost {

/// What the windows scenario needs of the host's main program.
struct WindowsHooks {
    std::function<void(bool, const std::string &)> check;
    /// On the host's thread: connect the add-in and click its button.
    std::function<void()> connect;
    /// On the host's thread: click the add-in's button again.
    std::function<void()> click;
    /// On the host's thread: Connect.FormDisplayed.
    std::function<bool()> formDisplayed;
    /// Takes back the apostrophes "Comentar" put before these declarations.
    std::function<void(const tolvane::AddIn &)> uncomment;
    /// Lines read from frmLog, for the comparison with the command line's output.
    std::function<void(const std::vector<std::wstring> &)> logLines;
    /// Folder for BMP screenshots of the three windows (empty: none).
    std::wstring screenshots;
};

/// The host's main window (VBE.MainWindow.hWnd) runs the thread's message loop while a driver
/// thread uses the add-in's windows as a user would.
void windowsScenario(HostState &state, HDESK desktop, const WindowsHooks &hooks);

} // namespace vbhost
