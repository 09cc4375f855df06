/// \file The in-process server's module: its instance handle and the count of live objects and
/// locks that DllCanUnloadNow answers from. COM's DLL entry points take no context, so this is
/// the one piece of module-wide state of the add-in; it is changed with interlocked operations.
#pragma once

#include <windows.h>

#include <string>

namespace tolvane::addin {

HINSTANCE serverInstance();
/// The full path of Tolvane.dll.
std::wstring serverPath();
void serverObjectCreated();
void serverObjectDestroyed();

} // namespace tolvane::addin
