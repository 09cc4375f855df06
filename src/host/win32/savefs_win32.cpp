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
//  - the mode is the read-only attribute; owners stay as the system sets them.
#include "host/savefs.h"
#include "host/win32/winfile.h"

#include <algorithm>
#include <cerrno>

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

} // namespace

bool WindowsSaveFileSystem::readFile(const fs::path &path, std::string &bytes, FileStat &st, std::string &error)
{
    return readWholeFile(path, bytes, st, error);
}

int WindowsSaveFileSystem::stat(const fs::path &path, FileStat *st)
{
    return statFile(path, *st) ? 0 : -1;
}

int WindowsSaveFileSystem::open(const fs::path &path, int flags, mode_t mode)
{
    if (flags & O_DIRECTORY) {
        errno = ENOSYS;
        return -1;
    }
    const std::wstring name = win32::apiPath(path);
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_DELETE;
    DWORD disposition = OPEN_EXISTING;
    if ((flags & O_CREAT) && (flags & O_EXCL))
        disposition = CREATE_NEW;
    else if (flags & O_CREAT)
        disposition = (flags & O_TRUNC) ? CREATE_ALWAYS : OPEN_ALWAYS;
    else if (flags & O_TRUNC)
        disposition = TRUNCATE_EXISTING;
    const DWORD attributes = (flags & O_CREAT) && !(mode & S_IWUSR) ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
    HANDLE h = INVALID_HANDLE_VALUE;
    switch (flags & (O_RDONLY | O_WRONLY | O_RDWR)) {
    case O_WRONLY:
        h = CreateFileW(name.c_str(), GENERIC_WRITE, share, nullptr, disposition, attributes, nullptr);
        break;
    case O_RDWR:
        h = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, disposition, attributes, nullptr);
        break;
    default:
        // Flushing needs write access: a file opened to be flushed is opened for writing
        // where that is allowed, for reading only where it is not.
        h = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, share | FILE_SHARE_WRITE, nullptr, disposition,
                        attributes, nullptr);
        if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED)
            h = CreateFileW(name.c_str(), GENERIC_READ, share | FILE_SHARE_WRITE, nullptr, disposition, attributes,
                            nullptr);
        break;
    }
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

int WindowsSaveFileSystem::rename(const fs::path &from, const fs::path &to)
{
    return MoveFileExW(win32::apiPath(from).c_str(), win32::apiPath(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               ? 0
               : fail();
}

int WindowsSaveFileSystem::unlink(const fs::path &path)
{
    return DeleteFileW(win32::apiPath(path).c_str()) ? 0 : fail();
}

WindowsSaveFileSystem &WindowsSaveFileSystem::instance()
{
    static WindowsSaveFileSystem real; // stateless
    return real;
}

} // namespace tolvane
