// The save's file-system calls on Windows, keeping the POSIX contract of the seam (-1 and
// errno on failure) so that one saving procedure and one set of fault-injection tests serve
// both systems.
//
// A descriptor is the handle's value: Windows handles fit in 32 bits on every Windows (even
// 64-bit ones keep them so for interoperability), so no table and no shared state is needed
// and the calls are safe on several threads.
//  - open with O_CREAT|O_EXCL creates exclusively (CREATE_NEW): an existing file is never
//    taken over;
//  - fsync is FlushFileBuffers; syncfs is not available (flushing a whole volume needs
//    administrator rights), so the save flushes each file;
//  - rename replaces atomically on NTFS with MoveFileExW(MOVEFILE_REPLACE_EXISTING |
//    MOVEFILE_WRITE_THROUGH), which returns once the rename is on disk: folders need no sync
//    of their own, and opening one for it is refused (the save then skips it);
//  - the mode is the read-only attribute; owners stay as the system sets them;
//  - paths arrive as UTF-8 and reach the system as UTF-16 (\\?\ beyond 260 characters);
//  - opening, renaming, deleting and the backup's probe are tried again for about two seconds
//    while another program (a virus scanner, the indexer) holds the file for a moment.
#include "filehost/savefs.h"
#include "filehost/win32/winfile.h"
#include "text/win32/utf16.h"

#include <aclapi.h>
#include <bcrypt.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>

namespace fs = std::filesystem;

namespace tolvane {

namespace {

HANDLE handleOf(int fd)
{
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd));
}

int fail()
{
    errno = win32::errnoOf(GetLastError());
    return -1;
}

/// Removes a name of a read-only file, which DeleteFile refuses where POSIX unlink does not. The
/// attribute belongs to the file, not to the name: a backup is a second name of the user's file,
/// which another program may make read-only in the middle of a save, so the attribute is put
/// back before the handle (and with it the name) goes.
bool deleteReadOnly(const std::wstring &name)
{
    HANDLE h = CreateFileW(name.c_str(), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    FILE_BASIC_INFO kept{};
    bool done = false;
    if (GetFileInformationByHandleEx(h, FileBasicInfo, &kept, sizeof kept) &&
        (kept.FileAttributes & FILE_ATTRIBUTE_READONLY)) {
        FILE_BASIC_INFO writable = kept;
        writable.FileAttributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
        if (writable.FileAttributes == 0)
            writable.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        if (SetFileInformationByHandle(h, FileBasicInfo, &writable, sizeof writable)) {
            FILE_DISPOSITION_INFO remove{TRUE};
            done = SetFileInformationByHandle(h, FileDispositionInfo, &remove, sizeof remove);
            const DWORD error = GetLastError();
            SetFileInformationByHandle(h, FileBasicInfo, &kept, sizeof kept);
            SetLastError(error);
        }
    } else {
        SetLastError(ERROR_ACCESS_DENIED);
    }
    const DWORD error = GetLastError();
    CloseHandle(h);
    SetLastError(error);
    return done;
}

/// A UTF-8 path of the seam as the wide-character calls want it.
std::wstring wide(const char *path)
{
    return win32::apiPath(pathFromUtf8(path));
}

} // namespace

bool WindowsSaveFileSystem::readFile(const fs::path &path, std::string &bytes, FileStat &st,
                                     std::string &error)
{
    return readWholeFile(path, bytes, st, error);
}

int WindowsSaveFileSystem::stat(const char *path, FileStat *st)
{
    return statFile(pathFromUtf8(path), *st) ? 0 : -1;
}

