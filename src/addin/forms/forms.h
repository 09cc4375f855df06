/// \file The add-in's Win32 windows: frmAddIn (the main window, modeless, owned by the IDE's
/// main window), frmLog (shown modally) and the result window, each a view of its toolkit-free
/// presenter, created in code on the IDE's thread. The main window reaches its owner, Connect,
/// through MainWindowPort.
#pragma once

#include "connect/connect.h"

#include <windows.h>

#include <memory>

namespace tolvane {
struct AddIn;
class VBE;
}

namespace tolvane::addin::forms {

/// The main window for Connect. `ideWindow` is VBE.MainWindow.hWnd (or null): it owns the
/// add-in's windows, so they stay above it and out of the task bar. The window keeps the
/// session state and the IDE's root object alive until it is unloaded and no run of it is left:
/// a disconnection in the middle of a run frees neither under the run.
std::unique_ptr<MainWindowPort> makeMainWindow(std::shared_ptr<AddIn> addIn,
                                               std::shared_ptr<VBE> vbe, HWND ideWindow);

/// Tab, Enter, Esc and mnemonics in the add-in's windows: the IDE's message loop does not call
/// IsDialogMessage for them, so a message hook on the IDE's thread does. Installed for the
/// connection's lifetime, on the thread that makes it.
class KeyboardHook {
public:
    KeyboardHook();
    ~KeyboardHook();
    KeyboardHook(const KeyboardHook &) = delete;
    KeyboardHook &operator=(const KeyboardHook &) = delete;
    bool installed() const { return m_hook != nullptr; }

private:
    HHOOK m_hook = nullptr;
};

} // namespace tolvane::addin::forms
