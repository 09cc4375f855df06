/// \file The operating-system calls a save makes, behind one interface so that tests can make
/// any one of them fail (or change a file at a chosen moment) and check that the originals
/// survive, and so that another system can provide its own.
///
/// Each file call keeps the POSIX contract of the function it is named after: -1 (or a short
/// count) with errno set on failure. Implementations must be safe to call from several threads:
/// the renames of a save run in parallel. Paths are UTF-8 text; on Windows the same contract is
/// kept over Win32 calls (see win32/savefs_win32.cpp): descriptors stand for handles, rename
/// replaces atomically, interrupts are the console's Ctrl-C, Ctrl-Break and close events.
#pragma once

#include "filehost/fileio.h"

#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <thread>
#include <vector>

#ifdef _WIN32
// Flags of the POSIX calls that the Windows C runtime lacks; the Windows calls read them.
#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif
#ifndef O_NOFOLLOW
#define O_NOFOLLOW 0
#endif
#ifndef O_DIRECTORY
#define O_DIRECTORY 0x01000000
#endif
#ifndef S_IFLNK
#define S_IFLNK 0xA000
#define S_ISLNK(m) (((m)&S_IFMT) == S_IFLNK)
#endif
#ifndef EWOULDBLOCK
#define EWOULDBLOCK EAGAIN
#endif
#endif

