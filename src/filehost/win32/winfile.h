/// \file Helpers shared by the Windows side of the file seams: paths as the wide-character
/// calls want them, errno for a system error, file information in FileStat form.
#pragma once

#include "filehost/fileio.h"

#include <filesystem>
#include <functional>
#include <string>

#include <windows.h>

namespace tolvane::win32 {

/// The path for a wide-character file call: absolute, and with the \\?\ prefix when it is
/// longer than the classic 260-character limit (the prefix lifts the limit on every Windows).
std::wstring apiPath(const std::filesystem::path &path);

/// The errno that best matches a Windows error code (EBUSY: the file is open in another program
/// that does not share it).
int errnoOf(DWORD error);

/// The system's own text for a Windows error code, in UTF-8, without the trailing line end.
std::string systemMessage(DWORD error);

/// Fills st from an open handle; false with errno set.
bool statHandle(HANDLE handle, FileStat &st);

/// Virus scanners, the search indexer and backup agents open a file for a moment right after it
/// is written or renamed, often without sharing deletion or writing, so that opening, replacing or
/// deleting it fails with a sharing violation or access denied that would pass a moment later.
/// Calls attempt until it succeeds, or fails with an error that does not pass by itself, or about
/// two seconds have gone by (waiting a little longer each time); false with GetLastError as the
/// last attempt left it. path is the file whose read-only attribute makes access denied final.
bool retryWhileBusy(const std::wstring &path, const std::function<bool()> &attempt);

} // namespace tolvane::win32
