#include "filehost/sourcetext.h"

#include "filehost/fileio.h"
#include "filehost/linereader.h"
#include "filehost/unifieddiff.h"
#include "filehost/wordindex.h"

#include "text/ansitext.h"
#include "text/codepage.h"
#include "text/linerules.h"
#include "vbide/procedurelines.h"
#include "vbide/vberror.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <cstdio>
#include <optional>
#include <utility>

namespace tolvane {
namespace {

/// The statement of a line without its leading blanks and line number.
std::string_view statementOf(std::string_view line)
{
    std::string_view s = skipBlanks(line);
    std::size_t i = 0;
    while (i < s.size() && isAsciiDigit(s[i]))
        ++i;
    if (i > 0 && (i == s.size() || isBlankChar(s[i])))
        s = skipBlanks(s.substr(i));
    return s;
}

/// True when two texts of a line surely have the same structural class: the same statement,
/// re-indented or (un)numbered, that cannot be a procedure header (a number in front of a
/// header would change its class). The line numbering tools rewrite every line this way.
bool sameStatement(std::string_view before, std::string_view after)
{
    std::string_view a = statementOf(before);
    if (a != statementOf(after))
        return false;
    if (a.empty())
        return skipBlanks(before).empty() == skipBlanks(after).empty();
    // Only a header starts with one of these words (classifyLine); anything else keeps its
    // class with or without a number in front.
    std::size_t n = 0;
    while (n < a.size() && !isBlankChar(a[n]))
        ++n;
    const std::string_view word = a.substr(0, n);
    switch (n) {
    case 3: return !equalsNoCase1252(word, "Sub");
    case 6:
        return !equalsNoCase1252(word, "Public") && !equalsNoCase1252(word, "Friend") &&
               !equalsNoCase1252(word, "Static");
    case 7: return !equalsNoCase1252(word, "Private");
    case 8: return !equalsNoCase1252(word, "Function") && !equalsNoCase1252(word, "Property");
    default: return true;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------

std::unique_ptr<SourceText> SourceText::parse(const std::string &displayName, std::string bytes,
                                              ComponentType type, TextEncoding encoding)
{
    std::unique_ptr<SourceText> text(new SourceText);
    text->m_type = type;
    if (bytes.starts_with(kUtf8Bom)) {
        text->m_encoding = FileEncoding::Utf8WithBom;
    } else if (encoding == TextEncoding::Utf8 && !bytes.starts_with("\xFF\xFE") &&
               !bytes.starts_with("\xFE\xFF")) {
        text->m_encoding = FileEncoding::Utf8; // UTF-16 is refused below as it is in ANSI
    }
    if (text->m_encoding == FileEncoding::Ansi) {
        text->m_buf = std::move(bytes);
    } else {
        if (bytes.size() > kMaxFileSize)
            throw LoadError(displayName, 0, "the file is too large");
        text->m_fileBuf = std::move(bytes);
        text->m_buf =
            decodeUtf8(displayName, text->m_fileBuf, text->m_encoding == FileEncoding::Utf8WithBom);
    }
    text->load(displayName, type);
    return text;
}

std::string SourceText::fileBytes() const
{
    if (m_encoding == FileEncoding::Ansi)
        return render();
    std::string out =
        m_encoding == FileEncoding::Utf8WithBom ? std::string(kUtf8Bom) : std::string();
    out += cp1252ToUtf8(render());
    return out;
}

namespace {

/// 1-based line and column (in characters) of byte `at` of UTF-8 text.
std::pair<long, long> placeInUtf8(std::string_view text, std::size_t at)
{
    std::size_t lineStart = text.rfind('\n', at == 0 ? 0 : at - 1);
    lineStart = lineStart == std::string_view::npos || at == 0 ? 0 : lineStart + 1;
    long line = 1 + static_cast<long>(std::count(
                        text.begin(), text.begin() + static_cast<long>(lineStart), '\n'));
    long column = 1;
    for (std::size_t k = lineStart; k < at; ++k)
        if ((static_cast<unsigned char>(text[k]) & 0xC0) != 0x80)
            ++column;
    return {line, column};
}

} // namespace

std::string SourceText::decodeUtf8(const std::string &displayName, std::string_view fileBytes,
                                   bool bom)
{
    std::string_view text = fileBytes.substr(bom ? kUtf8Bom.size() : 0);
    std::string out;
    Utf8ToCp1252Fault fault = utf8ToCp1252Exact(text, out);
    if (fault.ok)
        return out;
    auto [line, column] = placeInUtf8(text, fault.at);
    std::string where = "column " + std::to_string(column) + ": ";
    if (fault.codePoint == 0) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned char>(text[fault.at]));
        throw LoadError(
            displayName, line,
            where + "the byte " + hex + " is not UTF-8 text" +
                (bom ? std::string(" although the file starts with the UTF-8 byte order mark")
                     : std::string(" (the file was read as UTF-8 as --encoding utf-8 asks)")));
    }
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(fault.codePoint));
    std::size_t len = fault.codePoint < 0x800 ? 2 : fault.codePoint < 0x10000 ? 3 : 4;
    throw LoadError(
        displayName, line,
        where + "the character " + code + " \"" + std::string(text.substr(fault.at, len)) +
            "\" is not in the ANSI code page (Windows-1252) that VB6 and VBA keep code in; "
            "replace it, or the file cannot be edited");
}

namespace {

/// The refusal of bytes that are no Windows-1252 text with CR LF lines.
void refuseNonAnsiText(const std::string &displayName, std::string_view bytes)
{
    AnsiTextCheck check = checkAnsiText(bytes);
    switch (check.fault) {
    case AnsiTextFault::None: return;
    case AnsiTextFault::Utf16:
        throw LoadError(
            displayName, check.line,
            "the file is UTF-16 text; VB6 files are in the ANSI code page (Windows-1252)");
    case AnsiTextFault::Utf8:
        // VB6 would read the mark as three Windows-1252 characters and every accented letter
        // after it as two: the file was saved as UTF-8 by another editor.
        throw LoadError(
            displayName, check.line,
            "the file is UTF-8 text (it starts with a byte order mark); VB6 files are in the "
            "ANSI code page (Windows-1252): save it as ANSI");
    case AnsiTextFault::Nul:
        throw LoadError(displayName, check.line,
                        "the file holds NUL bytes: it is binary or UTF-16, not VB6 source text");
    case AnsiTextFault::BareCarriageReturn:
        throw LoadError(
            displayName, check.line,
            "the lines end in a carriage return alone (old Mac text); VB6 files end lines "
            "with CR LF: convert the line ends");
    }
}

/// True when a line of the text, blanks and a trailing comment aside, is "End Class".
bool hasEndClassLine(std::string_view text)
{
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = skipBlanks(text.substr(pos, end - pos));
        if (startsWithNoCase1252(line, "End Class")) {
            std::string_view rest = skipBlanks(line.substr(9));
            while (!rest.empty() &&
                   (rest.back() == '\r' || rest.back() == ' ' || rest.back() == '\t'))
                rest.remove_suffix(1);
            if (rest.empty() || rest.front() == '\'')
                return true;
        }
        pos = end + 1;
    }
    return false;
}

/// True for an "Attribute ..." line (member attributes, and the header's last part).
bool isAttribute(std::string_view line)
{
    return !line.empty() && (line.front() == 'A' || line.front() == 'a') &&
           startsWithNoCase1252(line, "Attribute ");
}

/// The value of `Attribute VB_Name = "modX"`, or nothing when the line is another attribute.
std::optional<std::string> vbNameOf(std::string_view line)
{
    std::string_view rest = skipBlanks(line.substr(std::strlen("Attribute")));
    if (!startsWithNoCase1252(rest, "VB_Name"))
        return std::nullopt;
    rest = skipBlanks(rest.substr(7));
    if (rest.empty() || rest[0] != '=')
        return std::nullopt;
    rest = skipBlanks(rest.substr(1));
    if (rest.empty() || rest[0] != '"')
        return std::nullopt;
    std::size_t close = rest.find('"', 1);
    return std::string(
        rest.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
}

} // namespace

void SourceText::load(const std::string &displayName, ComponentType type)
{
    if (m_buf.size() > kMaxFileSize)
        throw LoadError(displayName, 0, "the file is too large");
    refuseNonAnsiText(displayName, m_buf);

    LineReader reader(m_buf, displayName);
    LineReader::Line l;
    bool defaultSet = false;
    auto noteEol = [&](Eol eol) {
        if (!defaultSet && eol != Eol::None) {
            m_defaultEol = eol;
            defaultSet = true;
        }
    };

    // Header: the VERSION line, Object lines, the designer block (Begin ... End, BEGIN ... END).
    bool headerless = false;
    if (type == ComponentType::Class && !startsWithNoCase1252(skipBlanks(m_buf), "VERSION ")) {
        // Exporters of VBA document modules (an Access form's or report's code, a workbook's or
        // sheet's) write the code alone: a class module named after its file. VB.NET classes
        // saved as .cls end in "End Class", which VB6 and VBA have no statement for.
        if (hasEndClassLine(m_buf))
            throw LoadError(
                displayName, 1,
                "not a VB6 component file: it does not start with a VERSION line, and its "
                "\"End Class\" is VB.NET");
        headerless = true;
    }
    if (type != ComponentType::Module && !headerless) {
        if (!reader.next(l) || !startsWithNoCase1252(skipBlanks(l.text), "VERSION "))
            throw LoadError(displayName, 1,
                            "not a VB6 component file: it does not start with a VERSION line");
        noteEol(l.end);
        int depth = 0;
        long blockStart = 0;
        while (reader.next(l)) {
            std::string_view t = trimmedLine(l.text);
            while (!t.empty() && t.back() == '\t')
                t.remove_suffix(1);
            while (!t.empty() && t.front() == '\t')
                t.remove_prefix(1);
            bool begin = equalsNoCase1252(t, "BEGIN") || startsWithNoCase1252(t, "BEGIN ");
            bool end = equalsNoCase1252(t, "END");
            if (depth == 0 && !begin) {
                if (startsWithNoCase1252(t, "Object ") || startsWithNoCase1252(t, "Object=")) {
                    noteEol(l.end);
                    continue;
                }
                reader.unread();
                break;
            }
            if (begin) {
                if (depth == 0)
                    blockStart = l.physical;
                ++depth;
            } else if (end) {
                --depth;
            }
            noteEol(l.end);
            if (depth == 0)
                break;
        }
        if (depth > 0)
            throw LoadError(displayName, blockStart,
                            "the designer block that starts here is never closed, so the file "
                            "has no code part");
    }
    // The run of Attribute lines that ends the header.
    while (reader.next(l)) {
        if (!isAttribute(l.text)) {
            reader.unread();
            break;
        }
        if (std::optional<std::string> name = vbNameOf(l.text))
            m_vbName = std::move(*name);
        noteEol(l.end);
    }
    m_codeStart = reader.position();

    // Code part: visible lines, with hidden member attributes attached to the line before.
    m_lines.reserve((m_buf.size() - m_codeStart) / 32 + 1);
    std::uint32_t origIndex = 0;
    while (reader.next(l)) {
        noteEol(l.end);
        if (!m_lines.empty() && isAttribute(l.text)) {
            Hidden &h = m_hidden[origIndex - 1];
            if (h.len == 0)
                h.off = static_cast<std::uint32_t>(l.begin);
            h.len = static_cast<std::uint32_t>(l.next - h.off);
        } else {
            if (origIndex >= kInserted)
                throw LoadError(displayName, l.physical, "the file holds too many lines");
            m_lines.push_back({static_cast<std::uint32_t>(l.begin),
                               static_cast<std::uint32_t>(l.textEnd - l.begin),
                               Line::tagOf(origIndex++, l.end)});
        }
    }
}

std::string_view SourceText::eolText(Eol e) const
{
    switch (e) {
    case Eol::CRLF: return "\r\n";
    case Eol::LF: return "\n";
    case Eol::None: return {};
    }
    return {};
}

std::string_view SourceText::line(long i) const
{
    assert(i >= 1 && i <= count());
    const Line &l = m_lines[static_cast<std::size_t>(i - 1)];
    if (l.len & kAddedBit)
        return std::string_view(m_added).substr(l.off, l.len & ~kAddedBit);
    return std::string_view(m_buf).substr(l.off, l.len);
}

bool SourceText::endsInBareLf(long i) const
{
    assert(i >= 1 && i <= count());
    return m_lines[static_cast<std::size_t>(i - 1)].eol() == Eol::LF;
}

void SourceText::replace(long i, std::string_view text)
{
    assert(i >= 1 && i <= count());
    if (text.size() >= kAddedBit)
        throw VBError(vbErrInvalidCall);
    checkRoomForEdit(text.size());
    std::string_view old = line(i);
    if (m_procsValid && !sameStatement(old, text)) {
        std::string oldName, newName;
        ProcKind oldKind = ProcKind::Proc, newKind = ProcKind::Proc;
        LineClass oldClass = classifyLine(old, &oldName, &oldKind);
        LineClass newClass = classifyLine(text, &newName, &newKind);
        auto structural = [](LineClass c) { return c == LineClass::Header || c == LineClass::End; };
        // Inside the procedures, blank, comment and statement lines are all alike; above the first
        // header they decide where the declarations section ends.
        bool sameShape = oldClass == newClass || (!structural(oldClass) && !structural(newClass) &&
                                                  !m_procs.empty() && i > m_procs.front().header);
        if (!sameShape || isContinuedLine(old) != isContinuedLine(text) || oldName != newName ||
            oldKind != newKind || holdsProcedureEnd(old) != holdsProcedureEnd(text))
            invalidateProcs();
    }
    Line &l = m_lines[static_cast<std::size_t>(i - 1)];
    l.off = static_cast<std::uint32_t>(m_added.size());
    l.len = static_cast<std::uint32_t>(text.size()) | kAddedBit;
    m_added.append(text);
    m_wordsValid = false;
    ++m_edits;
}

void SourceText::checkRoomForEdit(std::size_t size) const
{
    // Edited texts are addressed with 32-bit offsets; an offset that wrapped would put other
    // bytes in the line.
    if (m_added.size() + size > 0xFFFFFFFFu)
        throw VBError(vbErrOverflow);
}

void SourceText::remove(long i)
{
    assert(i >= 1 && i <= count());
    const auto at = m_lines.begin() + (i - 1);
    // The last line keeps the file's "no line end at the end".
    if (i == count() && i > 1 && at->eol() == Eol::None)
        (at - 1)->setEol(Eol::None);
    m_lines.erase(at);
    invalidateProcs();
    m_wordsValid = false;
    ++m_edits;
}

void SourceText::insert(long i, std::string_view text)
{
    assert(i >= 1 && i <= count() + 1);
    if (text.size() >= kAddedBit)
        throw VBError(vbErrInvalidCall);
    checkRoomForEdit(text.size());
    Line l;
    l.off = static_cast<std::uint32_t>(m_added.size());
    l.len = static_cast<std::uint32_t>(text.size()) | kAddedBit;
    l.tag = Line::tagOf(kInserted, m_defaultEol);
    m_added.append(text);
    if (i == count() + 1 && !m_lines.empty() && m_lines.back().eol() == Eol::None) {
        // Appending after a last line without a line end: that line gets one, the new line
        // becomes the last line and keeps the file's "no line end at the end".
        m_lines.back().setEol(m_defaultEol);
        l.setEol(Eol::None);
    }

    // Keep the procedure table when the new line lands inside a procedure body and cannot
    // change the structure (not a header or End line, not continued, not after a continued line).
    bool keep = false;
    if (m_procsValid) {
        LineClass cls = classifyLine(text);
        bool neutral = cls != LineClass::Header && cls != LineClass::End &&
                       !isContinuedLine(text) && !holdsProcedureEnd(text) &&
                       !(i > 1 && isContinuedLine(line(i - 1)));
        long p = procIndexOfLine(std::min(i, count()));
        if (neutral && p >= 0 && i <= count()) {
            ProcInfo &proc = m_procs[static_cast<std::size_t>(p)];
            // After the header's last line: `neutral` already excludes a line after a continued one.
            if (i > proc.header && i <= proc.end) {
                keep = true;
                ++proc.end;
                for (std::size_t k = static_cast<std::size_t>(p) + 1; k < m_procs.size(); ++k) {
                    ++m_procs[k].start;
                    ++m_procs[k].header;
                    ++m_procs[k].end;
                }
            }
        }
    }
    m_lines.insert(m_lines.begin() + (i - 1), l);
    if (!keep)
        invalidateProcs();
    m_wordsValid = false;
    ++m_edits;
}

std::string SourceText::render() const
{
    std::string out;
    out.reserve(m_buf.size() + m_added.size() / 4 + 64);
    forEachPiece([&](std::string_view piece) {
        out.append(piece);
        return true;
    });
    return out;
}

bool SourceText::differsFromOriginal() const
{
    if (m_edits == 0)
        return false;
    if (m_comparedAtEdits != m_edits) {
        // Compared piece by piece as rendering would write them: no copy of the text is made, and
        // the first difference (the first line a tool changed, as a rule) ends the comparison.
        std::size_t at = 0;
        const bool samePrefix = forEachPiece([&](std::string_view piece) {
            if (piece.size() > m_buf.size() - at ||
                std::string_view(m_buf).substr(at, piece.size()) != piece)
                return false;
            at += piece.size();
            return true;
        });
        m_differs = !samePrefix || at != m_buf.size();
        m_comparedAtEdits = m_edits;
    }
    return m_differs;
}

void SourceText::markSaved()
{
    // The saved bytes are read again as the file's new original, with the same header rules.
    std::unique_ptr<SourceText> saved =
        parse(std::string(), fileBytes(), m_type,
              m_encoding == FileEncoding::Ansi ? TextEncoding::Ansi : TextEncoding::Utf8);
    *this = std::move(*saved);
}

// --- procedure table ---------------------------------------------------------------------------

void SourceText::invalidateProcs() const
{
    m_procsValid = false;
}

void SourceText::buildProcs() const
{
    m_procs.clear();
    m_declEnd = 0;
    const long n = count();
    bool inProc = false;
    bool prevContinued = false;
    LineClass logicalClass = LineClass::Other;
    long lastCodeBeforeFirst = 0; // last line that is neither blank nor comment before a header
    std::string name;
    ProcKind kind = ProcKind::Proc;
    for (long i = 1; i <= n; ++i) {
        std::string_view t = line(i);
        bool continued = isContinuedLine(t);
        if (prevContinued) {
            // Part of the logical line above: it has that line's class.
            if (m_procs.empty() && logicalClass != LineClass::Blank &&
                logicalClass != LineClass::Comment)
                lastCodeBeforeFirst = i;
            prevContinued = continued;
            continue;
        }
        LineClass cls;
        std::string joinedHeader;
        if (!inProc && continued) {
            // A header may be continued: classify the logical line joined together.
            std::string &joined = joinedHeader;
            joined.assign(t);
            long k = i;
            while (k < n && isContinuedLine(line(k))) {
                std::string_view tt = trimmedLine(joined);
                joined.assign(tt.substr(0, tt.size() - 1));
                joined += ' ';
                joined += line(++k);
            }
            cls = classifyLine(joined, &name, &kind);
        } else {
            cls = classifyLine(t, &name, &kind);
        }
        logicalClass = cls;
        if (!inProc) {
            if (cls == LineClass::Header) {
                ProcInfo p;
                p.name = name;
                p.kind = kind;
                p.header = i;
                p.start = m_procs.empty() ? 0 : m_procs.back().end + 1;
                p.end = n;
                // "Property Get X() As Long: X = m_x: End Property" ends on its own header.
                const bool oneLine = holdsProcedureEnd(
                    cls == LineClass::Header && continued ? std::string_view(joinedHeader) : t);
                if (oneLine) {
                    long last = i;
                    while (last < n && isContinuedLine(line(last)))
                        ++last;
                    p.end = last;
                }
                m_procs.push_back(std::move(p));
                inProc = !oneLine;
            } else if (m_procs.empty() && cls != LineClass::Blank && cls != LineClass::Comment) {
                lastCodeBeforeFirst = i;
            }
        } else if (cls == LineClass::End) {
            m_procs.back().end = i;
            inProc = false;
        }
        prevContinued = continued;
    }
    if (m_procs.empty()) {
        m_declEnd = n;
    } else {
        m_declEnd = lastCodeBeforeFirst;
        m_procs.front().start = m_declEnd + 1;
    }
    m_procsValid = true;
}

const std::vector<ProcInfo> &SourceText::procedures() const
{
    if (!m_procsValid)
        buildProcs();
    return m_procs;
}

long SourceText::declarationsEnd() const
{
    if (!m_procsValid)
        buildProcs();
    return m_declEnd;
}

long SourceText::procIndexOfLine(long i) const
{
    const auto &procs = procedures();
    if (i <= m_declEnd || procs.empty())
        return -1;
    // The tools ask line after line: the procedure found last, or the one after it, mostly
    // holds the line. Procedures start in ascending order, so the checks make any hint safe.
    auto holds = [&](std::size_t p) {
        return procs[p].start <= i && (p + 1 == procs.size() || i < procs[p + 1].start);
    };
    const std::size_t hint = m_procHint;
    if (hint < procs.size() && holds(hint))
        return static_cast<long>(hint);
    if (hint + 1 < procs.size() && holds(hint + 1)) {
        m_procHint = hint + 1;
        return static_cast<long>(hint + 1);
    }
    auto it = std::upper_bound(procs.begin(), procs.end(), i,
                               [](long line, const ProcInfo &p) { return line < p.start; });
    if (it == procs.begin())
        return -1;
    m_procHint = static_cast<std::size_t>(it - procs.begin()) - 1;
    return static_cast<long>(m_procHint);
}

// --- word index --------------------------------------------------------------------------------

void SourceText::buildWords() const
{
    m_words.clear();
    const long n = count();
    for (long i = 1; i <= n; ++i)
        m_words.addLine(line(i), static_cast<std::uint32_t>(i));
    m_wordsValid = true;
}

void SourceText::buildIndexes(bool words) const
{
    if (!m_procsValid)
        buildProcs();
    if (words && !m_wordsValid)
        buildWords();
}

bool SourceText::hasWordFrom(std::string_view word, long startLine) const
{
    if (!m_wordsValid)
        buildWords();
    return static_cast<long>(m_words.lastLineOf(word)) >= startLine;
}

// --- diff --------------------------------------------------------------------------------------

std::string SourceText::unifiedDiff(const std::string &displayPath) const
{
    if (m_edits == 0)
        return {};
    std::string now = render();
    if (now == m_buf)
        return {};

    // Physical lines of both versions; a new line's origin is the index of the old physical line
    // it stands for (-1 for an inserted line). Lines are never removed, so the old lines appear
    // in order.
    std::vector<std::string_view> oldLines, newLines;
    std::vector<long> origin;
    auto split = [](std::string_view text, std::vector<std::string_view> &out) {
        std::size_t pos = 0;
        while (pos < text.size()) {
            std::size_t nl = text.find('\n', pos);
            std::size_t end = nl == std::string_view::npos ? text.size() : nl;
            std::string_view l = text.substr(pos, end - pos);
            if (!l.empty() && l.back() == '\r')
                l.remove_suffix(1);
            out.push_back(l);
            pos = nl == std::string_view::npos ? text.size() : nl + 1;
        }
    };
    split(std::string_view(m_buf).substr(0, m_codeStart), oldLines);
    std::size_t headerLines = oldLines.size();
    split(std::string_view(m_buf).substr(m_codeStart), oldLines);
    split(now, newLines);
    // Map each original code line to its first old physical index.
    std::vector<long> oldIndexOfOrig;
    {
        long phys = static_cast<long>(headerLines);
        std::uint32_t orig = 0;
        // Count hidden lines per original line to step through the old physical lines.
        std::vector<std::uint32_t> hiddenCount;
        std::uint32_t origCount = 0;
        for (const Line &l : m_lines)
            if (l.orig() != kInserted)
                origCount = std::max<std::uint32_t>(origCount, l.orig() + 1u);
        hiddenCount.assign(origCount, 0);
        for (const auto &[o, h] : m_hidden)
            if (o < origCount)
                hiddenCount[o] = static_cast<std::uint32_t>(
                    std::count(m_buf.begin() + h.off, m_buf.begin() + h.off + h.len, '\n') +
                    (h.len > 0 && m_buf[h.off + h.len - 1] != '\n' ? 1 : 0));
        oldIndexOfOrig.resize(origCount);
        for (; orig < origCount; ++orig) {
            oldIndexOfOrig[orig] = phys;
            phys += 1 + hiddenCount[orig];
        }
        for (std::size_t k = 0; k < headerLines; ++k)
            origin.push_back(static_cast<long>(k));
        for (const Line &l : m_lines) {
            if (l.orig() == kInserted) {
                origin.push_back(-1);
                continue;
            }
            long base = oldIndexOfOrig[l.orig()];
            origin.push_back(base);
            for (std::uint32_t h = 0; h < hiddenCount[l.orig()]; ++h)
                origin.push_back(base + 1 + h);
        }
    }
    if (origin.size() != newLines.size()) {
        origin.resize(newLines.size(), -1);
    }

    return tolvane::unifiedDiff(oldLines, newLines, origin, displayPath);
}

std::vector<long> SourceText::lineNumbersAsRead() const
{
    auto lineEnds = [this](std::size_t from, std::size_t len) {
        return static_cast<long>(std::count(m_buf.begin() + static_cast<std::ptrdiff_t>(from),
                                            m_buf.begin() + static_cast<std::ptrdiff_t>(from + len),
                                            '\n'));
    };
    // Lines are never removed, so the lines as read are 0 .. n - 1 in m_lines' orig fields.
    std::size_t readCount = 0;
    for (const Line &l : m_lines)
        readCount += l.orig() != kInserted;
    // Physical line of each line as read: header lines, then each code line followed by the
    // hidden Attribute lines attached to it.
    std::vector<long> hiddenAfter(readCount, 0);
    for (const auto &[orig, hidden] : m_hidden)
        if (orig < readCount)
            hiddenAfter[orig] = lineEnds(hidden.off, hidden.len);
    std::vector<long> physical(readCount);
    long next = lineEnds(0, m_codeStart) + 1;
    for (std::size_t k = 0; k < readCount; ++k) {
        physical[k] = next;
        next += 1 + hiddenAfter[k];
    }
    std::vector<long> result;
    result.reserve(m_lines.size());
    for (const Line &l : m_lines)
        result.push_back(l.orig() == kInserted ? 0 : physical[l.orig()]);
    return result;
}

} // namespace tolvane