int WindowsSaveFileSystem::open(const char *path, int flags, mode_t mode)
{
    if (flags & O_DIRECTORY) {
        errno = ENOSYS;
        return -1;
    }
    const std::wstring name = wide(path);
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_DELETE;
    DWORD disposition = OPEN_EXISTING;
    if ((flags & O_CREAT) && (flags & O_EXCL))
        disposition = CREATE_NEW;
    else if (flags & O_CREAT)
        disposition = (flags & O_TRUNC) ? CREATE_ALWAYS : OPEN_ALWAYS;
    else if (flags & O_TRUNC)
        disposition = TRUNCATE_EXISTING;
    const DWORD attributes =
        (flags & O_CREAT) && !(mode & S_IWUSR) ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
    HANDLE h = INVALID_HANDLE_VALUE;
    auto attempt = [&] {
        switch (flags & (O_RDONLY | O_WRONLY | O_RDWR)) {
        case O_WRONLY:
            // A new file's creator may set its access list, which the original's is copied into.
            h = CreateFileW(name.c_str(),
                            GENERIC_WRITE | ((flags & O_CREAT) ? WRITE_DAC | READ_CONTROL : 0),
                            share, nullptr, disposition, attributes, nullptr);
            break;
        case O_RDWR:
            h = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, disposition,
                            attributes, nullptr);
            break;
        default:
            // Flushing needs write access: a file opened to be flushed is opened for writing
            // where that is allowed, for reading only where it is not.
            h = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, share | FILE_SHARE_WRITE,
                            nullptr, disposition, attributes, nullptr);
            if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED)
                h = CreateFileW(name.c_str(), GENERIC_READ, share | FILE_SHARE_WRITE, nullptr,
                                disposition, attributes, nullptr);
            break;
        }
        return h != INVALID_HANDLE_VALUE;
    };
    win32::retryWhileBusy(name, attempt);
    if (h == INVALID_HANDLE_VALUE)
        return fail();
    return static_cast<int>(reinterpret_cast<intptr_t>(h));
}

ssize_t WindowsSaveFileSystem::write(int fd, const void *data, std::size_t size)
{
    DWORD written = 0;
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (!WriteFile(handleOf(fd), data, chunk, &written, nullptr))
        return fail();
    return static_cast<ssize_t>(written);
}

int WindowsSaveFileSystem::fstat(int fd, FileStat *st)
{
    return win32::statHandle(handleOf(fd), *st) ? 0 : -1;
}

int WindowsSaveFileSystem::fchmod(int fd, mode_t mode)
{
    FILE_BASIC_INFO info{};
    if (!GetFileInformationByHandleEx(handleOf(fd), FileBasicInfo, &info, sizeof info))
        return fail();
    DWORD attributes = info.FileAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL);
    if (mode & S_IWUSR)
        attributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
    else
        attributes |= FILE_ATTRIBUTE_READONLY;
    if (attributes == (info.FileAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL)))
        return 0;
    info.FileAttributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
    return SetFileInformationByHandle(handleOf(fd), FileBasicInfo, &info, sizeof info) ? 0 : fail();
}

int WindowsSaveFileSystem::fchown(int, uid_t, gid_t)
{
    return 0; // a new file gets its folder's access rules; there is no owner to carry over
}

int WindowsSaveFileSystem::fsync(int fd)
{
    return FlushFileBuffers(handleOf(fd)) ? 0 : fail();
}

int WindowsSaveFileSystem::syncfs(int)
{
    errno = ENOSYS;
    return -1;
}

int WindowsSaveFileSystem::close(int fd)
{
    return CloseHandle(handleOf(fd)) ? 0 : fail();
}

int WindowsSaveFileSystem::rename(const char *from, const char *to)
{
    const std::wstring source = wide(from);
    const std::wstring target = wide(to);
    return win32::retryWhileBusy(target,
                                 [&] {
                                     return MoveFileExW(source.c_str(), target.c_str(),
                                                        MOVEFILE_REPLACE_EXISTING |
                                                            MOVEFILE_WRITE_THROUGH) != 0;
                                 })
               ? 0
               : fail();
}

int WindowsSaveFileSystem::unlink(const char *path)
{
    const std::wstring name = wide(path);
    if (win32::retryWhileBusy(name, [&] { return DeleteFileW(name.c_str()) != 0; }))
        return 0;
    const DWORD error = GetLastError();
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_READONLY))
        return deleteReadOnly(name) ? 0 : fail();
    SetLastError(error);
    return fail();
}

