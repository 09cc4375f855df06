/// \file The add-in's interface log: one line appended for each interface the IDE asks the
/// add-in for, each connection event and the way the click source was found, so that one run
/// in a real IDE shows what it really does. The log file is the one the environment variable
/// TOLVANE_LOG names, else the one the per-user setting "LogFile" (beside "DisplayOnConnect",
/// written by "tolvane doctor --log FILE") names; no file, no log.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace tolvane::addin {

/// Appends `line` (UTF-8) and a line end to the log; nothing when there is no log file.
/// Never throws.
void trace(std::string_view line) noexcept;

/// True when trace() writes somewhere.
bool tracing() noexcept;

/// "QueryInterface {iid} answered" / "... refused".
void traceQueryInterface(REFIID iid, bool answered) noexcept;

/// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
std::string guidUtf8(const GUID &guid);

/// The per-user settings key of the add-in (VB's SaveSetting store) and the log's value there.
inline constexpr const wchar_t *kAddInSettingsKey =
    L"Software\\VB and VBA Program Settings\\Tolvane\\Settings";
inline constexpr const wchar_t *kLogFileValue = L"LogFile";

} // namespace tolvane::addin
