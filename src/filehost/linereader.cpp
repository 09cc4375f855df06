/*
 * Splits a file's bytes into physical lines at each '\n', taking a '\r' just before it as part of
 * a CRLF end. Each line's start and number are kept so that unread() can step back exactly one
 * line.
 */
#include "filehost/linereader.h"

#include "filehost/fileproject.h"

#include <cstring>

namespace tolvane {

bool LineReader::next(Line &line)
{
    const std::size_t size = m_bytes.size();
    if (m_pos >= size)
        return false;
    const char *const data = m_bytes.data();
    line.begin = m_pos;
    if (const void *nl = std::memchr(data + m_pos, '\n', size - m_pos)) {
        const auto at = static_cast<std::size_t>(static_cast<const char *>(nl) - data);
        line.next = at + 1;
        // at > m_pos keeps the '\r' inside this line; for "a\r\n" at 0, at is 2 and textEnd is 1.
        const bool crlf = at > m_pos && data[at - 1] == '\r';
        line.textEnd = crlf ? at - 1 : at;
        line.end = crlf ? LineEnd::CRLF : LineEnd::LF;
    } else {
        line.textEnd = size;
        line.next = size;
        line.end = LineEnd::None;
    }
    line.physical = ++m_physical;
    if (line.textEnd - line.begin > kMaxLineLength)
        throw LoadError(m_name, line.physical,
                        "the line is longer than " + std::to_string(kMaxLineLength) +
                            " bytes; no VB6 editor keeps such a line");
    line.text = std::string_view(data + line.begin, line.textEnd - line.begin);
    m_pos = line.next;
    // unread() sets m_physical to this number minus one, so the next call counts it again.
    m_lastBegin = line.begin;
    m_lastPhysical = line.physical;
    return true;
}

} // namespace tolvane
