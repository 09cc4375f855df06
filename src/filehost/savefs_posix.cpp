// The save's operating-system calls on Linux (and POSIX systems with the Linux extras syncfs,
// extended attributes and getrandom).
#include "filehost/savefs.h"

#include "filehost/fileio.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <pthread.h>
#include <set>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace tolvane {

bool PosixSaveFileSystem::readFile(const fs::path &path, std::string &bytes, FileStat &st,
                                   std::string &error)
{
    return readWholeFile(path, bytes, st, error);
}
int PosixSaveFileSystem::stat(const char *path, FileStat *st)
{
    return ::stat(path, st);
}
int PosixSaveFileSystem::lstat(const char *path, FileStat *st)
{
    return ::lstat(path, st);
}
int PosixSaveFileSystem::open(const char *path, int flags, mode_t mode)
{
    return ::open(path, flags, mode);
}
ssize_t PosixSaveFileSystem::write(int fd, const void *data, std::size_t size)
{
    return ::write(fd, data, size);
}
int PosixSaveFileSystem::fstat(int fd, FileStat *st)
{
    return ::fstat(fd, st);
}
int PosixSaveFileSystem::fchmod(int fd, mode_t mode)
{
    return ::fchmod(fd, mode);
}
int PosixSaveFileSystem::fchown(int fd, uid_t uid, gid_t gid)
{
    return ::fchown(fd, uid, gid);
}
int PosixSaveFileSystem::fsync(int fd)
{
    return ::fsync(fd);
}
int PosixSaveFileSystem::syncfs(int fd)
{
    return ::syncfs(fd);
}
int PosixSaveFileSystem::close(int fd)
{
    return ::close(fd);
}
int PosixSaveFileSystem::rename(const char *from, const char *to)
{
    return ::rename(from, to);
}
int PosixSaveFileSystem::unlink(const char *path)
{
    return ::unlink(path);
}
int PosixSaveFileSystem::link(const char *existing, const char *newPath)
{
    return ::link(existing, newPath);
}

namespace {

/// The names of a list of extended attributes as listxattr gives them ("a\0b\0").
std::vector<std::string> attributeNames(const std::string &list)
{
    std::vector<std::string> names;
    for (std::size_t pos = 0; pos < list.size();) {
        std::size_t end = list.find('\0', pos);
        if (end == std::string::npos)
            end = list.size();
        if (end > pos)
            names.emplace_back(list, pos, end - pos);
        pos = end + 1;
    }
    return names;
}

/// Calls get(buffer, size) until the buffer is large enough (the value may grow meanwhile).
template <class Get>
bool readSized(std::string &out, Get get)
{
    // Most files have a short list or none: one call then.
    char small[1024];
    ssize_t got = get(small, sizeof small);
    if (got >= 0) {
        out.assign(small, static_cast<std::size_t>(got));
        return true;
    }
    if (errno != ERANGE)
        return false;
    for (int attempt = 0; attempt < 8; ++attempt) {
        ssize_t size = get(nullptr, 0);
        if (size < 0)
            return false;
        out.assign(static_cast<std::size_t>(size), '\0');
        got = get(out.data(), out.size());
        if (got >= 0) {
            out.resize(static_cast<std::size_t>(got));
            return true;
        }
        if (errno != ERANGE)
            return false;
    }
    errno = ERANGE;
    return false;
}

bool noAttributes(int error)
{
    return error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS;
}

constexpr const char *kAccessAcl = "system.posix_acl_access";

/// The start time of a process (clock ticks after boot) from /proc, or "" when unknown.
std::string startTimeOf(const std::string &pid)
{
    std::ifstream in("/proc/" + pid + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    // pid (comm) state ppid ...: the name may hold spaces and ')', so count from the last ')'.
    std::size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return {};
    std::size_t pos = close + 1;
    // Field 22 (starttime) is the 20th after the name.
    for (int field = 0; field < 19 && pos != std::string::npos; ++field)
        pos = stat.find(' ', pos + 1);
    if (pos == std::string::npos)
        return {};
    std::size_t end = stat.find(' ', pos + 1);
    std::string value =
        stat.substr(pos + 1, end == std::string::npos ? std::string::npos : end - pos - 1);
    for (char c : value)
        if (c < '0' || c > '9')
            return {};
    return value;
}

const int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};

} // namespace

int PosixSaveFileSystem::copyAttributes(const char *from, int toFd, std::string &failed)
{
    std::string list;
    if (!readSized(list,
                   [&](char *buf, std::size_t size) { return ::listxattr(from, buf, size); })) {
        if (noAttributes(errno))
            return 0;
        failed = "(the list)";
        return -1;
    }
    std::vector<std::string> names = attributeNames(list);
    std::set<std::string> wanted(names.begin(), names.end());
    // A folder's default access control list is inherited by every file made in it; the file
    // replaced may not have had one.
    if (!wanted.count(kAccessAcl) && ::fremovexattr(toFd, kAccessAcl) != 0 && errno != ENODATA &&
        !noAttributes(errno)) {
        failed = kAccessAcl;
        return -1;
    }
    for (const std::string &name : names) {
        std::string value;
        if (!readSized(value, [&](char *buf, std::size_t size) {
                return ::getxattr(from, name.c_str(), buf, size);
            })) {
            if (errno == ENODATA) // removed meanwhile
                continue;
            failed = name;
            return -1;
        }
        if (::fsetxattr(toFd, name.c_str(), value.data(), value.size(), 0) != 0) {
            failed = name;
            return -1;
        }
    }
    return 0;
}

