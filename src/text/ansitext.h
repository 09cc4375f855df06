/// \file Whether bytes are text as VB6 reads its files: Windows-1252, lines ending in CR LF.
#pragma once

#include <cstddef>
#include <string_view>

namespace tolvane {

/// Why bytes are no Windows-1252 text; the first one found, in this order.
enum class AnsiTextFault {
    None,
    Utf16,              ///< a UTF-16 byte order mark
    Utf8,               ///< a UTF-8 byte order mark: VB6 would read it as three characters
    Nul,                ///< NUL bytes: binary or UTF-16 without a mark
    BareCarriageReturn, ///< old Mac text, lines ending in a carriage return alone
};

struct AnsiTextCheck {
    AnsiTextFault fault = AnsiTextFault::None;
    long line = 0; ///< 1-based line (counting line feeds) where the fault is
};

/// The encoding refusal shared by every file Tolvane reads: source files, projects, groups.
AnsiTextCheck checkAnsiText(std::string_view bytes);

/// When the file's lines end in a carriage return alone (old Mac text: more carriage returns
/// followed by text than line feeds), the line (1-based, counting line feeds) of the first
/// one; otherwise 0. A carriage return before a line feed or another carriage return is text
/// ending in CR, and a stray one inside a line of a CR LF file is kept as it is.
std::size_t lineWithBareCarriageReturn(std::string_view bytes);

} // namespace tolvane
