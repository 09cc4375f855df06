/// \file Reading a whole file with the stat it was read under.
#pragma once

#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace tolvane {

/// Reads the whole regular file into bytes and its stat into st. Returns false with an error
/// text when the file cannot be opened, is not a regular file, or a read fails (a failed read
/// never passes for a shorter file).
bool readWholeFile(const std::filesystem::path &path, std::string &bytes, struct stat &st,
                   std::string &error);

} // namespace tolvane