int PosixSaveFileSystem::lockFolder(const char *folder, int &handle)
{
    // The lock is on the folder itself: nothing is added to it, and the system drops the lock
    // of a process that dies.
    int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    handle = fd;
    return 0;
}

void PosixSaveFileSystem::unlockFolder(int handle)
{
    ::close(handle);
}

int PosixSaveFileSystem::listFolder(const char *folder, std::vector<std::string> &names)
{
    DIR *dir = ::opendir(folder);
    if (!dir)
        return -1;
    errno = 0;
    while (struct dirent *entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(std::move(name));
    }
    int error = errno;
    ::closedir(dir);
    errno = error;
    return error == 0 ? 0 : -1;
}

std::string PosixSaveFileSystem::processTag()
{
    std::string pid = std::to_string(::getpid());
    std::string start = startTimeOf("self");
    return start.empty() ? pid : pid + "-" + start;
}

bool PosixSaveFileSystem::processRunning(const std::string &tag)
{
    std::optional<ProcessTag> parts = parseProcessTag(tag, 9); // a pid_t fits
    if (!parts)
        return true; // not a tag of ours: keep what it names
    const std::string &pid = parts->pid, &start = parts->start;
    if (pid == std::to_string(::getpid()))
        return !start.empty() && start == startTimeOf("self");
    if (::kill(static_cast<pid_t>(std::stol(pid)), 0) != 0 && errno == ESRCH)
        return false;
    // The id may have been given to another process since.
    std::string now = start.empty() ? std::string() : startTimeOf(pid);
    return now.empty() || now == start;
}

std::uint64_t PosixSaveFileSystem::randomNumber()
{
    std::uint64_t value = 0;
    if (::getrandom(&value, sizeof value, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof value))
        return value;
    // No entropy yet (early boot): time and address still differ between runs.
    struct timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return (static_cast<std::uint64_t>(now.tv_nsec) << 20) ^
           static_cast<std::uint64_t>(now.tv_sec) ^ reinterpret_cast<std::uintptr_t>(&value) ^
           (static_cast<std::uint64_t>(::getpid()) << 40);
}

void PosixSaveFileSystem::randomNumbers(std::uint64_t *numbers, std::size_t count)
{
    // One call to the system for them all; what it does not give comes one at a time.
    auto *bytes = reinterpret_cast<unsigned char *>(numbers);
    const std::size_t size = count * sizeof *numbers;
    std::size_t got = 0;
    while (got < size) {
        ssize_t n = ::getrandom(bytes + got, size - got, GRND_NONBLOCK);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    for (std::size_t k = got / sizeof *numbers; k < count; ++k)
        numbers[k] = randomNumber();
}

bool PosixSaveFileSystem::startThread(std::thread &thread, std::function<void()> work)
{
    try {
        thread = std::thread(std::move(work));
        return true;
    } catch (...) { // std::system_error (EAGAIN under a process limit) or std::bad_alloc
        return false;
    }
}

unsigned long PosixSaveFileSystem::holdInterrupts()
{
    // Blocked, an interrupt stays pending until takeInterrupt collects it; threads started
    // afterwards inherit the mask.
    sigset_t set, old;
    sigemptyset(&set);
    for (int s : kInterrupts)
        sigaddset(&set, s);
    ::pthread_sigmask(SIG_BLOCK, &set, &old);
    unsigned long wasOpen = 0;
    for (std::size_t i = 0; i < std::size(kInterrupts); ++i)
        if (!sigismember(&old, kInterrupts[i]))
            wasOpen |= 1ul << i;
    return wasOpen;
}

int PosixSaveFileSystem::takeInterrupt()
{
    sigset_t pending;
    if (::sigpending(&pending) != 0)
        return 0;
    sigset_t set;
    sigemptyset(&set);
    for (int s : kInterrupts)
        if (sigismember(&pending, s))
            sigaddset(&set, s);
    if (sigisemptyset(&set))
        return 0;
    struct timespec none {};
    int s = ::sigtimedwait(&set, nullptr, &none);
    return s > 0 ? s : 0;
}

void PosixSaveFileSystem::releaseInterrupts(unsigned long held)
{
    sigset_t set;
    sigemptyset(&set);
    for (std::size_t i = 0; i < std::size(kInterrupts); ++i)
        if (held & (1ul << i))
            sigaddset(&set, kInterrupts[i]);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

PosixSaveFileSystem &PosixSaveFileSystem::instance()
{
    static PosixSaveFileSystem real; // stateless
    return real;
}

} // namespace tolvane
