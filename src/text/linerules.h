/// \file The shared line rules of the tools: trimmed line, line head, numeric head, label blanking
/// and continued line.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace tolvane {

/// True for the blanks VB allows between words: space and tab.
inline bool isBlankChar(char c)
{
    return c == ' ' || c == '\t';
}

inline bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

/// How many spaces (code 32 only) start the text. Indentation is read eight bytes at a time:
/// the tools read it several times a line.
inline std::size_t leadingSpaces(std::string_view text)
{
    constexpr std::uint64_t kSpaces = 0x2020202020202020ULL;
    std::size_t i = 0;
    for (std::uint64_t chunk; text.size() - i >= 8; i += 8) {
        std::memcpy(&chunk, text.data() + i, 8);
        if (chunk != kSpaces)
            break;
    }
    while (i < text.size() && text[i] == ' ')
        ++i;
    return i;
}

/// The text without its leading spaces and tabs.
inline std::string_view skipBlanks(std::string_view text)
{
    std::size_t i = leadingSpaces(text);
    while (i < text.size() && isBlankChar(text[i]))
        ++i;
    return text.substr(i);
}

/// The text without leading and trailing space characters (code 32 only; tabs stay).
std::string_view trimmedLine(std::string_view text);

/// The trimmed text up to its first space (the whole trimmed text when it has none),
/// upper-cased by the Windows-1252 rules. Empty for an empty or blank line.
std::string lineHead(std::string_view text);
/// lineHead() of a text already trimmed, written into `head` (its buffer reused).
void trimmedLineHead(std::string_view trimmed, std::string &head);

/// True when head is an unsigned decimal integer of ASCII digits, the only form of a VB line
/// number. Looser tests would take numeric literals at the start of continuation lines
/// ("0, FLAGS)", "&HFFFF&") for line numbers.
bool isNumericHead(std::string_view head);

/// Removes a leading line number: the digits of the number that starts the line (after any
/// leading blanks) are replaced by as many spaces, so the rest of the line keeps its columns.
/// A line that does not start with a numeric head comes back unchanged.
std::string blankLabel(std::string_view raw);
/// blankLabel into `out` (reused from line to line), only for a line that starts with a line
/// number: true then, false (out untouched) for any other line.
bool blankLabel(std::string_view raw, std::string &out);

/// True when the line continues on the next one: its trimmed text is "_" alone or ends with a
/// blank followed by "_". A name that ends in "_" ("New cMngAvisos_") does not continue the line.
bool isContinuedLine(std::string_view text);

} // namespace tolvane
