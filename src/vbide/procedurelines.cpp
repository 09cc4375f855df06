/*
 * Sorts single code lines for the procedure table by their leading words: blank, comment,
 * procedure header, End line or anything else. classifyLine reads one line from its start.
 * nextWord supplies the words, advancing a view as it goes. holdsProcedureEnd walks a line
 * statement by statement and hands each statement after a colon to classifyLine, to find a
 * procedure that ends on the same line.
 */
#include "vbide/procedurelines.h"

#include "text/codepage.h"
#include "text/linerules.h"

namespace tolvane {
namespace {

/// Takes the next blank-separated word off s.
std::string_view nextWord(std::string_view &s)
{
    // Leading blanks are skipped, and the word runs to the next blank or the end. s is left at
    // that blank, so repeated calls walk the line: "  Sub  Foo()" gives "Sub" and leaves "
    // Foo()". An all-blank s gives an empty word.
    s = skipBlanks(s);
    std::size_t i = 0;
    while (i < s.size() && !isBlankChar(s[i]))
        ++i;
    std::string_view word = s.substr(0, i);
    s = s.substr(i);
    return word;
}

} // namespace

LineClass classifyLine(std::string_view line, std::string *name, ProcKind *kind)
{
    std::string_view s = skipBlanks(line);
    if (s.empty())
        return LineClass::Blank;
    bool numbered = false;
    // A leading line number is skipped only when a blank follows it. "10x" is Other, and a line
    // holding only "10" is Other.
    if (isAsciiDigit(s[0])) {
        std::size_t i = 0;
        while (i < s.size() && isAsciiDigit(s[i]))
            ++i;
        if (i < s.size() && !isBlankChar(s[i]))
            return LineClass::Other;
        numbered = true;
        s = skipBlanks(s.substr(i));
        if (s.empty())
            return LineClass::Other;
    }
    if (s[0] == '\'')
        return LineClass::Comment;
    // Rem, End and the words that open a header start with one of these letters; most
    // statements are told apart by their first letter alone.
    switch (upper1252(s[0])) {
    case 'R':
    case 'E':
    case 'P':
    case 'F':
    case 'S': break;
    default: return LineClass::Other;
    }
    std::string_view rest = s;
    std::string_view w = nextWord(rest);
    // "Rem" alone or "Rem'..." is a comment, while "Remark" is not. Both are compared without
    // regard to case.
    if (equalsNoCase1252(w, "Rem") ||
        (startsWithNoCase1252(w, "Rem") && w.size() > 3 && w[3] == '\''))
        return LineClass::Comment;
    if (equalsNoCase1252(w, "End")) {
        std::string_view w2 = nextWord(rest);
        // "End Sub", "End Sub ' done", "End Sub:" ...
        std::size_t cut = w2.find_first_of("':");
        std::string_view key = w2.substr(0, cut);
        if (equalsNoCase1252(key, "Sub") || equalsNoCase1252(key, "Function") ||
            equalsNoCase1252(key, "Property")) {
            // after is what follows the keyword: rest when the keyword ended at a blank, otherwise
            // the text from the ' or :. "End Sub: x = 1" is End, while "End Sub x" gives after =
            // "x" and is Other.
            std::string_view after =
                skipBlanks(cut == std::string_view::npos ? rest : w2.substr(cut));
            if (after.empty() || after[0] == '\'' || after[0] == ':')
                return LineClass::End;
        }
        return LineClass::Other;
    }
    // A numbered line can be an End line but never a header.
    if (numbered)
        return LineClass::Other;
    // An access word and then Static are each optional, in that order. "Static Public Sub" reads
    // Public as the keyword and is Other.
    if (equalsNoCase1252(w, "Public") || equalsNoCase1252(w, "Private") ||
        equalsNoCase1252(w, "Friend"))
        w = nextWord(rest);
    if (equalsNoCase1252(w, "Static"))
        w = nextWord(rest);
    ProcKind k = ProcKind::Proc;
    if (equalsNoCase1252(w, "Property")) {
        std::string_view w2 = nextWord(rest);
        if (equalsNoCase1252(w2, "Get"))
            k = ProcKind::Get;
        else if (equalsNoCase1252(w2, "Let"))
            k = ProcKind::Let;
        else if (equalsNoCase1252(w2, "Set"))
            k = ProcKind::Set;
        else
            return LineClass::Other;
    } else if (!equalsNoCase1252(w, "Sub") && !equalsNoCase1252(w, "Function")) {
        return LineClass::Other;
    }
    // The name is the run of word characters right after the keyword, so "Sub (" gives n = 0 and
    // is Other. name and kind are written only for a Header.
    rest = skipBlanks(rest);
    std::size_t n = 0;
    while (n < rest.size() && isWordChar1252(rest[n]))
        ++n;
    if (n == 0)
        return LineClass::Other;
    if (name)
        *name = std::string(rest.substr(0, n));
    if (kind)
        *kind = k;
    return LineClass::Header;
}

bool holdsProcedureEnd(std::string_view line)
{
    // Statements are split at colons outside string literals; a comment ends the statements.
    bool inString = false;
    // Only text after a colon is tested, so a line that is just "End Sub" gives false here. "Sub
    // A(): End Sub" finds "End Sub" after the colon and gives true.
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c == '"') {
            inString = !inString; // "" inside a literal toggles twice
        } else if (!inString && c == '\'') {
            return false;
        } else if (!inString && c == ':') {
            // A colon followed by = is the named-argument form, not a statement break. A Rem after
            // a colon ends the line's statements, just as a ' comment does.
            std::string_view statement = skipBlanks(line.substr(i + 1));
            if (statement.starts_with('=')) // a named argument, "x:=1"
                continue;
            std::string_view rest = statement;
            if (equalsNoCase1252(nextWord(rest), "Rem"))
                return false;
            if (classifyLine(statement) == LineClass::End)
                return true;
        }
    }
    return false;
}

} // namespace tolvane
