// "tolvane.exe W" on Windows: the add-in list entry goes into vbaddin.ini in the Windows
// folder through the system's own profile writer, which keeps every other entry. Writing
// there needs administrator rights since Vista; a refusal is reported with the system's
// reason (the program's manifest asks for no elevation and so for no silent redirection of
// the write to a per-user copy).
#include "cli/cli.h"

#include "connect/registration.h"
#include "filehost/win32/winfile.h"
#include "text/win32/utf16.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <windows.h>

namespace tolvane::cli {

namespace {

/// The Windows folder; TOLVANE_WINDOWS_DIR names another one (tests).
std::wstring windowsDirectory()
{
    if (const wchar_t *dir = _wgetenv(L"TOLVANE_WINDOWS_DIR"); dir && *dir)
        return dir;
    std::wstring dir(MAX_PATH, L'\0');
    UINT n = GetWindowsDirectoryW(dir.data(), static_cast<UINT>(dir.size()));
    if (n > dir.size()) {
        dir.resize(n);
        n = GetWindowsDirectoryW(dir.data(), static_cast<UINT>(dir.size()));
    }
    dir.resize(n);
    return dir;
}

std::wstring wide(std::string_view ascii)
{
    return std::wstring(ascii.begin(), ascii.end());
}

} // namespace

int registerInWindowsFolder()
{
    const std::wstring folder = windowsDirectory();
    if (folder.empty()) {
        std::fprintf(stderr, "error: cannot find the Windows folder: %s\n",
                     win32::systemMessage(GetLastError()).c_str());
        return ExitBadInput;
    }
    const std::wstring file = folder + L"\\" + wide(kAddInListFile);
    if (!WritePrivateProfileStringW(wide(kAddInListSection).c_str(), wide(kAddInProgId).c_str(),
                                    L"0", file.c_str())) {
        const DWORD error = GetLastError();
        std::fprintf(stderr, "error: cannot register the add-in in %s: %s\n",
                     wideToUtf8(file).c_str(), win32::systemMessage(error).c_str());
        return ExitBadInput;
    }
    // The profile writer caches: make sure the entry is on disk before saying so.
    WritePrivateProfileStringW(nullptr, nullptr, nullptr, file.c_str());
    const std::string done(kRegistrationDone);
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == nullptr || out == INVALID_HANDLE_VALUE) {
        // Started without a console or any standard output (from a shortcut or an installer):
        // the message goes in a box.
        MessageBoxW(nullptr, utf8ToWide(done).c_str(), utf8ToWide(std::string(kAppTitle)).c_str(),
                    MB_OK | MB_ICONINFORMATION);
    } else {
        std::printf("%s\n", done.c_str());
    }
    return ExitOk;
}

} // namespace tolvane::cli
