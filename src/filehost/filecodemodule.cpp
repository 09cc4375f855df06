/*
 * Implements the code-module interface over a SourceText. Each call checks its 1-based line
 * arguments and throws VBError(vbErrSubscript) when they fall outside the text, then reads or
 * edits through the SourceText, which holds the lines, their line ends and the procedure table.
 * Edits refuse text that would split into more lines, so the line count stays what the caller
 * expects. Find scans line by line, but sends a case-insensitive whole-word search for a single
 * word to the text's word lookup.
 */
#include "filehost/fileproject.h"

#include "filehost/sourcetext.h"
#include "text/codepage.h"
#include "vbide/vberror.h"

namespace tolvane {
namespace {

// A line feed breaks a line, and so does a carriage return at the end of a line that ends in a
// bare line feed (the two would read back as one CRLF). A carriage return anywhere else is a
// character of the line, kept as it was read: "x\r\r\n" is the line "x\r" with a CRLF end, and
// a tool must be able to write such a line back.
void checkNoLineBreak(std::string_view text, bool endsInBareLf)
{
    if (text.find('\n') != std::string_view::npos ||
        (endsInBareLf && !text.empty() && text.back() == '\r'))
        throw VBError(vbErrInvalidCall);
}

} // namespace

FileCodeModule::FileCodeModule(std::unique_ptr<SourceText> text) : m_text(std::move(text))
{}
FileCodeModule::~FileCodeModule() = default;

long FileCodeModule::CountOfLines() const
{
    return m_text->count();
}

std::string_view FileCodeModule::lineView(long line) const
{
    return m_text->line(line);
}

std::string FileCodeModule::Lines(long startLine, long count) const
{
    if (count < 0 || startLine < 1 || startLine > m_text->count() ||
        startLine + count - 1 > m_text->count())
        throw VBError(vbErrSubscript);
    if (count == 1)
        return std::string(m_text->line(startLine));
    std::string out;
    for (long i = startLine; i < startLine + count; ++i) {
        if (i > startLine)
            out += "\r\n";
        out += m_text->line(i);
    }
    return out;
}

std::string_view FileCodeModule::lineText(long line, std::string &) const
{
    if (line < 1 || line > m_text->count())
        throw VBError(vbErrSubscript);
    return m_text->line(line);
}

void FileCodeModule::ReplaceLine(long line, std::string_view text)
{
    if (line < 1 || line > m_text->count())
        throw VBError(vbErrSubscript);
    checkNoLineBreak(text, m_text->endsInBareLf(line));
    m_text->replace(line, text);
}

void FileCodeModule::InsertLines(long line, std::string_view text)
{
    // Allowing count + 1 lets a line be appended after the last one.
    if (line < 1 || line > m_text->count() + 1)
        throw VBError(vbErrSubscript);
    // An inserted line takes the end the text gives new lines, so the trailing-CR rule is checked
    // against that end rather than a neighbour's.
    checkNoLineBreak(text, m_text->insertsEndInBareLf());
    m_text->insert(line, text);
}

void FileCodeModule::DeleteLines(long startLine, long count)
{
    if (count < 0 || startLine < 1 || startLine + count - 1 > m_text->count())
        throw VBError(vbErrSubscript);
    // Each removal shifts the following lines up, so removing startLine count times takes out the
    // whole range.
    for (long i = 0; i < count; ++i)
        m_text->remove(startLine);
}

std::string FileCodeModule::ProcOfLine(long line, ProcKind &kind) const
{
    std::string unused;
    return std::string(procOfLine(line, kind, unused));
}

std::string_view FileCodeModule::procOfLine(long line, ProcKind &kind, std::string &) const
{
    if (line < 1 || line > m_text->count())
        throw VBError(vbErrSubscript);
    long p = m_text->procIndexOfLine(line);
    // A line outside every procedure, such as a declaration line, reports kind Proc and an empty
    // name.
    if (p < 0) {
        kind = ProcKind::Proc;
        return {};
    }
    const ProcInfo &proc = m_text->procedures()[static_cast<std::size_t>(p)];
    kind = proc.kind;
    return proc.name;
}

long FileCodeModule::ProcBodyLine(std::string_view procName, ProcKind kind) const
{
    // Returns the header line of the first procedure whose kind matches and whose name equals
    // procName, ignoring case in Windows-1252.
    for (const ProcInfo &proc : m_text->procedures())
        if (proc.kind == kind && equalsNoCase1252(proc.name, procName))
            return proc.header;
    throw VBError(vbErrSubNotDefined);
}

bool FileCodeModule::Find(std::string_view target, long &startLine, long &, long &, long &,
                          bool wholeWord, bool matchCase, bool patternSearch) const
{
    if (patternSearch)
        throw VBError(vbErrInvalidCall);
    if (target.empty())
        return false;
    // Only startLine is read, as the first line to search (below 1 means 1); no match position is
    // written back to any argument.
    long from = startLine < 1 ? 1 : startLine;
    if (from > m_text->count())
        return false;
    // A case-insensitive whole-word search for text that is one word goes to the text's word
    // lookup instead of scanning every line.
    if (wholeWord && !matchCase && isWord1252(target))
        return m_text->hasWordFrom(target, from);

    // General case: scan the lines.
    std::string key = matchCase ? std::string(target) : upper1252(target);
    for (long i = from; i <= m_text->count(); ++i) {
        std::string_view raw = m_text->line(i);
        std::string upper;
        std::string_view t = raw;
        if (!matchCase) {
            upper = upper1252(raw);
            t = upper;
        }
        // Every occurrence on the line is tried, the next search starting one byte after the last,
        // so overlapping matches are seen too.
        for (std::size_t at = t.find(key); at != std::string_view::npos; at = t.find(key, at + 1)) {
            if (!wholeWord)
                return true;
            // A side is a boundary when the neighbour is no word character, or when the key's own
            // end there is none: in "XAB" the key "AB" at 1 fails, while in "X.B" the key ".B" at
            // 1 passes, since '.' is no word character.
            bool before = at == 0 || !isWordChar1252(t[at - 1]) || !isWordChar1252(key.front());
            std::size_t after = at + key.size();
            bool afterOk =
                after >= t.size() || !isWordChar1252(t[after]) || !isWordChar1252(key.back());
            if (before && afterOk)
                return true;
        }
    }
    return false;
}

} // namespace tolvane
