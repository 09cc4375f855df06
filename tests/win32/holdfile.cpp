// Test helper for the Windows save tests: plays another program that holds files open.
//
//   holdfile FILE READY_MARKER RELEASE_MARKER
//       holds FILE open as an editor would (sharing reading only) until RELEASE_MARKER appears
//       (or a minute passes);
//   holdfile --scan MS [--share-delete] [--read-only FILE] FOLDER READY_MARKER STOP_MARKER
//       plays a virus scanner: every file written or renamed under FOLDER is opened for reading
//       right away and held MS milliseconds, without sharing deletion unless --share-delete
//       (so that it can be neither renamed, replaced nor deleted meanwhile); with --read-only,
//       the first temporary file of a save seen also sets the read-only attribute of FILE, as
//       another program would in the middle of a save. Stops when STOP_MARKER appears, once every hold is over,
//       and prints how many holds it made.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cwchar>
#include <string>
#include <thread>
#include <vector>

namespace {

bool exists(const wchar_t *path)
{
    return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

void touch(const wchar_t *path)
{
    CloseHandle(CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr));
}

int holdUntilReleased(const wchar_t *file, const wchar_t *ready, const wchar_t *release)
{
    HANDLE h = CreateFileW(file, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "holdfile: cannot open (error %lu)\n", GetLastError());
        return 1;
    }
    touch(ready);
    for (int i = 0; i < 600 && !exists(release); ++i)
        Sleep(100);
    CloseHandle(h);
    return 0;
}

struct Scanner {
    std::wstring folder;
    DWORD holdMs = 0;
    bool shareDelete = false;
    std::wstring readOnly;
    std::atomic<int> holds{0};
    std::atomic<int> running{0};

    void hold(std::wstring path)
    {
        const DWORD share =
            FILE_SHARE_READ | FILE_SHARE_WRITE | (shareDelete ? FILE_SHARE_DELETE : 0);
        HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            ++holds;
            Sleep(holdMs);
            CloseHandle(h);
        }
        --running;
    }

    void watch()
    {
        HANDLE dir = CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (dir == INVALID_HANDLE_VALUE) {
            std::fprintf(stderr, "holdfile: cannot watch the folder (error %lu)\n", GetLastError());
            ExitProcess(1);
        }
        std::vector<DWORD> buffer(16384);
        bool first = true;
        for (;;) {
            DWORD got = 0;
            if (!ReadDirectoryChangesW(dir, buffer.data(),
                                       static_cast<DWORD>(buffer.size() * sizeof(DWORD)), TRUE,
                                       FILE_NOTIFY_CHANGE_FILE_NAME |
                                           FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE,
                                       &got, nullptr, nullptr))
                return;
            if (got == 0)
                continue; // too many changes at once for the buffer: the next ones are seen
            auto *at = reinterpret_cast<const BYTE *>(buffer.data());
            for (;;) {
                auto *info = reinterpret_cast<const FILE_NOTIFY_INFORMATION *>(at);
                if (info->Action != FILE_ACTION_REMOVED &&
                    info->Action != FILE_ACTION_RENAMED_OLD_NAME) {
                    const std::wstring name(info->FileName, info->FileNameLength / sizeof(wchar_t));
                    const std::wstring path = folder + L"\\" + name;
                    if (first && !readOnly.empty() &&
                        name.find(L".tolvane-") != std::wstring::npos) {
                        // The save has begun writing: its checks are behind it.
                        first = false;
                        SetFileAttributesW(readOnly.c_str(), GetFileAttributesW(readOnly.c_str()) |
                                                                 FILE_ATTRIBUTE_READONLY);
                    }
                    ++running;
                    std::thread([this, path] { hold(path); }).detach();
                }
                if (info->NextEntryOffset == 0)
                    break;
                at += info->NextEntryOffset;
            }
        }
    }
};

int scan(int argc, wchar_t **argv)
{
    Scanner scanner;
    scanner.holdMs = static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10));
    int i = 3;
    for (; i < argc && argv[i][0] == L'-'; ++i) {
        if (std::wcscmp(argv[i], L"--share-delete") == 0)
            scanner.shareDelete = true;
        else if (std::wcscmp(argv[i], L"--read-only") == 0 && i + 1 < argc)
            scanner.readOnly = argv[++i];
        else
            return 2;
    }
    if (argc - i != 3)
        return 2;
    scanner.folder = argv[i];
    const wchar_t *ready = argv[i + 1];
    const wchar_t *stop = argv[i + 2];
    std::thread([&scanner] { scanner.watch(); }).detach();
    Sleep(200); // the watch is in place before the test goes on
    touch(ready);
    for (int n = 0; n < 1200 && !exists(stop); ++n)
        Sleep(50);
    for (int n = 0; n < 400 && scanner.running > 0; ++n)
        Sleep(50);
    std::printf("%d holds\n", scanner.holds.load());
    std::fflush(stdout);
    ExitProcess(0); // the watching thread is still inside ReadDirectoryChangesW
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    if (argc >= 6 && std::wcscmp(argv[1], L"--scan") == 0)
        return scan(argc, argv);
    if (argc != 4)
        return 2;
    return holdUntilReleased(argv[1], argv[2], argv[3]);
}
