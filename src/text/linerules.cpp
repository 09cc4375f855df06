/*
 * Implements the line rules on the raw bytes of a line. Trimming strips spaces only, and the head
 * is the upper-cased word before the first space. Label blanking and continuation are read from
 * those same forms.
 */
#include "text/linerules.h"

#include "text/codepage.h"

#include <algorithm>

namespace tolvane {

std::string_view trimmedLine(std::string_view text)
{
    text.remove_prefix(leadingSpaces(text));
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

std::string lineHead(std::string_view text)
{
    std::string head;
    trimmedLineHead(trimmedLine(text), head);
    return head;
}

void trimmedLineHead(std::string_view trimmed, std::string &head)
{
    // find returns npos when there is no space, so min makes the head the whole text.
    const std::size_t size = std::min(trimmed.find(' '), trimmed.size());
    head.resize(size);
    for (std::size_t k = 0; k < size; ++k)
        head[k] = upper1252(trimmed[k]);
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
    // Example: "  120 x" gives start 2 and end 5, and the three digits become spaces. Leading tabs
    // are not skipped, so a tab before the number leaves the line unchanged.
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
    // Trailing tabs are not skipped, but a tab before the "_" counts as its blank.
    return before == ' ' || before == '\t';
}

} // namespace tolvane
