/*
 * Edits a semicolon-separated folder list. entries splits the list on ';' and keeps empty pieces,
 * and trimmedEntry with sameFolder compares one entry with the folder. The comparison ignores
 * blanks, quotes, trailing separators, ASCII case and slash versus backslash. pathEntryNames adds
 * a second comparison after the caller's expander for entries that contain '%'. pathListWith
 * appends the folder only when no entry matches it, and pathListWithout rebuilds the list from the
 * entries that do not match. Both return nullopt when nothing would change, and both copy kept
 * entries unaltered.
 */
#include "connect/pathlist.h"

#include <vector>

namespace tolvane {

namespace {

std::string_view trimmedEntry(std::string_view entry)
{
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!entry.empty() && blank(entry.front()))
        entry.remove_prefix(1);
    while (!entry.empty() && blank(entry.back()))
        entry.remove_suffix(1);
    if (entry.size() >= 2 && entry.front() == '"' && entry.back() == '"')
        entry = entry.substr(1, entry.size() - 2);
    // "C:\" keeps its backslash: it is the root, not a folder with a trailing separator.
    while (entry.size() > 1 && (entry.back() == '\\' || entry.back() == '/') &&
           !(entry.size() == 3 && entry[1] == ':'))
        entry.remove_suffix(1);
    return entry;
}

char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::vector<std::string_view> entries(std::string_view list)
{
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t end = list.find(';', start);
        // With no further ';', substr(start, npos) takes the rest. So "A;;B" gives "A", "", "B",
        // "A;" gives "A", "", and "" gives one empty piece.
        parts.push_back(list.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

} // namespace

namespace {

bool sameFolder(std::string_view entry, std::string_view folder)
{
    entry = trimmedEntry(entry);
    folder = trimmedEntry(folder);
    // An empty entry never matches, so empty pieces are never removed and an empty folder matches
    // nothing. Sizes are compared after trimming, so "C:\A\" and "c:/a" both have four characters.
    if (entry.empty() || entry.size() != folder.size())
        return false;
    for (std::size_t i = 0; i < entry.size(); ++i) {
        char a = lowerAscii(entry[i]), b = lowerAscii(folder[i]);
        // Both sides turn '/' into '\', so C:/Tools matches C:\TOOLS.
        if (a == '/')
            a = '\\';
        if (b == '/')
            b = '\\';
        if (a != b)
            return false;
    }
    return true;
}

} // namespace

bool pathEntryNames(std::string_view entry, std::string_view folder,
                    const PathEntryExpander &expand)
{
    if (sameFolder(entry, folder))
        return true;
    // The expander runs only when the plain comparison failed and the entry contains '%'. An empty
    // std::function yields false here.
    return expand && entry.find('%') != std::string_view::npos && sameFolder(expand(entry), folder);
}

std::optional<std::string> pathListWith(std::string_view list, std::string_view folder,
                                        const PathEntryExpander &expand)
{
    for (std::string_view entry : entries(list))
        if (pathEntryNames(entry, folder, expand))
            return std::nullopt;
    std::string out(list);
    // "C:\A" becomes "C:\A;C:\B", "C:\A;" also becomes "C:\A;C:\B", and "" becomes "C:\B". The
    // folder is appended exactly as passed, untrimmed.
    if (!out.empty() && out.back() != ';')
        out += ';';
    out += folder;
    return out;
}

std::optional<std::string> pathListWithout(std::string_view list, std::string_view folder,
                                           const PathEntryExpander &expand)
{
    const std::vector<std::string_view> parts = entries(list);
    std::string out;
    bool removed = false, first = true;
    for (std::string_view entry : parts) {
        if (pathEntryNames(entry, folder, expand)) {
            removed = true;
            continue;
        }
        // A separator goes before every kept entry but the first. Removing A from "X;A;Y" gives
        // "X;Y", and from "A;;X" gives ";X", because the empty piece is kept.
        if (!first)
            out += ';';
        out += entry;
        first = false;
    }
    // An emptied list ("A" minus A) returns "", which the caller can tell apart from nullopt,
    // meaning nothing matched.
    if (!removed)
        return std::nullopt;
    return out;
}

} // namespace tolvane
