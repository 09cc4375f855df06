/*
 * Appends log lines to the file that TOLVANE_LOG names or, failing that, the per-user LogFile
 * registry value. The path is looked up again on every call and the file is opened and closed for
 * each line, so a changed setting takes effect at once and no handle stays open.
 */
#include "comhost/trace.h"

#include "comhost/dispatch.h"
#include "text/win32/utf16.h"

#include <string>

namespace tolvane::addin {

namespace {

// The log file: TOLVANE_LOG, else the per-user setting; empty when neither names one.
std::wstring logPath()
{
    wchar_t path[MAX_PATH * 2];
    // GetEnvironmentVariableW returns 0 for an unset variable and the needed size when the buffer
    // is too small; both cases fall through to the registry.
    DWORD n = GetEnvironmentVariableW(L"TOLVANE_LOG", path, MAX_PATH * 2);
    if (n > 0 && n < MAX_PATH * 2)
        return std::wstring(path, n);
    // RegGetValueW takes the buffer size in bytes; an empty value counts as no log file.
    DWORD size = sizeof path;
    if (RegGetValueW(HKEY_CURRENT_USER, kAddInSettingsKey, kLogFileValue, RRF_RT_REG_SZ, nullptr,
                     path, &size) == ERROR_SUCCESS &&
        path[0])
        return path;
    return {};
}

} // namespace

std::string guidUtf8(const GUID &guid)
{
    wchar_t text[40] = {};
    StringFromGUID2(guid, text, 40);
    return wideToUtf8(text);
}

bool tracing() noexcept
{
    try {
        return !logPath().empty();
    } catch (...) {
        return false;
    }
}

void trace(std::string_view line) noexcept
{
    try {
        const std::wstring path = logPath();
        if (path.empty())
            return;
        HANDLE file =
            CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return;
        std::string text(line);
        text += "\r\n";
        DWORD written = 0;
        WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        CloseHandle(file);
    } catch (...) {
    }
}

void traceQueryInterface(REFIID iid, bool answered) noexcept
{
    try {
        if (!tracing())
            return;
        trace("QueryInterface " + guidUtf8(iid) + (answered ? " answered" : " refused"));
    } catch (...) {
    }
}

} // namespace tolvane::addin
