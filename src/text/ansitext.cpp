#include "text/ansitext.h"

#include <algorithm>
#include <cstring>

namespace tolvane {

AnsiTextCheck checkAnsiText(std::string_view bytes)
{
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF"))
        return {AnsiTextFault::Utf16, 1};
    if (bytes.starts_with("\xEF\xBB\xBF"))
        return {AnsiTextFault::Utf8, 1};
    if (const void *nul = std::memchr(bytes.data(), 0, bytes.size())) {
        auto at = static_cast<std::ptrdiff_t>(static_cast<const char *>(nul) - bytes.data());
        return {AnsiTextFault::Nul,
                1 + static_cast<long>(std::count(bytes.begin(), bytes.begin() + at, '\n'))};
    }
    if (std::size_t at = lineWithBareCarriageReturn(bytes))
        return {AnsiTextFault::BareCarriageReturn, static_cast<long>(at)};
    return {};
}

std::size_t lineWithBareCarriageReturn(std::string_view bytes)
{
    std::size_t bare = 0, first = std::string_view::npos;
    for (std::size_t pos = bytes.find('\r'); pos != std::string_view::npos;
         pos = bytes.find('\r', pos + 1)) {
        if (pos + 1 == bytes.size() || bytes[pos + 1] == '\n' || bytes[pos + 1] == '\r')
            continue;
        if (bare++ == 0)
            first = pos;
    }
    if (bare == 0)
        return 0;
    const auto feeds = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
    if (bare <= feeds)
        return 0;
    return 1 + static_cast<std::size_t>(
                   std::count(bytes.begin(), bytes.begin() + static_cast<long>(first), '\n'));
}

} // namespace tolvane
