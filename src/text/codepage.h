/// \file Windows-1252 rules: letter case, word characters, and conversion to UTF-8 for display.
///
/// Code text is kept as the bytes of the file (VB6 writes the ANSI code page, Windows-1252
/// here); nothing is transcoded. These helpers apply the code page's rules to those bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tolvane {

namespace detail {

constexpr std::array<unsigned char, 256> makeUpper1252()
{
    std::array<unsigned char, 256> table{};
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<unsigned char>(i);
    for (int c = 'a'; c <= 'z'; ++c)
        table[c] = static_cast<unsigned char>(c - 32);
    table[0x9A] = 0x8A; // š Š
    table[0x9C] = 0x8C; // œ Œ
    table[0x9E] = 0x8E; // ž Ž
    table[0xFF] = 0x9F; // ÿ Ÿ
    for (int c = 0xE0; c <= 0xFE; ++c)
        if (c != 0xF7) // ÷ has no upper case
            table[c] = static_cast<unsigned char>(c - 32);
    return table;
}

constexpr std::array<bool, 256> makeWordChars1252()
{
    std::array<bool, 256> table{};
    for (int c = '0'; c <= '9'; ++c)
        table[c] = true;
    for (int c = 'A'; c <= 'Z'; ++c)
        table[c] = table[c + 32] = true;
    table['_'] = true;
    for (int c : {0x83, 0x8A, 0x8C, 0x8E, 0x9A, 0x9C, 0x9E, 0x9F, 0xAA, 0xB5, 0xBA})
        table[c] = true;
    for (int c = 0xC0; c <= 0xFF; ++c)
        if (c != 0xD7 && c != 0xF7) // × and ÷ are not letters
            table[c] = true;
    return table;
}

inline constexpr std::array<unsigned char, 256> kUpper1252 = makeUpper1252();
inline constexpr std::array<bool, 256> kWordChars1252 = makeWordChars1252();

} // namespace detail

/// Upper case of one Windows-1252 byte ("ç" -> "Ç", "ÿ" -> "Ÿ"); other bytes unchanged.
inline char upper1252(char c)
{
    return static_cast<char>(detail::kUpper1252[static_cast<unsigned char>(c)]);
}

/// Upper case of a Windows-1252 text, byte by byte.
std::string upper1252(std::string_view text);

/// True for letters (ASCII or Windows-1252), ASCII digits and "_": the characters of a VB word.
inline bool isWordChar1252(char c)
{
    return detail::kWordChars1252[static_cast<unsigned char>(c)];
}

/// True when the text is not empty and made of word characters only (see isWordChar1252).
inline bool isWord1252(std::string_view text)
{
    for (char c : text)
        if (!isWordChar1252(c))
            return false;
    return !text.empty();
}

/// Case-insensitive (Windows-1252) equality.
inline bool equalsNoCase1252(std::string_view a, std::string_view b)
{
    // Inline: the line rules compare most words with a keyword of another length.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper1252(a[i]) != upper1252(b[i]))
            return false;
    return true;
}

/// True when s starts with prefix, ignoring letter case (Windows-1252).
inline bool startsWithNoCase1252(std::string_view s, std::string_view prefix)
{
    return s.size() >= prefix.size() && equalsNoCase1252(s.substr(0, prefix.size()), prefix);
}

/// Windows-1252 bytes to UTF-8, for output. The five undefined bytes (0x81, 0x8D, 0x8F, 0x90,
/// 0x9D) map to the C1 control code points of the same value, as Windows does.
std::string cp1252ToUtf8(std::string_view text);

/// UTF-8 to Windows-1252; characters outside the code page become "?".
std::string utf8ToCp1252(std::string_view text);

/// Where strict UTF-8 decoding stopped.
struct Utf8ToCp1252Fault {
    bool ok = true;
    std::size_t at = 0;          ///< byte offset in the UTF-8 text of the character refused
    std::uint32_t codePoint = 0; ///< the character, or 0 when the bytes are no valid UTF-8
};

/// UTF-8 to Windows-1252 without loss: every character must be one of the code page's (the
/// five undefined bytes count as the C1 code points of the same value, so that
/// cp1252ToUtf8 gives the same bytes back). Overlong forms, surrogates and cut sequences are
/// no valid UTF-8. On a fault, `out` holds the text converted up to it.
Utf8ToCp1252Fault utf8ToCp1252Exact(std::string_view text, std::string &out);

} // namespace tolvane
