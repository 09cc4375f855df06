#include "analysis/declline.h"

#include "text/codepage.h"
#include "text/linerules.h"

#include <array>

namespace tolvane {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

/// The keywords that may open a declaration statement whose declarators follow.
bool isDeclarationKeyword(std::string_view upperWord)
{
    static constexpr std::array<std::string_view, 7> kKeywords = {
        "PUBLIC", "PRIVATE", "GLOBAL", "DIM", "STATIC", "CONST", "WITHEVENTS"};
    for (std::string_view k : kKeywords)
        if (upperWord == k)
            return true;
    return false;
}

/// The name a declarator declares: its leading word (or [bracketed] name), upper-cased,
/// without a type-declaration character. Empty when it does not start with a name.
std::string declaredName(std::string_view text)
{
    if (!text.empty() && text.front() == '[') {
        std::size_t close = text.find(']');
        if (close == std::string_view::npos || close == 1)
            return {};
        return upper1252(text.substr(1, close - 1));
    }
    std::size_t n = 0;
    while (n < text.size() && isWordChar1252(text[n]))
        ++n;
    if (n == 0 || (text[0] >= '0' && text[0] <= '9'))
        return {};
    return upper1252(text.substr(0, n));
}

} // namespace

std::size_t commentStart(std::string_view text)
{
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '"')
            inString = !inString; // a doubled quote toggles twice and stays inside
        else if (c == '\'' && !inString)
            return i;
    }
    return std::string_view::npos;
}

namespace {

/// The declaration keywords that start the line ("Private Const"): words separated by blanks,
/// while they are declaration keywords. Returns where the declarators start and how many
/// keywords there were; isConst tells whether "Const" was one of them.
std::size_t readKeywords(const std::string &line, int &keywords, bool &isConst)
{
    std::size_t pos = 0;
    for (;;) {
        while (pos < line.size() && isBlank(line[pos]))
            ++pos;
        std::size_t wordEnd = pos;
        while (wordEnd < line.size() && isWordChar1252(line[wordEnd]))
            ++wordEnd;
        if (wordEnd == pos || (wordEnd < line.size() && !isBlank(line[wordEnd])))
            return pos;
        std::string word = upper1252(std::string_view(line).substr(pos, wordEnd - pos));
        if (!isDeclarationKeyword(word))
            return pos;
        if (word == "CONST")
            isConst = true;
        ++keywords;
        pos = wordEnd;
    }
}

/// The declarators from `pos` on, split at commas outside parentheses, string literals and date
/// literals (#1/1/2000 10:00:00#; a "#" right after a name is the Double type character), up to
/// a comment or a ":" that starts another statement.
void readDeclarators(const std::string &line, std::size_t pos, DeclarationLine &result)
{
    bool inString = false;
    bool inDate = false;
    int depth = 0;
    std::size_t start = pos;
    std::size_t stop = line.size();
    auto addDeclarator = [&](std::size_t from, std::size_t to) {
        while (from < to && isBlank(line[from]))
            ++from;
        while (to > from && isBlank(line[to - 1]))
            --to;
        Declarator d;
        d.begin = from;
        d.end = to;
        d.name = declaredName(std::string_view(line).substr(from, to - from));
        result.declarators.push_back(std::move(d));
    };
    for (std::size_t i = pos; i < line.size(); ++i) {
        char c = line[i];
        if (c == '"') {
            inString = !inString;
            continue;
        }
        if (inString)
            continue;
        if (c == '#') {
            if (inDate)
                inDate = false;
            else if (i > 0 && !isWordChar1252(line[i - 1]))
                inDate = true;
            continue;
        }
        if (inDate)
            continue;
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (depth > 0)
                --depth;
        } else if (c == '\'') {
            stop = i;
            break;
        } else if (c == ':') {
            result.moreStatements = true;
            stop = i;
            break;
        } else if (c == ',' && depth == 0) {
            addDeclarator(start, i);
            start = i + 1;
        }
    }
    addDeclarator(start, stop);
}

} // namespace

std::optional<DeclarationLine> readDeclaration(std::string_view raw)
{
    const std::string line = blankLabel(raw); // columns unchanged
    DeclarationLine result;
    int keywords = 0;
    const std::size_t pos = readKeywords(line, keywords, result.isConst);
    if (keywords == 0)
        return std::nullopt;
    readDeclarators(line, pos, result);
    for (const Declarator &d : result.declarators) {
        if (d.name.empty())
            return std::nullopt;
    }
    return result;
}

} // namespace tolvane
