/*
 * Gives the POSIX versions of the file calls, and two helpers used on every platform: finding the
 * first path name that ends in a dot or space, and the too-large message. readWholeFile opens the
 * file once, checks the opened file's own stat for its kind and size, then reads to the end.
 * pathKind and folderNames use the error-code forms of std::filesystem, so they report problems
 * without throwing.
 */
#include "filehost/fileio.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace tolvane {

#ifndef _WIN32 // Windows: win32/fileio_win32.cpp
bool statFile(const std::filesystem::path &path, FileStat &st)
{
    return ::stat(path.c_str(), &st) == 0;
}

bool readWholeFile(const std::filesystem::path &path, std::string &bytes, FileStat &st,
                   std::string &error)
{
    // A project file may name a FIFO or a device: opening must not wait for a writer or make a
    // terminal ours, and only a regular file is read.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (errno == ELOOP)
            error = "cannot open: the symbolic link loops (it leads back to itself)";
        else
            error = std::string("cannot open: ") + std::strerror(errno);
        return false;
    }
    // fstat on the open descriptor means the kind, size and times returned are those of the very
    // file read, not of whatever the path names later.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = "not a regular file (a folder, device or pipe)";
        return false;
    }
    if (static_cast<unsigned long long>(st.st_size) > kMaxFileSize) {
        ::close(fd);
        error = tooLargeFileError(static_cast<unsigned long long>(st.st_size));
        return false;
    }
    // A buffer reused from file to file keeps its bytes: they are read over, not cleared first.
    bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < bytes.size()) {
        ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        // A read interrupted by a signal is retried; any other failure gives up on the whole file.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = std::string("cannot read: ") + std::strerror(errno);
            ::close(fd);
            return false;
        }
        // End of file before the stat size, when the file shrank meanwhile, stops the loop; the
        // resize below then drops the unread tail.
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    bytes.resize(got);
    return true;
}
#endif

#ifndef _WIN32 // Windows: win32/fileio_win32.cpp
PathKind pathKind(const std::filesystem::path &path)
{
    std::error_code ec;
    const std::filesystem::file_status target = std::filesystem::status(path, ec);
    if (std::filesystem::is_regular_file(target))
        return PathKind::File;
    // A dangling link is told apart from plain absence by looking at the link itself, and it is
    // checked before Missing so that it is not reported as that.
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec)) &&
        !std::filesystem::exists(target))
        return PathKind::BrokenLink;
    if (std::filesystem::is_directory(target))
        return PathKind::Folder;
    if (!std::filesystem::exists(target))
        return PathKind::Missing;
    return PathKind::Other;
}

bool folderNames(const std::filesystem::path &dir, std::vector<std::filesystem::path> &names,
                 std::error_code &ec)
{
    ec.clear();
    // Entries are appended to whatever names already holds; on an error the loop stops, and the
    // names read so far stay.
    for (std::filesystem::directory_iterator d(dir, ec), end; !ec && d != end; d.increment(ec))
        names.push_back(d->path().filename());
    return !ec;
}
#endif

std::string nameEndingInDotOrSpace(const std::filesystem::path &path)
{
    // Iterating a path yields its root name and root directory first, then each name; an empty
    // element from a trailing separator is skipped. For dir./a.bas the result is "dir.".
    for (const std::filesystem::path &part : path) {
        const std::string name = pathText(part);
        if (name.empty() || name == "." || name == ".." || part == path.root_name() ||
            part == path.root_directory())
            continue;
        if (name.back() == '.' || name.back() == ' ')
            return name;
    }
    return {};
}

std::string tooLargeFileError(unsigned long long size)
{
    return "the file is too large (" + std::to_string(size) +
           " bytes; files up to 1 GB are read, and no VB6 editor makes one near that)";
}

} // namespace tolvane
