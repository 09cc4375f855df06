// Reading a whole file on Windows, with the refusals of the POSIX side: only regular files
// (no folders, devices such as CON or COM1, or pipes), a link loop named as such, the size
// limit, and a failed read never passing for a shorter file.
#include "filehost/fileio.h"
#include "filehost/win32/winfile.h"

#include <cerrno>
#include <cstring>

namespace tolvane {

namespace {

std::string openError(DWORD error)
{
    if (error == ERROR_CANT_RESOLVE_FILENAME)
        return "cannot open: the symbolic link loops (it leads back to itself)";
    return "cannot open: " + win32::systemMessage(error);
}

} // namespace

bool statFile(const std::filesystem::path &path, FileStat &st)
{
    // No access asked for: the information of a file another program holds open is read too.
    HANDLE h = CreateFileW(win32::apiPath(path).c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        errno = win32::errnoOf(GetLastError());
        return false;
    }
    bool ok = win32::statHandle(h, st);
    int error = errno;
    CloseHandle(h);
    errno = error;
    return ok;
}

PathKind pathKind(const std::filesystem::path &path)
{
    const DWORD attributes = GetFileAttributesW(win32::apiPath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return GetLastError() == ERROR_CANT_RESOLVE_FILENAME ? PathKind::BrokenLink
                                                             : PathKind::Missing;
    // The attributes are a link's own: what it leads to is read through a handle. One that
    // may not be opened is taken as what its attributes say, and reading it tells why; a
    // device (CON, NUL) may not be opened this way at all.
    FileStat st;
    if (!statFile(path, st)) {
        if (errno == ENOENT || errno == ELOOP)
            return PathKind::BrokenLink;
        if (errno != EACCES && errno != EBUSY)
            return PathKind::Other;
        return attributes & FILE_ATTRIBUTE_DIRECTORY ? PathKind::Folder : PathKind::File;
    }
    if (S_ISREG(st.st_mode))
        return PathKind::File;
    return S_ISDIR(st.st_mode) ? PathKind::Folder : PathKind::Other;
}

bool folderNames(const std::filesystem::path &dir, std::vector<std::filesystem::path> &names,
                 std::error_code &ec)
{
    ec.clear();
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileExW(win32::apiPath(dir / "*").c_str(), FindExInfoBasic, &found,
                                FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) // an empty folder (a drive's root has no "." entry)
            return true;
        ec.assign(static_cast<int>(error), std::system_category());
        return false;
    }
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..")
            names.emplace_back(name);
    } while (FindNextFileW(h, &found));
    const DWORD error = GetLastError();
    FindClose(h);
    if (error != ERROR_NO_MORE_FILES) {
        ec.assign(static_cast<int>(error), std::system_category());
        return false;
    }
    return true;
}

bool readWholeFile(const std::filesystem::path &path, std::string &bytes, FileStat &st,
                   std::string &error)
{
    const std::wstring name = win32::apiPath(path);
    DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        error = "not a regular file (a folder, device or pipe)";
        return false;
    }
    HANDLE h = INVALID_HANDLE_VALUE;
    win32::retryWhileBusy(name, [&] {
        h = CreateFileW(name.c_str(), GENERIC_READ,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        return h != INVALID_HANDLE_VALUE;
    });
    if (h == INVALID_HANDLE_VALUE) {
        error = openError(GetLastError());
        return false;
    }
    struct Closer {
        HANDLE h;
        ~Closer() { CloseHandle(h); }
    } closer{h};
    if (!win32::statHandle(h, st) || !S_ISREG(st.st_mode)) {
        error = "not a regular file (a folder, device or pipe)";
        return false;
    }
    if (static_cast<unsigned long long>(st.st_size) > kMaxFileSize) {
        error = tooLargeFileError(static_cast<unsigned long long>(st.st_size));
        return false;
    }
    bytes.assign(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - got, 1u << 30));
        DWORD n = 0;
        if (!ReadFile(h, bytes.data() + got, want, &n, nullptr)) {
            error = "cannot read: " + win32::systemMessage(GetLastError());
            return false;
        }
        if (n == 0)
            break;
        got += n;
    }
    bytes.resize(got);
    return true;
}

} // namespace tolvane
