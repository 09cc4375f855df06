// What tests need from the system that POSIX and Windows spell differently: the environment,
// a file's mode (on Windows only the read-only attribute), its identity and time.
#pragma once

#include "filehost/fileio.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace tolvane::test {

inline void setEnv(const char *name, const std::string &value)
{
#ifdef _WIN32
    ::_putenv_s(name, value.c_str());
#else
    ::setenv(name, value.c_str(), 1);
#endif
}

inline void unsetEnv(const char *name)
{
#ifdef _WIN32
    ::_putenv_s(name, "");
#else
    ::unsetenv(name);
#endif
}

inline int processId()
{
    return static_cast<int>(::getpid());
}

/// Sets the permission bits (on Windows: no write bit = the read-only attribute).
inline void setMode(const std::filesystem::path &path, unsigned mode)
{
    std::filesystem::permissions(path, static_cast<std::filesystem::perms>(mode),
                                 std::filesystem::perm_options::replace);
}

/// The permission bits as the system reports them (see setMode).
inline unsigned modeOf(const std::filesystem::path &path)
{
    return static_cast<unsigned>(std::filesystem::status(path).permissions()) & 07777;
}

/// The file as the core sees it (device and file number tell one file).
inline FileStat statOf(const std::filesystem::path &path)
{
    FileStat st{};
    statFile(path, st);
    return st;
}

/// Sets the file's modification time to now.
inline void touch(const std::filesystem::path &path)
{
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now());
}

} // namespace tolvane::test
