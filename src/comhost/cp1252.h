/// \file Windows-1252 bytes (what the tools work on) and the UTF-16 of the IDE's BSTRs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tolvane::addin {

/// The UTF-16 character of each Windows-1252 byte. The five bytes the code page leaves
/// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the control characters of the same value,
/// as Windows converts them, so every byte survives a round trip.
std::wstring cp1252ToWide(std::string_view bytes);

/// UTF-16 to Windows-1252. A character outside the code page becomes "?"; `lossy`, when given,
/// receives for each such "?" its byte position and the UTF-16 it stood for (a surrogate pair
/// is one character).
struct LostChar {
    std::size_t bytePos;
    std::wstring wide;
};
std::string wideToCp1252(std::wstring_view wide, std::vector<LostChar> *lossy = nullptr);

} // namespace tolvane::addin
