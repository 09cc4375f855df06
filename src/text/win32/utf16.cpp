// UTF-8 <-> UTF-16 through the system's own conversion.
#include "text/win32/utf16.h"

#include <windows.h>

namespace tolvane {

std::wstring utf8ToWide(std::string_view text)
{
    // The conversion calls refuse a zero length, so empty text returns at once.
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    // The first call, with no buffer, returns the length needed. The second fills a string of
    // exactly that size, and the explicit input length keeps any terminator out of the result.
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), n);
    return wide;
}

std::string wideToUtf8(std::wstring_view text)
{
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, bytes.data(), n, nullptr, nullptr);
    return bytes;
}

} // namespace tolvane
