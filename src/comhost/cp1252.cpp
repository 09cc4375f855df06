/*
 * Converts between Windows-1252 bytes and UTF-16 one unit at a time. Bytes 0x80..0x9F go through
 * the 32-entry table and every other byte is its own code point; the reverse direction searches
 * the same table.
 */
#include "comhost/cp1252.h"

#include <array>

namespace tolvane::addin {

namespace {

// 0x80..0x9F of Windows-1252; the undefined bytes keep their own value.
constexpr std::array<wchar_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The byte of a UTF-16 code unit, or -1 when the code page has none.
int byteOf(wchar_t c)
{
    // ASCII and 0xA0..0xFF are the same number in both encodings.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<int>(c);
    // A linear search of 32 entries, which also finds the undefined bytes such as 0x81, since they
    // map to themselves.
    for (int i = 0; i < 32; ++i)
        if (kHigh[static_cast<std::size_t>(i)] == c)
            return 0x80 + i;
    return -1;
}

} // namespace

std::wstring cp1252ToWide(std::string_view bytes)
{
    std::wstring wide(bytes.size(), L'\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        auto b = static_cast<unsigned char>(bytes[i]);
        // For example 0x80 becomes U+20AC through kHigh[0], while 0x41 stays U+0041.
        wide[i] = (b >= 0x80 && b < 0xA0) ? kHigh[b - 0x80] : static_cast<wchar_t>(b);
    }
    return wide;
}

std::string wideToCp1252(std::wstring_view wide, std::vector<LostChar> *lossy)
{
    std::string bytes;
    bytes.reserve(wide.size());
    for (std::size_t i = 0; i < wide.size(); ++i) {
        int b = byteOf(wide[i]);
        if (b >= 0) {
            bytes.push_back(static_cast<char>(b));
            continue;
        }
        std::size_t n = 1;
        // A high surrogate followed by a low one is one character, so one "?" and one LostChar
        // cover both units; a lone surrogate counts as one.
        if (wide[i] >= 0xD800 && wide[i] < 0xDC00 && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
            wide[i + 1] < 0xE000)
            n = 2;
        // bytePos is the index the "?" is about to take.
        if (lossy)
            lossy->push_back({bytes.size(), std::wstring(wide.substr(i, n))});
        bytes.push_back('?');
        // Steps over the low surrogate of a pair.
        i += n - 1;
    }
    return bytes;
}

} // namespace tolvane::addin
