/// \file Reading a line as a VB statement, past the line number that may start it:
/// "120     qvPOP a, b" is the statement "qvPOP a, b" with the head "QVPOP".
#pragma once

#include "text/linerules.h"

#include <string>
#include <string_view>

namespace tolvane {

/// One line read as a statement: its trimmed text and that text's head, first as the line
/// stands and, after skipLineNumber(), past its line number. The tools look at the line as it
/// stands before they skip the number ("10 ' note" is a numbered statement, not a comment).
/// text() is a view into the line read, which must outlive the reader.
class NumberedStatement {
public:
    explicit NumberedStatement(std::string_view line) : m_text(trimmedLine(line)) { readHead(); }

    /// The trimmed text (spaces only; tabs stay), empty for a blank line.
    std::string_view text() const { return m_text; }
    /// The text up to its first space, upper-cased by the Windows-1252 rules.
    const std::string &head() const { return m_head; }
    /// The text starts with a line number: an unsigned decimal integer followed by a space or
    /// nothing.
    bool hasLineNumber() const { return isNumericHead(m_head); }

    /// Reads on past the line number, when the text starts with one: text() and head() are then
    /// those of the statement after it ("" for a line holding only a number). Reads the same
    /// text as blankLabel() leaves, trimmed.
    void skipLineNumber()
    {
        if (!hasLineNumber())
            return;
        m_text = trimmedLine(m_text.substr(m_head.size()));
        readHead();
    }

private:
    /// The head read into its own buffer: every line of a module is read through here.
    void readHead() { trimmedLineHead(m_text, m_head); }

    std::string_view m_text;
    std::string m_head;
};

} // namespace tolvane
