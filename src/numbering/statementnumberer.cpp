#include "numbering/statementnumberer.h"

#include "text/linerules.h"
#include "text/numberedstatement.h"
#include "vbide/vberror.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

namespace tolvane {

namespace {

/// What the head of a statement (upper-cased) tells the numbering.
enum class Head {
    Other,
    Declaration, ///< PUBLIC PRIVATE SUB FUNCTION FRIEND EVENT STATIC: kept as it is
    Kept,        ///< GLOBAL ON PROPERTY: kept as it is
    Select,
    If,
    Opens,  ///< FOR WHILE DO WITH
    Middle, ///< ELSE ELSEIF CASE
    Closes, ///< END LOOP WEND NEXT
};

/// The head's kind, by its length first: most heads are no keyword at all.
Head headOf(std::string_view head)
{
    switch (head.size()) {
    case 2:
        if (head == "ON")
            return Head::Kept;
        if (head == "IF")
            return Head::If;
        if (head == "DO")
            return Head::Opens;
        break;
    case 3:
        if (head == "SUB")
            return Head::Declaration;
        if (head == "FOR")
            return Head::Opens;
        if (head == "END")
            return Head::Closes;
        break;
    case 4:
        if (head == "WITH")
            return Head::Opens;
        if (head == "ELSE" || head == "CASE")
            return Head::Middle;
        if (head == "LOOP" || head == "WEND" || head == "NEXT")
            return Head::Closes;
        break;
    case 5:
        if (head == "EVENT")
            return Head::Declaration;
        if (head == "WHILE")
            return Head::Opens;
        break;
    case 6:
        if (head == "PUBLIC" || head == "FRIEND" || head == "STATIC")
            return Head::Declaration;
        if (head == "GLOBAL")
            return Head::Kept;
        if (head == "SELECT")
            return Head::Select;
        if (head == "ELSEIF")
            return Head::Middle;
        break;
    case 7:
        if (head == "PRIVATE")
            return Head::Declaration;
        break;
    case 8:
        if (head == "FUNCTION")
            return Head::Declaration;
        if (head == "PROPERTY")
            return Head::Kept;
        break;
    }
    return Head::Other;
}

bool endsWithThen(std::string_view text)
{
    return text.ends_with("Then");
}

/// "If a = 1 Then ' note": the first "Then" is followed only by a comment, so the If opens a
/// block although the line does not end with "Then".
bool thenFollowedByComment(std::string_view text)
{
    std::size_t pos = text.find("Then");
    if (pos == std::string_view::npos)
        return false;
    return trimmedLine(text.substr(pos + 4)).starts_with('\'');
}

/// The columns of level × 4 spaces. VB builds them with Space(level * 4) in 16-bit
/// arithmetic: a negative level is an invalid argument, a product beyond the 16-bit range an
/// overflow.
std::size_t indentColumns(int level)
{
    if (level < 0)
        throw VBError(vbErrInvalidCall);
    int columns = level * kIndentPerLevel;
    if (columns > std::numeric_limits<std::int16_t>::max())
        throw VBError(vbErrOverflow);
    return static_cast<std::size_t>(columns);
}

} // namespace

bool isProcedureEndLine(std::string_view text)
{
    if (!text.starts_with('E'))
        return false;
    for (std::string_view end : {"End Sub", "End Function", "End Property"}) {
        if (!text.starts_with(end))
            continue;
        std::string_view rest = text.substr(end.size());
        if (rest.empty())
            return true;
        // "End Sub ' done": the comment is not part of the statement. "End Subx" is another
        // statement altogether, so the keyword must be followed by a blank or the comment.
        if (rest.front() == ' ' || rest.front() == '\'')
            return trimmedLine(rest).starts_with('\'');
    }
    return false;
}

std::string numberField(std::int32_t number)
{
    std::string field = std::to_string(number);
    field.resize(kNumberFieldWidth, ' ');
    return field;
}

// The new lines are built in one piece: every line of a numbered module is one of these. The
// field (number or spaces) and the indentation are spaces written at once, then the statement.
namespace {

void buildLine(std::string_view field, std::size_t columns, std::string_view text, std::string &out)
{
    const std::size_t blanks = kNumberFieldWidth + columns;
    out.resize(blanks + text.size());
    char *p = out.data();
    std::memset(p, ' ', blanks);
    if (!field.empty())
        std::memcpy(p, field.data(), std::min(field.size(), kNumberFieldWidth));
    std::memcpy(p + blanks, text.data(), text.size());
}

} // namespace

void StatementNumberer::unnumbered(std::string_view text, std::string &out) const
{
    buildLine({}, indentColumns(m_level), text, out);
}

void StatementNumberer::numbered(std::string_view text, std::int16_t level, std::string &out) const
{
    const std::size_t columns = indentColumns(level);
    char digits[16];
    const auto printed = std::to_chars(digits, digits + sizeof digits, m_number);
    // As numberField: padded, or cut to the field.
    buildLine(std::string_view(digits, static_cast<std::size_t>(printed.ptr - digits)), columns,
              text, out);
}

void StatementNumberer::raiseLevel()
{
    if (m_level == std::numeric_limits<std::int16_t>::max())
        throw VBError(vbErrOverflow);
    ++m_level;
}

void StatementNumberer::onThenLine(std::string_view text)
{
    if (endsWithThen(text) || thenFollowedByComment(text)) {
        m_pendingThen = false;
        raiseLevel();
    }
}

bool StatementNumberer::numberLine(std::string_view raw, bool continuation, std::string &out)
{
    NumberedStatement statement(raw);
    std::string_view text = statement.text();
    if (text.empty())
        return false;
    const std::string &head = statement.head(); // follows the reader past the line number

    // Procedure headers and declarations made with their keywords, "On ..." statements
    // (On Error GoTo must stay unnumbered for the handlers that read Erl) and the lines that
    // end a procedure stay as they are.
    const Head asRead = headOf(head);
    if (asRead == Head::Declaration || asRead == Head::Kept || isProcedureEndLine(text))
        return false;

    // Comments and compiler directives are re-indented only.
    if (head.front() == '\'' || head.front() == '#') {
        unnumbered(text, out);
        return true;
    }

    // A line that goes on from the one above is part of the same statement: no number. A
    // continued If opens its block on the line that shows its Then.
    if (continuation) {
        if (m_pendingThen)
            onThenLine(text);
        unnumbered(text, out);
        return true;
    }

    // Only comments may stand between Select Case and its first Case, which therefore cannot
    // carry a number; it stands at the level of the Select and opens the block.
    if (m_afterSelect) {
        unnumbered(text, out);
        m_afterSelect = false;
        raiseLevel();
        return true;
    }

    // A statement: an old number in front of it is dropped and replaced by the next one.
    bool cont = isContinuedLine(text);
    statement.skipLineNumber();
    text = statement.text();

    switch (headOf(head)) {
    case Head::Select:
        numbered(text, m_level, out);
        m_afterSelect = true;
        break;
    case Head::If:
        numbered(text, m_level, out);
        if (endsWithThen(text) || thenFollowedByComment(text))
            raiseLevel();
        else if (text.find("Then") == std::string_view::npos && cont)
            m_pendingThen = true;
        break;
    case Head::Opens:
        numbered(text, m_level, out);
        raiseLevel();
        break;
    case Head::Middle: numbered(text, static_cast<std::int16_t>(m_level - 1), out); break;
    case Head::Closes:
        if (text == "End") {
            numbered(text, m_level, out); // the statement that ends the program
        } else {
            auto closed = static_cast<std::int16_t>(m_level - 1);
            numbered(text, closed, out);
            m_level = closed;
        }
        break;
    default: numbered(text, m_level, out); break;
    }

    if (m_number > std::numeric_limits<std::int32_t>::max() - 10)
        throw VBError(vbErrOverflow);
    m_number += 10;
    return true;
}

} // namespace tolvane
