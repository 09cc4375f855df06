/// \file Windows-1252 rules: letter case, word characters, and conversion to UTF-8 for display.
///
/// Code text is kept as the bytes of the file (VB6 writes the ANSI code page, Windows-1252
/// here); nothing is transcoded. These helpers apply the code page's rules to those bytes.
#pragma once

#include <string>
#include <string_view>

namespace tolvane {

/// Upper case of one Windows-1252 byte ("ç" -> "Ç", "ÿ" -> "Ÿ"); other bytes unchanged.
char upper1252(char c);

/// Upper case of a Windows-1252 text, byte by byte.
std::string upper1252(std::string_view text);

/// True for letters (ASCII or Windows-1252), ASCII digits and "_": the characters of a VB word.
bool isWordChar1252(char c);

/// Case-insensitive (Windows-1252) equality.
bool equalsNoCase1252(std::string_view a, std::string_view b);

/// Windows-1252 bytes to UTF-8, for output. The five undefined bytes (0x81, 0x8D, 0x8F, 0x90,
/// 0x9D) map to the C1 control code points of the same value, as Windows does.
std::string cp1252ToUtf8(std::string_view text);

/// UTF-8 to Windows-1252; characters outside the code page become "?".
std::string utf8ToCp1252(std::string_view text);

} // namespace tolvane