int WindowsSaveFileSystem::lstat(const char *path, FileStat *st)
{
    HANDLE h =
        CreateFileW(wide(path).c_str(), FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return fail();
    bool ok = win32::statHandle(h, *st);
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (ok && GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag) &&
        (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
        (tag.ReparseTag == IO_REPARSE_TAG_SYMLINK || tag.ReparseTag == IO_REPARSE_TAG_MOUNT_POINT))
        st->st_mode = (st->st_mode & ~S_IFMT) | S_IFLNK;
    int error = errno;
    CloseHandle(h);
    errno = error;
    return ok ? 0 : -1;
}

int WindowsSaveFileSystem::link(const char *existing, const char *newPath)
{
    // A file another program holds open without letting it be deleted cannot be replaced
    // either, and a second name made for it could not be removed afterwards: say so first.
    const std::wstring name = wide(existing);
    HANDLE probe = INVALID_HANDLE_VALUE;
    if (!win32::retryWhileBusy(name, [&] {
            probe = CreateFileW(name.c_str(), DELETE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
            return probe != INVALID_HANDLE_VALUE;
        }))
        return fail();
    CloseHandle(probe);
    if (CreateHardLinkW(wide(newPath).c_str(), wide(existing).c_str(), nullptr))
        return 0;
    switch (GetLastError()) {
    case ERROR_TOO_MANY_LINKS: errno = EMLINK; return -1;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION: errno = EOPNOTSUPP; return -1;
    default: return fail();
    }
}

int WindowsSaveFileSystem::copyAttributes(const char *from, int toFd, std::string &failed)
{
    // The attributes a user sets (hidden, system, archive, not indexed) and the access control
    // list: a new file otherwise gets its folder's inherited list.
    DWORD attributes = GetFileAttributesW(wide(from).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        failed = "(the attributes)";
        return fail();
    }
    constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                            FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    FILE_BASIC_INFO info{};
    if (!GetFileInformationByHandleEx(handleOf(toFd), FileBasicInfo, &info, sizeof info)) {
        failed = "(the attributes)";
        return fail();
    }
    DWORD wanted = (info.FileAttributes & ~(kKept | FILE_ATTRIBUTE_NORMAL)) | (attributes & kKept);
    if (wanted != (info.FileAttributes & ~FILE_ATTRIBUTE_NORMAL)) {
        info.FileAttributes = wanted ? wanted : FILE_ATTRIBUTE_NORMAL;
        if (!SetFileInformationByHandle(handleOf(toFd), FileBasicInfo, &info, sizeof info)) {
            failed = "(the attributes)";
            return fail();
        }
    }
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    DWORD error =
        GetNamedSecurityInfoW(wide(from).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, &dacl, nullptr, &sd);
    if (error == ERROR_NOT_SUPPORTED || error == ERROR_CALL_NOT_IMPLEMENTED)
        return 0; // FAT and some network folders keep no access control lists
    if (error != ERROR_SUCCESS) {
        failed = "(the access control list)";
        errno = win32::errnoOf(error);
        return -1;
    }
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(sd, &control, &revision);
    const SECURITY_INFORMATION which =
        DACL_SECURITY_INFORMATION |
        ((control & SE_DACL_PROTECTED) ? PROTECTED_DACL_SECURITY_INFORMATION
                                       : UNPROTECTED_DACL_SECURITY_INFORMATION);
    error = SetSecurityInfo(handleOf(toFd), SE_FILE_OBJECT, which, nullptr, nullptr, dacl, nullptr);
    LocalFree(sd);
    if (error == ERROR_SUCCESS || error == ERROR_NOT_SUPPORTED ||
        error == ERROR_CALL_NOT_IMPLEMENTED)
        return 0;
    failed = "(the access control list)";
    errno = win32::errnoOf(error);
    return -1;
}

int WindowsSaveFileSystem::lockFolder(const char *folder, int &handle)
{
    // A directory cannot be locked on Windows: the lock is a byte-range lock on a hidden file
    // in the folder, which the system removes when its last handle closes (also when the
    // process is killed) and unlocks with it. Locks are per handle, so a second lock in the
    // same process conflicts too; they work across machines on a shared folder.
    HANDLE h = CreateFileW(win32::apiPath(pathFromUtf8(folder) / ".tolvane.lock").c_str(),
                           GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return fail();
    OVERLAPPED at{};
    if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        DWORD error = GetLastError();
        CloseHandle(h);
        errno = error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? EWOULDBLOCK
                                                                           : win32::errnoOf(error);
        return -1;
    }
    handle = static_cast<int>(reinterpret_cast<intptr_t>(h));
    return 0;
}

void WindowsSaveFileSystem::unlockFolder(int handle)
{
    CloseHandle(handleOf(handle)); // unlocks, and removes the lock file
}

int WindowsSaveFileSystem::listFolder(const char *folder, std::vector<std::string> &names)
{
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileExW(win32::apiPath(pathFromUtf8(folder) / "*").c_str(), FindExInfoBasic,
                                &found, FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (h == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_NOT_FOUND ? 0 : fail();
    do {
        std::wstring name = found.cFileName;
        if (name != L"." && name != L"..")
            names.push_back(wideToUtf8(name));
    } while (FindNextFileW(h, &found));
    DWORD error = GetLastError();
    FindClose(h);
    if (error != ERROR_NO_MORE_FILES) {
        errno = win32::errnoOf(error);
        return -1;
    }
    return 0;
}

namespace {
/// When the process started (100 ns units), or 0.
unsigned long long startOf(HANDLE process)
{
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user))
        return 0;
    return (static_cast<unsigned long long>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}
} // namespace

std::string WindowsSaveFileSystem::processTag()
{
    // Process ids are reused: the start time tells two processes of one id apart.
    std::string pid = std::to_string(GetCurrentProcessId());
    unsigned long long start = startOf(GetCurrentProcess());
    return start ? pid + "-" + std::to_string(start) : pid;
}

bool WindowsSaveFileSystem::processRunning(const std::string &tag)
{
    std::optional<ProcessTag> parts = parseProcessTag(tag, 10); // a DWORD fits
    if (!parts)
        return true; // not a tag of ours: keep what it names
    const std::string &pid = parts->pid, &start = parts->start;
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE,
                           static_cast<DWORD>(std::stoul(pid)));
    if (!h)
        return GetLastError() != ERROR_INVALID_PARAMETER; // no such process; access denied: it runs
    bool running = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
    if (running && !start.empty()) {
        unsigned long long now = startOf(h);
        running = now == 0 || std::to_string(now) == start;
    }
    CloseHandle(h);
    return running;
}

std::uint64_t WindowsSaveFileSystem::randomNumber()
{
    std::uint64_t value = 0;
    if (BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(&value), sizeof value,
                        BCRYPT_USE_SYSTEM_PREFERRED_RNG) >= 0)
        return value;
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    return static_cast<std::uint64_t>(now.QuadPart) ^
           (static_cast<std::uint64_t>(GetCurrentProcessId()) << 40) ^
           reinterpret_cast<std::uintptr_t>(&value);
}

bool WindowsSaveFileSystem::startThread(std::thread &thread, std::function<void()> work)
{
    try {
        thread = std::thread(std::move(work));
        return true;
    } catch (...) {
        return false;
    }
}

// Interrupts: Ctrl-C and Ctrl-Break in the console, the console window closing, logoff and
// shutdown reach a console program as calls of its control handler on a thread of their own.
// While held, the handler keeps the event for takeInterrupt instead of ending the process.
// For a closing console, logoff and shutdown the system ends the process once the handler
// returns: the handler waits (up to the few seconds the system allows) for the save to
// finish and release the interrupts.
namespace {
std::atomic<int> &keptInterrupt()
{
    static std::atomic<int> kept{0}; // the one place a console handler can leave a note
    return kept;
}
std::atomic<bool> &holding()
{
    static std::atomic<bool> held{false};
    return held;
}
int signalOf(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT: return SIGINT;
    case CTRL_BREAK_EVENT: return SIGBREAK;
    default: return SIGTERM;
    }
}
BOOL WINAPI consoleHandler(DWORD event)
{
    if (!holding())
        return FALSE;
    int expected = 0;
    keptInterrupt().compare_exchange_strong(expected, signalOf(event));
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        for (int i = 0; i < 45 && holding(); ++i)
            Sleep(100);
        return FALSE;
    }
    return TRUE;
}
} // namespace

unsigned long WindowsSaveFileSystem::holdInterrupts()
{
    bool was = holding().exchange(true);
    if (!was)
        SetConsoleCtrlHandler(consoleHandler, TRUE);
    return was ? 0 : 1;
}

int WindowsSaveFileSystem::takeInterrupt()
{
    return keptInterrupt().exchange(0);
}

void WindowsSaveFileSystem::releaseInterrupts(unsigned long held)
{
    if (!held)
        return;
    holding() = false;
    SetConsoleCtrlHandler(consoleHandler, FALSE);
    if (keptInterrupt().exchange(0) != 0)
        ExitProcess(STATUS_CONTROL_C_EXIT); // what Ctrl-C does to a console program
}

WindowsSaveFileSystem &WindowsSaveFileSystem::instance()
{
    static WindowsSaveFileSystem real; // stateless
    return real;
}

} // namespace tolvane
