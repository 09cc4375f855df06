// Paths, errors and file information for the Windows file seams.
#include "filehost/win32/winfile.h"

#include "text/win32/utf16.h"

#include <algorithm>
#include <cerrno>

namespace fs = std::filesystem;

namespace tolvane::win32 {

std::wstring apiPath(const fs::path &path)
{
    std::wstring text = path.native();
    if (text.size() < MAX_PATH - 12 || text.starts_with(L"\\\\?\\"))
        return text;
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    if (ec)
        absolute = path;
    // With the prefix the system takes the path as it is: no "." or "..", no forward slashes.
    text = absolute.lexically_normal().make_preferred().native();
    if (text.starts_with(L"\\\\"))
        return L"\\\\?\\UNC\\" + text.substr(2);
    return L"\\\\?\\" + text;
}

int errnoOf(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD: return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return EBUSY; // another program holds the file open
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_NOT_SAME_DEVICE: return EXDEV;
    case ERROR_WRITE_PROTECT: return EROFS;
    case ERROR_CANT_RESOLVE_FILENAME: return ELOOP;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_DIRECTORY: return ENOTDIR;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_INVALID_HANDLE: return EBADF;
    case ERROR_INVALID_PARAMETER:
    case ERROR_INVALID_NAME: return EINVAL;
    case ERROR_CALL_NOT_IMPLEMENTED:
    case ERROR_NOT_SUPPORTED: return ENOSYS;
    default: return EIO;
    }
}

namespace {

/// Whether a failed call on path may succeed if tried again in a moment: another program holds
/// the file without sharing what the call needs. Access denied is final when the file is
/// read-only or a folder, or is not there at all (the folder's own permissions refuse it).
bool passesByItself(DWORD error, const std::wstring &path)
{
    switch (error) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return true;
    case ERROR_ACCESS_DENIED: {
        const DWORD attributes = GetFileAttributesW(path.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES &&
               !(attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY));
    }
    default: return false;
    }
}

} // namespace

bool retryWhileBusy(const std::wstring &path, const std::function<bool()> &attempt)
{
    // 5, 10, 20 ... 320 ms, then 400 ms steps: 2.2 s in all, most of the tries early, when a
    // scanner's look at a small file is usually over.
    constexpr DWORD kBudgetMs = 2000;
    DWORD waited = 0;
    DWORD pause = 5;
    for (;;) {
        if (attempt())
            return true;
        const DWORD error = GetLastError();
        if (waited >= kBudgetMs || !passesByItself(error, path)) {
            SetLastError(error);
            return false;
        }
        Sleep(pause);
        waited += pause;
        pause = std::min<DWORD>(pause * 2, 400);
    }
}

std::string systemMessage(DWORD error)
{
    wchar_t *buffer = nullptr;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, error, 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    std::wstring text = n && buffer ? std::wstring(buffer, n) : std::wstring();
    if (buffer)
        LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' ||
                             text.back() == L'.'))
        text.pop_back();
    if (text.empty())
        return "system error " + std::to_string(error);
    return wideToUtf8(text);
}

bool statHandle(HANDLE handle, FileStat &st)
{
    st = FileStat{};
    DWORD type = GetFileType(handle);
    if (type != FILE_TYPE_DISK) {
        if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) {
            errno = errnoOf(GetLastError());
            return false;
        }
        st.st_mode = type == FILE_TYPE_PIPE ? S_IFIFO : S_IFCHR;
        return true;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info)) {
        errno = errnoOf(GetLastError());
        return false;
    }
    st.st_dev = info.dwVolumeSerialNumber;
    st.st_ino = (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    st.st_size = static_cast<long long>(
        (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    const bool folder = info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
    st.st_mode = (folder ? S_IFDIR : S_IFREG) | S_IRUSR | (S_IRUSR >> 3) | (S_IRUSR >> 6);
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_READONLY))
        st.st_mode |= S_IWUSR | S_IWGRP | S_IWOTH;
    // FILETIME counts 100 ns steps since 1601-01-01.
    const unsigned long long ticks =
        (static_cast<unsigned long long>(info.ftLastWriteTime.dwHighDateTime) << 32) |
        info.ftLastWriteTime.dwLowDateTime;
    constexpr unsigned long long kEpoch = 116444736000000000ull; // 1970-01-01
    const long long since = static_cast<long long>(ticks - kEpoch);
    st.st_mtim.tv_sec = since / 10000000;
    st.st_mtim.tv_nsec = static_cast<long>(since % 10000000) * 100;
    return true;
}

} // namespace tolvane::win32
