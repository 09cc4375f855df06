#include "numbering/statementnumberer.h"

#include "text/linerules.h"
#include "text/numberedstatement.h"
#include "vbide/vberror.h"

#include <charconv>
#include <limits>

namespace tolvane {

namespace {

bool isOneOf(std::string_view head, std::initializer_list<std::string_view> keywords)
{
    // Lengths first: a comparison of texts of other lengths would still compare their bytes.
    for (std::string_view keyword : keywords)
        if (head.size() == keyword.size() && head == keyword)
            return true;
    return false;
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

// The new lines are built in one piece: every line of a numbered module is one of these.
std::string StatementNumberer::unnumbered(std::string_view text) const
{
    const std::size_t columns = indentColumns(m_level);
    std::string line;
    line.reserve(kNumberFieldWidth + columns + text.size());
    line.append(kNumberFieldWidth + columns, ' ');
    line += text;
    return line;
}

std::string StatementNumberer::numbered(std::string_view text, std::int16_t level) const
{
    const std::size_t columns = indentColumns(level);
    std::string line;
    line.reserve(kNumberFieldWidth + columns + text.size());
    char digits[16];
    const auto printed = std::to_chars(digits, digits + sizeof digits, m_number);
    line.append(digits, printed.ptr);
    line.resize(kNumberFieldWidth, ' '); // as numberField: padded, or cut to the field
    line.append(columns, ' ');
    line += text;
    return line;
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

std::optional<std::string> StatementNumberer::numberLine(std::string_view raw, bool continuation)
{
    NumberedStatement statement(raw);
    std::string_view text = statement.text();
    if (text.empty())
        return std::nullopt;
    const std::string &head = statement.head(); // follows the reader past the line number

    // Procedure headers and declarations made with their keywords, "On ..." statements
    // (On Error GoTo must stay unnumbered for the handlers that read Erl) and the lines that
    // end a procedure stay as they are.
    if (isOneOf(head, {"PUBLIC", "PRIVATE", "SUB", "FUNCTION", "FRIEND", "EVENT", "STATIC"}))
        return std::nullopt;
    if (isOneOf(head, {"GLOBAL", "ON", "PROPERTY"}) || isProcedureEndLine(text))
        return std::nullopt;

    // Comments and compiler directives are re-indented only.
    if (head.front() == '\'' || head.front() == '#')
        return unnumbered(text);

    // A line that goes on from the one above is part of the same statement: no number. A
    // continued If opens its block on the line that shows its Then.
    if (continuation) {
        if (m_pendingThen)
            onThenLine(text);
        return unnumbered(text);
    }

    // Only comments may stand between Select Case and its first Case, which therefore cannot
    // carry a number; it stands at the level of the Select and opens the block.
    if (m_afterSelect) {
        std::string line = unnumbered(text);
        m_afterSelect = false;
        raiseLevel();
        return line;
    }

    // A statement: an old number in front of it is dropped and replaced by the next one.
    bool cont = isContinuedLine(text);
    statement.skipLineNumber();
    text = statement.text();

    std::string line;
    if (head == "SELECT") {
        line = numbered(text, m_level);
        m_afterSelect = true;
    } else if (head == "IF") {
        line = numbered(text, m_level);
        if (endsWithThen(text) || thenFollowedByComment(text))
            raiseLevel();
        else if (text.find("Then") == std::string_view::npos && cont)
            m_pendingThen = true;
    } else if (isOneOf(head, {"FOR", "WHILE", "DO", "WITH"})) {
        line = numbered(text, m_level);
        raiseLevel();
    } else if (isOneOf(head, {"ELSE", "ELSEIF", "CASE"})) {
        line = numbered(text, static_cast<std::int16_t>(m_level - 1));
    } else if (isOneOf(head, {"END", "LOOP", "WEND", "NEXT"})) {
        if (text == "End") {
            line = numbered(text, m_level); // the statement that ends the program
        } else {
            auto closed = static_cast<std::int16_t>(m_level - 1);
            line = numbered(text, closed);
            m_level = closed;
        }
    } else {
        line = numbered(text, m_level);
    }

    if (m_number > std::numeric_limits<std::int32_t>::max() - 10)
        throw VBError(vbErrOverflow);
    m_number += 10;
    return line;
}

} // namespace tolvane
