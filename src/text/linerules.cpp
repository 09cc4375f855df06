#include "text/linerules.h"

#include "text/codepage.h"

#include <cstdint>
#include <cstring>

namespace tolvane {

std::string_view trimmedLine(std::string_view text)
{
    // Indentation is skipped eight spaces at a time: every tool trims every line.
    constexpr std::uint64_t kSpaces = 0x2020202020202020ULL;
    const char *first = text.data();
    const char *last = first + text.size();
    for (std::uint64_t chunk; last - first >= 8; first += 8) {
        std::memcpy(&chunk, first, 8);
        if (chunk != kSpaces)
            break;
    }
    while (first < last && *first == ' ')
        ++first;
    while (last > first && last[-1] == ' ')
        --last;
    return std::string_view(first, static_cast<std::size_t>(last - first));
}

std::string lineHead(std::string_view text)
{
    std::string_view trimmed = trimmedLine(text);
    return upper1252(trimmed.substr(0, trimmed.find(' ')));
}

bool isNumericHead(std::string_view head)
{
    if (head.empty())
        return false;
    for (char c : head)
        if (c < '0' || c > '9')
            return false;
    return true;
}

std::string blankLabel(std::string_view raw)
{
    std::string result;
    if (!blankLabel(raw, result))
        result = raw;
    return result;
}

bool blankLabel(std::string_view raw, std::string &out)
{
    std::size_t start = raw.find_first_not_of(' ');
    if (start == std::string_view::npos)
        return false;
    std::size_t end = raw.find(' ', start);
    if (end == std::string_view::npos)
        end = raw.size();
    if (!isNumericHead(raw.substr(start, end - start)))
        return false;
    out.assign(raw);
    out.replace(start, end - start, end - start, ' ');
    return true;
}

bool isContinuedLine(std::string_view text)
{
    // Only the end of the trimmed line matters: a "_" after a blank, or alone on the line.
    std::size_t last = text.size();
    while (last > 0 && text[last - 1] == ' ')
        --last;
    if (last == 0 || text[last - 1] != '_')
        return false;
    if (last == 1)
        return true;
    const char before = text[last - 2];
    return before == ' ' || before == '\t';
}

} // namespace tolvane
