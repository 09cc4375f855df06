/// \file The file-system calls a save makes, behind one interface so that tests can make any
/// one of them fail (or change a file at a chosen moment) and check that the originals survive.
///
/// Each call keeps the POSIX contract of the function it is named after: -1 (or a short count)
/// with errno set on failure. Implementations must be safe to call from several threads: the
/// renames of a save run in parallel. On Windows the same contract is kept over Win32 calls
/// (see win32/savefs_win32.cpp): descriptors stand for handles, rename replaces atomically.
#pragma once

#include "host/fileio.h"

#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

#ifdef _WIN32
// Flags the POSIX calls have and the Windows C runtime lacks; the Windows calls read them.
#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif
#ifndef O_DIRECTORY
#define O_DIRECTORY 0x01000000
#endif
#endif

namespace tolvane {

#ifdef _WIN32
using uid_t = unsigned;
using gid_t = unsigned;
#endif

class SaveFileSystem {
public:
    virtual ~SaveFileSystem() = default;

    /// Reads a whole regular file with the stat it was read under (see readWholeFile).
    virtual bool readFile(const std::filesystem::path &path, std::string &bytes, FileStat &st,
                          std::string &error) = 0;
    virtual int stat(const std::filesystem::path &path, FileStat *st) = 0;
    virtual int open(const std::filesystem::path &path, int flags, mode_t mode) = 0;
    virtual ssize_t write(int fd, const void *data, std::size_t size) = 0;
    virtual int fstat(int fd, FileStat *st) = 0;
    virtual int fchmod(int fd, mode_t mode) = 0;
    virtual int fchown(int fd, uid_t uid, gid_t gid) = 0;
    virtual int fsync(int fd) = 0;
    virtual int syncfs(int fd) = 0;
    virtual int close(int fd) = 0;
    virtual int rename(const std::filesystem::path &from, const std::filesystem::path &to) = 0;
    virtual int unlink(const std::filesystem::path &path) = 0;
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
    int stat(const std::filesystem::path &path, FileStat *st) override;
    int open(const std::filesystem::path &path, int flags, mode_t mode) override;
    ssize_t write(int fd, const void *data, std::size_t size) override;
    int fstat(int fd, FileStat *st) override;
    int fchmod(int fd, mode_t mode) override;
    int fchown(int fd, uid_t uid, gid_t gid) override;
    int fsync(int fd) override;
    int syncfs(int fd) override;
    int close(int fd) override;
    int rename(const std::filesystem::path &from, const std::filesystem::path &to) override;
    int unlink(const std::filesystem::path &path) override;

#ifdef _WIN32
    static WindowsSaveFileSystem &instance();
#else
    static PosixSaveFileSystem &instance();
#endif
};

/// The file system's real calls on this platform.
#ifdef _WIN32
using NativeSaveFileSystem = WindowsSaveFileSystem;
#else
using NativeSaveFileSystem = PosixSaveFileSystem;
#endif

} // namespace tolvane
