/// \file The file-system calls a save makes, behind one interface so that tests can make any
/// one of them fail (or change a file at a chosen moment) and check that the originals survive.
///
/// Each call keeps the POSIX contract of the function it is named after: -1 (or a short count)
/// with errno set on failure. Implementations must be safe to call from several threads: the
/// renames of a save run in parallel.
#pragma once

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace tolvane {

class SaveFileSystem {
public:
    virtual ~SaveFileSystem() = default;

    /// Reads a whole regular file with the stat it was read under (see readWholeFile).
    virtual bool readFile(const std::filesystem::path &path, std::string &bytes, struct stat &st,
                          std::string &error) = 0;
    virtual int stat(const char *path, struct stat *st) = 0;
    virtual int open(const char *path, int flags, mode_t mode) = 0;
    virtual ssize_t write(int fd, const void *data, std::size_t size) = 0;
    virtual int fstat(int fd, struct stat *st) = 0;
    virtual int fchmod(int fd, mode_t mode) = 0;
    virtual int fchown(int fd, uid_t uid, gid_t gid) = 0;
    virtual int fsync(int fd) = 0;
    virtual int syncfs(int fd) = 0;
    virtual int close(int fd) = 0;
    virtual int rename(const char *from, const char *to) = 0;
    virtual int unlink(const char *path) = 0;
};

/// The real calls. Stateless: one shared instance serves every save.
class PosixSaveFileSystem : public SaveFileSystem {
public:
    bool readFile(const std::filesystem::path &path, std::string &bytes, struct stat &st,
                  std::string &error) override;
    int stat(const char *path, struct stat *st) override;
    int open(const char *path, int flags, mode_t mode) override;
    ssize_t write(int fd, const void *data, std::size_t size) override;
    int fstat(int fd, struct stat *st) override;
    int fchmod(int fd, mode_t mode) override;
    int fchown(int fd, uid_t uid, gid_t gid) override;
    int fsync(int fd) override;
    int syncfs(int fd) override;
    int close(int fd) override;
    int rename(const char *from, const char *to) override;
    int unlink(const char *path) override;

    static PosixSaveFileSystem &instance();
};

} // namespace tolvane
