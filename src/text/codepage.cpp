/*
 * Converts between Windows-1252 bytes and UTF-8, and upper-cases Windows-1252 text. ASCII passes
 * through unchanged and bytes 0xA0-0xFF share their code point, so only 0x80-0x9F go through
 * kHigh, whose index k holds the code point of byte 0x80 + k. utf8ToCp1252 turns anything it
 * cannot map into "?", while utf8ToCp1252Exact stops at the first malformed or unmapped character.
 */
#include "text/codepage.h"

#include <array>
#include <cstdint>

namespace tolvane {
namespace {

// Unicode code points of the bytes 0x80-0x9F in Windows-1252; undefined bytes map to
// themselves, as Windows' MultiByteToWideChar does.
constexpr std::array<std::uint16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Writes one to three UTF-8 bytes. Callers pass only bytes and kHigh entries, which fit in 16
// bits, so no four-byte form is needed. Example: 0xE9 is below 0x800, giving 0xC0 | 3 = 0xC3 and
// then 0x80 | 0x29 = 0xA9.
void appendUtf8(std::string &out, std::uint32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

} // namespace

std::string upper1252(std::string_view text)
{
    std::string result(text);
    for (char &c : result)
        c = upper1252(c);
    return result;
}

std::string cp1252ToUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (c < 0x80)
            out.push_back(ch);
        else if (c < 0xA0)
            appendUtf8(out, kHigh[c - 0x80]);
        else
            appendUtf8(out, c);
    }
    return out;
}

std::string utf8ToCp1252(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        std::uint32_t cp = 0;
        // Continuation bytes are masked but not checked here. A lead byte whose sequence would run
        // past the end falls to the last branch and consumes one byte.
        std::size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0 && i + 1 < text.size()) {
            cp = ((c & 0x1F) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3F);
            len = 2;
        } else if ((c & 0xF0) == 0xE0 && i + 2 < text.size()) {
            cp = ((c & 0x0F) << 12) | ((static_cast<unsigned char>(text[i + 1]) & 0x3F) << 6) |
                 (static_cast<unsigned char>(text[i + 2]) & 0x3F);
            len = 3;
        } else if ((c & 0xF8) == 0xF0 && i + 3 < text.size()) {
            cp = 0x110000; // outside the code page
            len = 4;
        } else {
            cp = 0x110000;
        }
        i += len;
        // Any other code point, including the 0x110000 marker, is looked up in kHigh and becomes
        // "?" when it is absent.
        if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
            out.push_back(static_cast<char>(cp));
            continue;
        }
        char mapped = '?';
        for (std::size_t k = 0; k < kHigh.size(); ++k)
            if (kHigh[k] == cp)
                mapped = static_cast<char>(0x80 + k);
        out.push_back(mapped);
    }
    return out;
}

Utf8ToCp1252Fault utf8ToCp1252Exact(std::string_view text, std::string &out)
{
    out.clear();
    out.reserve(text.size());
    auto cont = [&](std::size_t k) {
        return k < text.size() && (static_cast<unsigned char>(text[k]) & 0xC0) == 0x80;
    };
    for (std::size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        std::uint32_t cp = 0;
        std::size_t len = 0;
        // Leads 0xC0 and 0xC1 could only start overlong forms, so the two-byte range begins at
        // 0xC2. A missing or wrong continuation byte ends the run with codePoint 0.
        if (c >= 0xC2 && c <= 0xDF && cont(i + 1)) {
            cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu);
            len = 2;
        } else if ((c & 0xF0) == 0xE0 && cont(i + 1) && cont(i + 2)) {
            cp = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6) |
                 (static_cast<unsigned char>(text[i + 2]) & 0x3Fu);
            len = 3;
            if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))
                return {false, i, 0};
        } else if (c >= 0xF0 && c <= 0xF4 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
            cp = ((c & 0x07u) << 18) | ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 12) |
                 ((static_cast<unsigned char>(text[i + 2]) & 0x3Fu) << 6) |
                 (static_cast<unsigned char>(text[i + 3]) & 0x3Fu);
            // A value below 0x10000 is an overlong form and one above 0x10FFFF is past Unicode, so
            // both are invalid. Any other four-byte character is valid UTF-8 but never in the code
            // page.
            if (cp < 0x10000 || cp > 0x10FFFF)
                return {false, i, 0};
            return {false, i, cp}; // beyond the code page, valid or not
        } else {
            return {false, i, 0};
        }
        if (cp >= 0xA0 && cp <= 0xFF) {
            out.push_back(static_cast<char>(cp));
        } else {
            // A code point from 0x80 to 0x9F, or one above 0xFF, is accepted only when kHigh holds
            // it, which keeps the round trip with cp1252ToUtf8 exact.
            std::size_t k = 0;
            while (k < kHigh.size() && kHigh[k] != cp)
                ++k;
            if (k == kHigh.size())
                return {false, i, cp};
            out.push_back(static_cast<char>(0x80 + k));
        }
        i += len;
    }
    return {};
}

} // namespace tolvane
