/// \file Reading a whole file with the stat it was read under.
#pragma once

#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace tolvane {

/// Largest file read (bytes): the line tables address a file with 32-bit offsets.
inline constexpr unsigned long long kMaxFileSize = 0xFFFFFFF0ull;

/// Reads the whole regular file into bytes and its stat into st. Returns false with an error
/// text when the file cannot be opened, is not a regular file, is larger than kMaxFileSize, or a
/// read fails (a failed read never passes for a shorter file).
bool readWholeFile(const std::filesystem::path &path, std::string &bytes, struct stat &st,
                   std::string &error);

} // namespace tolvane
