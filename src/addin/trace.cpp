/*
 * Appends one line to the file named by the TOLVANE_LOG environment variable, opening and closing
 * the file on each call; traceQueryInterface formats interface requests through trace, and both
 * swallow every exception.
 */
#include "addin/trace.h"

#include "addin/registry.h"
#include "comhost/dispatch.h"

#include <string>

namespace tolvane::addin {

void trace(std::string_view line) noexcept
{
    try {
        wchar_t path[MAX_PATH * 2];
        DWORD n = GetEnvironmentVariableW(L"TOLVANE_LOG", path, MAX_PATH * 2);
        // 0 means the variable is unset; a result at or above the buffer size is the length
        // needed, so an overlong path logs nothing.
        if (n == 0 || n >= MAX_PATH * 2)
            return;
        HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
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
        // Checked first so the GUID text is built only when logging is on.
        if (GetEnvironmentVariableW(L"TOLVANE_LOG", nullptr, 0) == 0)
            return;
        trace("QueryInterface " + wideToUtf8(guidText(iid)) + (answered ? " answered" : " refused"));
    } catch (...) {
    }
}

} // namespace tolvane::addin
