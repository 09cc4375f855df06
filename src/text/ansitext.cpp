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

namespace {

/// True when the text holds no more carriage returns than line feeds: then no more of its
/// carriage returns can be bare than it has line feeds. Counted in blocks of 240 bytes with
/// one-byte counters, which the compiler turns into vector compares.
bool fewerReturnsThanFeeds(std::string_view bytes)
{
    std::size_t returns = 0, feeds = 0;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    std::size_t n = bytes.size();
    constexpr std::size_t kBlock = 240; // at most 255 of either in a block
    for (; n >= kBlock; p += kBlock, n -= kBlock) {
        unsigned char r = 0, f = 0;
        for (std::size_t k = 0; k < kBlock; ++k) {
            r += p[k] == '\r';
            f += p[k] == '\n';
        }
        returns += r;
        feeds += f;
    }
    for (; n > 0; ++p, --n) {
        returns += *p == '\r';
        feeds += *p == '\n';
    }
    return returns <= feeds;
}

} // namespace

std::size_t lineWithBareCarriageReturn(std::string_view bytes)
{
    if (fewerReturnsThanFeeds(bytes))
        return 0;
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
