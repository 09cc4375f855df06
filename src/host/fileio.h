/// \file Reading a whole file with the stat it was read under.
#pragma once

#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace tolvane {

#ifdef _WIN32
/// What is known of a file on Windows, under the names of POSIX's struct stat: st_dev is the
/// volume serial number and st_ino the file index (together they tell one file under two
/// names, hard links included); the read-only attribute clears the write bits of st_mode.
struct FileStat {
    unsigned long long st_dev = 0;
    unsigned long long st_ino = 0;
    long long st_size = 0;
    unsigned st_mode = 0;
    unsigned st_uid = 0;
    unsigned st_gid = 0;
    struct {
        long long tv_sec = 0;
        long tv_nsec = 0;
    } st_mtim;
};
#else
using FileStat = struct stat;
#endif

/// Largest file read (bytes): the line tables address a file with 32-bit offsets.
inline constexpr unsigned long long kMaxFileSize = 0xFFFFFFF0ull;

/// Reads the whole regular file into bytes and its stat into st. Returns false with an error
/// text when the file cannot be opened, is not a regular file, is larger than kMaxFileSize, or a
/// read fails (a failed read never passes for a shorter file).
bool readWholeFile(const std::filesystem::path &path, std::string &bytes, FileStat &st,
                   std::string &error);

/// The file at path (links followed), as stat(2); false with errno set when it cannot be read.
bool statFile(const std::filesystem::path &path, FileStat &st);

} // namespace tolvane