namespace tolvane {

#ifdef _WIN32
using uid_t = unsigned;
using gid_t = unsigned;
#endif

/// A process tag as processTag() makes it, "PID" or "PID-START", taken apart.
struct ProcessTag {
    std::string pid;   ///< decimal digits
    std::string start; ///< the process's start time as the system tells it; may be empty
};

/// The parts of a tag, or nothing when it is not one of ours (the process id is not 1 to
/// maxDigits decimal digits): the files such a tag names are kept.
inline std::optional<ProcessTag> parseProcessTag(const std::string &tag, std::size_t maxDigits)
{
    std::size_t dash = tag.find('-');
    ProcessTag parts{tag.substr(0, dash),
                     dash == std::string::npos ? std::string() : tag.substr(dash + 1)};
    if (parts.pid.empty() || parts.pid.size() > maxDigits ||
        parts.pid.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return parts;
}

class SaveFileSystem {
public:
    virtual ~SaveFileSystem() = default;

    // --- files ---------------------------------------------------------------------------------
    /// Reads a whole regular file with the stat it was read under (see readWholeFile).
    virtual bool readFile(const std::filesystem::path &path, std::string &bytes, FileStat &st,
                          std::string &error) = 0;
    virtual int stat(const char *path, FileStat *st) = 0;
    /// As stat, but a symbolic link is described itself.
    virtual int lstat(const char *path, FileStat *st) = 0;
    virtual int open(const char *path, int flags, mode_t mode) = 0;
    virtual ssize_t write(int fd, const void *data, std::size_t size) = 0;
    virtual int fstat(int fd, FileStat *st) = 0;
    virtual int fchmod(int fd, mode_t mode) = 0;
    virtual int fchown(int fd, uid_t uid, gid_t gid) = 0;
    virtual int fsync(int fd) = 0;
    virtual int syncfs(int fd) = 0;
    virtual int close(int fd) = 0;
    /// Replaces `to` with `from` in one step: at every moment `to` names either file.
    virtual int rename(const char *from, const char *to) = 0;
    virtual int unlink(const char *path) = 0;
    /// A second name for an existing file (a hard link); the save keeps each original under
    /// such a name until the whole save has succeeded. Fails with EPERM, EOPNOTSUPP or EMLINK
    /// where the file system has no hard links (the save then keeps a copy instead), EEXIST
    /// when newPath exists.
    virtual int link(const char *existing, const char *newPath) = 0;
    /// Gives the open file toFd the extended attributes of the file at `from`, its access
    /// control list included, and takes from it an access control list that `from` lacks (one
    /// inherited from the folder). Nothing to copy is success. On failure: -1, errno, and
    /// `failed` names the attribute.
    virtual int copyAttributes(const char *from, int toFd, std::string &failed) = 0;

    // --- folders -------------------------------------------------------------------------------
    /// Takes, without waiting, the lock that keeps two runs of Tolvane from saving into one
    /// folder at once; held until unlockFolder or the end of the process (also when it is
    /// killed). Returns 0 with a handle, or -1 with errno EWOULDBLOCK when another process holds
    /// it (another errno: the folder cannot be locked at all). Taking it twice in one process
    /// conflicts as with two processes.
    virtual int lockFolder(const char *folder, int &handle) = 0;
    virtual void unlockFolder(int handle) = 0;
    /// The names in a folder ("." and ".." left out).
    virtual int listFolder(const char *folder, std::vector<std::string> &names) = 0;

    // --- this process --------------------------------------------------------------------------
    /// A text that tells this process from every other process, running or gone, on the
    /// machine (a process id alone does not: in a container every run is process 1). Letters,
    /// digits and '-' only.
    virtual std::string processTag() = 0;
    /// False when the process processTag() gave `tag` to is no longer running; true while it
    /// may be.
    virtual bool processRunning(const std::string &tag) = 0;
    /// A random number for temporary names that other runs do not pick.
    virtual std::uint64_t randomNumber() = 0;
    /// count such numbers at once: a save names two files for each file it writes.
    virtual void randomNumbers(std::uint64_t *numbers, std::size_t count)
    {
        for (std::size_t k = 0; k < count; ++k)
            numbers[k] = randomNumber();
    }
    /// Starts work on a new thread; false when no thread can be started (process or memory
    /// limits), in which case work does not run.
    virtual bool startThread(std::thread &thread, std::function<void()> work) = 0;

    // --- interrupts ----------------------------------------------------------------------------
    /// From now on an interrupt (Ctrl-C, a request to terminate, the terminal closing) does not
    /// end the process but is kept for takeInterrupt. Returns what releaseInterrupts needs.
    virtual unsigned long holdInterrupts() = 0;
    /// The interrupt received since holdInterrupts and not taken yet (its signal number, as
    /// SIGINT, SIGTERM, SIGHUP), or 0; safe from any thread.
    virtual int takeInterrupt() = 0;
    /// Interrupts act as before holdInterrupts again; one still kept acts now.
    virtual void releaseInterrupts(unsigned long held) = 0;
};

/// The real calls. Stateless: one shared instance serves every save.
#ifdef _WIN32
class WindowsSaveFileSystem : public SaveFileSystem {
#else
class PosixSaveFileSystem : public SaveFileSystem {
#endif
public:
    bool readFile(const std::filesystem::path &path, std::string &bytes, FileStat &st,
                  std::string &error) override;
    int stat(const char *path, FileStat *st) override;
    int lstat(const char *path, FileStat *st) override;
    int open(const char *path, int flags, mode_t mode) override;
    ssize_t write(int fd, const void *data, std::size_t size) override;
    int fstat(int fd, FileStat *st) override;
    int fchmod(int fd, mode_t mode) override;
    int fchown(int fd, uid_t uid, gid_t gid) override;
    int fsync(int fd) override;
    int syncfs(int fd) override;
    int close(int fd) override;
    int rename(const char *from, const char *to) override;
    int unlink(const char *path) override;
    int link(const char *existing, const char *newPath) override;
    int copyAttributes(const char *from, int toFd, std::string &failed) override;
    int lockFolder(const char *folder, int &handle) override;
    void unlockFolder(int handle) override;
    int listFolder(const char *folder, std::vector<std::string> &names) override;
    std::string processTag() override;
    bool processRunning(const std::string &tag) override;
    std::uint64_t randomNumber() override;
#ifndef _WIN32
    void randomNumbers(std::uint64_t *numbers, std::size_t count) override;
#endif
    bool startThread(std::thread &thread, std::function<void()> work) override;
    unsigned long holdInterrupts() override;
    int takeInterrupt() override;
    void releaseInterrupts(unsigned long held) override;

#ifdef _WIN32
    static WindowsSaveFileSystem &instance();
#else
    static PosixSaveFileSystem &instance();
#endif
};

/// The system's real calls on this platform.
#ifdef _WIN32
using NativeSaveFileSystem = WindowsSaveFileSystem;
#else
using NativeSaveFileSystem = PosixSaveFileSystem;
#endif

} // namespace tolvane
