/// \file The line-by-line rules of adding line numbers: which lines of a procedure get a number,
/// which are only re-indented, which stay as they are, and how the block level moves.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tolvane {

/// Width of the number field at the start of a numbered line.
inline constexpr std::size_t kNumberFieldWidth = 8;
/// Columns of indentation per block level.
inline constexpr int kIndentPerLevel = 4;

/// Numbers the lines of one component, fed in order. State (next number, block level, the
/// pending Select and If) lives for one component: make a new object for each.
///
/// A line that would need a negative indentation (more closing keywords than opening ones
/// before it) raises VBError 5, before anything about the line is changed.
class StatementNumberer {
public:
    /// Puts the new text of a line inside a procedure in `out` and returns true, or returns
    /// false when the line stays as it is (blank lines, procedure headers, exact end lines,
    /// lines whose head is "ON", ...). `continuation` tells whether the line above it, in the
    /// same procedure, is a continued line: VB joins the two into one logical line, so this
    /// one cannot carry a number. `out` is reused from line to line: a module's lines are
    /// built without an allocation each.
    bool numberLine(std::string_view raw, bool continuation, std::string &out);

    std::int32_t nextNumber() const { return m_number; }
    std::int16_t level() const { return m_level; }

private:
    void unnumbered(std::string_view text, std::string &out) const;
    void numbered(std::string_view text, std::int16_t level, std::string &out) const;
    void raiseLevel();
    void onThenLine(std::string_view text);

    std::int32_t m_number = 10;
    std::int16_t m_level = 0;
    bool m_afterSelect = false; ///< a Select Case is waiting for its first Case line
    bool m_pendingThen = false; ///< a continued If has not shown its Then yet
};

/// True for the lines that end a procedure and are left as they are: "End Sub", "End Function"
/// and "End Property", exactly as the IDE writes them, alone or followed by a comment.
bool isProcedureEndLine(std::string_view text);

/// The eight-column field for a line number: the decimal number, left-justified, padded with
/// spaces and cut to eight characters.
std::string numberField(std::int32_t number);

} // namespace tolvane
