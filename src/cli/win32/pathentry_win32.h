/// \file The install folder on the PATH of the user (HKCU\Environment) or of the machine
/// (HKLM\...\Session Manager\Environment), as "tolvane.exe register --path" and
/// "unregister --path" put it there and take it away: the rest of the PATH untouched, the
/// value's type kept (REG_EXPAND_SZ for a new one), running programs told of the change.
#pragma once

#include <string>

namespace tolvane::cli {

/// Adds `folder` to the PATH unless an entry names it already; prints what it did. A PATH that
/// would grow beyond what Windows takes is left as it is, with a warning. Returns false (after
/// printing "error: ...") when the PATH could not be read or written.
bool addFolderToPath(const std::wstring &folder, bool allUsers);

/// Removes the entries naming `folder` from the PATH; a user's PATH left empty goes. Returns
/// false (after printing "error: ...") when the PATH could not be read or written.
bool removeFolderFromPath(const std::wstring &folder, bool allUsers);

} // namespace tolvane::cli
