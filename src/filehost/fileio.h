/// \file Reading a whole file with the stat it was read under.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <vector>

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

/// A path as UTF-8 text, for messages and names. Paths are UTF-16 on Windows, where the
/// library's own narrow conversion is not UTF-8.
inline std::string pathText(const std::filesystem::path &path)
{
#ifdef _WIN32
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
#else
    return path.string();
#endif
}

/// pathText with forward slashes.
inline std::string genericPathText(const std::filesystem::path &path)
{
#ifdef _WIN32
    const std::u8string text = path.generic_u8string();
    return std::string(text.begin(), text.end());
#else
    return path.generic_string();
#endif
}

/// The path named by UTF-8 text (arguments, names converted from Windows-1252).
inline std::filesystem::path pathFromUtf8(std::string_view text)
{
#ifdef _WIN32
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
#else
    return std::filesystem::path(text);
#endif
}

/// Largest file read (bytes). The line tables address a file and the texts edited into it
/// with 32-bit offsets; no VB6 editor makes a source file of even a fraction of this.
inline constexpr unsigned long long kMaxFileSize = 1ull << 30;

/// The refusal of a file larger than kMaxFileSize.
std::string tooLargeFileError(unsigned long long size);

/// Reads the whole regular file into bytes and its stat into st. Returns false with an error
/// text when the file cannot be opened, is not a regular file, is larger than kMaxFileSize, or a
/// read fails (a failed read never passes for a shorter file).
bool readWholeFile(const std::filesystem::path &path, std::string &bytes, FileStat &st,
                   std::string &error);

/// The file at path (links followed), as stat(2); false with errno set when it cannot be read.
bool statFile(const std::filesystem::path &path, FileStat &st);

/// What a path names, links followed.
enum class PathKind {
    Missing,    ///< nothing there
    File,       ///< a regular file
    Folder,     ///< a folder
    Other,      ///< a device or a pipe
    BrokenLink, ///< a symbolic link that loops or whose target is missing
};

/// What is at path. On Windows paths longer than 260 characters are asked for in the \\?\ form,
/// which lifts the system's limit (std::filesystem asks without it).
PathKind pathKind(const std::filesystem::path &path);

/// The names in the folder dir ("." and ".." left out), in the order the file system gives them;
/// false with ec set when the folder cannot be read. Long paths as for pathKind.
bool folderNames(const std::filesystem::path &dir, std::vector<std::filesystem::path> &names,
                 std::error_code &ec);

/// The first name in path (a folder's or the file's own; "." and ".." aside) that ends in a dot
/// or a space, or empty when none does. Windows' file calls drop those endings ("modX.bas."
/// opens modX.bas), so that such a name reads one file and would save another, or none.
std::string nameEndingInDotOrSpace(const std::filesystem::path &path);

} // namespace tolvane
