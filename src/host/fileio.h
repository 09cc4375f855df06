/// \file Reading a whole file with the stat it was read under.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace tolvane {

/// Largest file read (bytes). The line tables address a file and the texts edited into it
/// with 32-bit offsets; no VB6 editor makes a source file of even a fraction of this.
inline constexpr unsigned long long kMaxFileSize = 1ull << 30;

/// Reads the whole regular file into bytes and its stat into st. Returns false with an error
/// text when the file cannot be opened, is not a regular file, is larger than kMaxFileSize, or a
/// read fails (a failed read never passes for a shorter file).
bool readWholeFile(const std::filesystem::path &path, std::string &bytes, struct stat &st,
                   std::string &error);

/// When the file's lines end in a carriage return alone (old Mac text: more carriage returns
/// followed by text than line feeds), the line (1-based, counting line feeds) of the first
/// one; otherwise 0. A carriage return before a line feed or another carriage return is text
/// ending in CR, and a stray one inside a line of a CR LF file is kept as it is.
std::size_t lineWithBareCarriageReturn(std::string_view bytes);

} // namespace tolvane
