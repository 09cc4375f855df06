#include "filehost/linereader.h"

#include "filehost/fileproject.h"

#include <cstring>

namespace tolvane {

bool LineReader::next(Line &line)
{
    if (m_pos >= m_bytes.size())
        return false;
    line.begin = m_pos;
    if (const void *nl = std::memchr(m_bytes.data() + m_pos, '\n', m_bytes.size() - m_pos)) {
        std::size_t at = static_cast<std::size_t>(static_cast<const char *>(nl) - m_bytes.data());
        line.next = at + 1;
        if (at > m_pos && m_bytes[at - 1] == '\r') {
            line.textEnd = at - 1;
            line.end = LineEnd::CRLF;
        } else {
            line.textEnd = at;
            line.end = LineEnd::LF;
        }
    } else {
        line.textEnd = m_bytes.size();
        line.next = m_bytes.size();
        line.end = LineEnd::None;
    }
    line.physical = ++m_physical;
    if (line.textEnd - line.begin > kMaxLineLength)
        throw LoadError(m_name, line.physical,
                        "the line is longer than " + std::to_string(kMaxLineLength) +
                            " bytes; no VB6 editor keeps such a line");
    line.text = m_bytes.substr(line.begin, line.textEnd - line.begin);
    m_pos = line.next;
    m_last = line;
    return true;
}

} // namespace tolvane
