/// \file The COM class Tolvane.Connect: the IDE's connection interface (IDTExtensibility2), the
/// class's default dual interface (FormDisplayed, VBInstance, MenuHandler, Show, Hide,
/// AddToAddInCommandBar) and the tools interface (run in tools.h), over the toolkit-free connection class. The
/// IDE's objects are reached through ComVBE; no exception leaves a COM method.
#pragma once

#include <windows.h>

namespace tolvane::addin {

/// A new Connect object with one reference, answering `iid` in *out. Returns E_NOINTERFACE
/// (and no object) when it does not implement `iid`.
HRESULT createConnect(REFIID iid, void **out);

} // namespace tolvane::addin
