/// \file The physical lines of a component file as they are read, with their line ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tolvane {

/// How a line ends; a file's last line may have no line end.
enum class LineEnd : std::uint8_t { None, LF, CRLF };

/// Reads the lines of a file's bytes one after another. The header of a component file ends
/// at the first line its rules do not take: that line is given back (unread) and read again
/// by the next part.
class LineReader {
public:
    struct Line {
        std::size_t begin = 0;   ///< offset of the line's first byte
        std::size_t textEnd = 0; ///< offset after its text (before the line end)
        std::size_t next = 0;    ///< offset after its line end
        LineEnd end = LineEnd::None;
        long physical = 0;     ///< 1-based line number in the file
        std::string_view text; ///< the line without its line end
    };

    /// displayName names the file in errors.
    LineReader(std::string_view bytes, const std::string &displayName)
        : m_bytes(bytes), m_name(displayName)
    {}

    /// The next line, or false at the end. Throws LoadError for a line longer than
    /// kMaxLineLength.
    bool next(Line &line);
    /// The line read last is read again by the next call of next().
    void unread() { m_pos = m_lastBegin, m_physical = m_lastPhysical - 1; }
    /// Offset of the next line to read.
    std::size_t position() const { return m_pos; }

private:
    std::string_view m_bytes;
    const std::string &m_name;
    std::size_t m_pos = 0;
    long m_physical = 0;
    std::size_t m_lastBegin = 0; ///< the line read last, for unread()
    long m_lastPhysical = 0;
};

} // namespace tolvane
