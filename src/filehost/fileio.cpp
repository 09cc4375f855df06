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
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = "not a regular file (a folder, device or pipe)";
        return false;
    }
    if (static_cast<unsigned long long>(st.st_size) > kMaxFileSize) {
        ::close(fd);
        error = "the file is too large (" + std::to_string(st.st_size) +
                " bytes; files up to 1 GB are read, and no VB6 editor makes one near that)";
        return false;
    }
    bytes.assign(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = std::string("cannot read: ") + std::strerror(errno);
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    bytes.resize(got);
    return true;
}
#endif

std::size_t lineWithBareCarriageReturn(std::string_view bytes)
{
    std::size_t bare = 0, first = std::string_view::npos;
    for (std::size_t pos = bytes.find('\r'); pos != std::string_view::npos; pos = bytes.find('\r', pos + 1)) {
        if (pos + 1 == bytes.size() || bytes[pos + 1] == '\n' || bytes[pos + 1] == '\r')
            continue;
        if (bare++ == 0)
            first = pos;
    }
    if (bare == 0)
        return 0;
    const auto feeds = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
    if (bare <= feeds)
        return 0;
    return 1 + static_cast<std::size_t>(std::count(bytes.begin(), bytes.begin() + static_cast<long>(first), '\n'));
}

} // namespace tolvane
