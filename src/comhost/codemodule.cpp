// The code module and its pane over the IDE's CodeModule and CodePane.
#include "comhost/comhost.h"

#include "text/codepage.h"
#include "vbide/vberror.h"

#include <algorithm>
#include <optional>

namespace tolvane::addin {

namespace {

// A line break inside a text given to ReplaceLine or InsertLines: refused as the file-backed
// model refuses it (the IDE would split it into several lines).
void checkSingleLine(std::string_view text)
{
    if (text.find('\n') != std::string_view::npos || (!text.empty() && text.back() == '\r'))
        throw VBError(vbErrInvalidCall);
}

} // namespace

// --- code module ---------------------------------------------------------------------------

ComCodeModule::ComCodeModule(ComPtr<IDispatch> module, Late &late)
    : m_module(std::move(module)), m_late(late)
{}

long ComCodeModule::CountOfLines() const
{
    return m_late.number(m_module.get(), "CodeModule", L"CountOfLines");
}

const std::wstring *ComCodeModule::cachedLine(long line) const
{
    const long run = m_late.run();
    if (run == 0)
        return nullptr;
    if (m_copyRun != run) {
        m_copyRun = run;
        m_copyFailed = true;
        m_copy.clear();
        m_copyValid.clear();
        try {
            const long n = CountOfLines();
            if (n > 0) {
                std::wstring all =
                    m_late.text(m_module.get(), "CodeModule", L"Lines", {vLong(1), vLong(n)});
                // The IDE joins the lines with CR LF; a line holds no line feed.
                std::vector<std::wstring> lines;
                for (std::size_t start = 0;;) {
                    std::size_t end = all.find(L"\r\n", start);
                    lines.push_back(
                        all.substr(start, end == std::wstring::npos ? end : end - start));
                    if (end == std::wstring::npos)
                        break;
                    start = end + 2;
                }
                if (static_cast<long>(lines.size()) == n) {
                    m_copy = std::move(lines);
                    m_copyValid.assign(m_copy.size(), true);
                    m_copyFailed = false;
                }
            }
        } catch (const VBError &) {
            // Read line by line instead: an error is then raised by the line that has it.
        }
    }
    if (m_copyFailed || line < 1 || line > static_cast<long>(m_copy.size()) ||
        !m_copyValid[static_cast<std::size_t>(line - 1)])
        return nullptr;
    return &m_copy[static_cast<std::size_t>(line - 1)];
}

std::string ComCodeModule::Lines(long startLine, long count) const
{
    if (count == 1) {
        if (const std::wstring *wide = cachedLine(startLine))
            return fromWide(startLine, *wide);
        return fromWide(startLine, m_late.text(m_module.get(), "CodeModule", L"Lines",
                                               {vLong(startLine), vLong(count)}));
    }
    return wideToCp1252(
        m_late.text(m_module.get(), "CodeModule", L"Lines", {vLong(startLine), vLong(count)}));
}

std::string ComCodeModule::fromWide(long startLine, const std::wstring &wide) const
{
    std::vector<LostChar> lost;
    std::string bytes = wideToCp1252(wide, &lost);
    if (lost.empty()) {
        m_lossy.erase(startLine);
    } else {
        // Remember the characters the bytes cannot hold, for a ReplaceLine of this line
        // that keeps them (a number put in front, an apostrophe, a new indentation).
        Lossy memo;
        memo.bytes = bytes;
        memo.spanStart = lost.front().bytePos;
        memo.spanLength = lost.back().bytePos + 1 - memo.spanStart;
        std::size_t wideStart = 0, bytePos = 0;
        // Byte positions and UTF-16 positions differ only after a surrogate pair.
        std::size_t extra = 0;
        for (const auto &l : lost) {
            if (l.bytePos == memo.spanStart)
                wideStart = l.bytePos + extra;
            extra += l.wide.size() - 1;
            bytePos = l.bytePos;
        }
        std::size_t wideEnd = bytePos + extra + 1;
        memo.span = wide.substr(wideStart, wideEnd - wideStart);
        m_lossy[startLine] = std::move(memo);
    }
    return bytes;
}

std::wstring ComCodeModule::toWide(long line, std::string_view bytes) const
{
    auto it = m_lossy.find(line);
    if (it == m_lossy.end())
        return cp1252ToWide(bytes);
    const Lossy &memo = it->second;
    std::string_view span = std::string_view(memo.bytes).substr(memo.spanStart, memo.spanLength);
    std::size_t at = bytes.find(span);
    if (at == std::string_view::npos)
        return cp1252ToWide(bytes);
    return cp1252ToWide(bytes.substr(0, at)) + memo.span +
           cp1252ToWide(bytes.substr(at + span.size()));
}

void ComCodeModule::ReplaceLine(long line, std::string_view text)
{
    checkSingleLine(text);
    Bstr b(toWide(line, text));
    // The characters put back stay in the line: what is remembered of them follows the new
    // text, so that writing the line again (a run undone) keeps them too.
    std::optional<Lossy> carried;
    if (auto it = m_lossy.find(line); it != m_lossy.end()) {
        const Lossy &memo = it->second;
        std::size_t at =
            text.find(std::string_view(memo.bytes).substr(memo.spanStart, memo.spanLength));
        if (at != std::string_view::npos)
            carried = Lossy{std::string(text), memo.span, at, memo.spanLength};
    }
    m_late.call(m_module.get(), "CodeModule", L"ReplaceLine", {vLong(line), vBstr(b.get())},
                nullptr, DISPATCH_METHOD);
    if (carried)
        m_lossy[line] = std::move(*carried);
    else
        m_lossy.erase(line);
    if (line >= 1 && line <= static_cast<long>(m_copyValid.size()))
        m_copyValid[static_cast<std::size_t>(line - 1)] = false;
}

void ComCodeModule::InsertLines(long line, std::string_view text)
{
    checkSingleLine(text);
    Bstr b(cp1252ToWide(text));
    m_late.call(m_module.get(), "CodeModule", L"InsertLines", {vLong(line), vBstr(b.get())},
                nullptr, DISPATCH_METHOD);
    // Lines from `line` on moved down by one.
    std::map<long, Lossy> moved;
    for (auto &[index, memo] : m_lossy)
        moved.emplace(index >= line ? index + 1 : index, std::move(memo));
    m_lossy = std::move(moved);
    if (line >= 1 && line <= static_cast<long>(m_copy.size()) + 1) {
        m_copy.insert(m_copy.begin() + (line - 1), std::wstring());
        m_copyValid.insert(m_copyValid.begin() + (line - 1), false);
    } else {
        m_copyRun = 0; // where it went is the IDE's to say: read the module again
    }
}

void ComCodeModule::DeleteLines(long startLine, long count)
{
    m_late.call(m_module.get(), "CodeModule", L"DeleteLines", {vLong(startLine), vLong(count)},
                nullptr, DISPATCH_METHOD);
    // Lines after the removed ones moved up.
    std::map<long, Lossy> moved;
    for (auto &[index, memo] : m_lossy)
        if (index < startLine)
            moved.emplace(index, std::move(memo));
        else if (index >= startLine + count)
            moved.emplace(index - count, std::move(memo));
    m_lossy = std::move(moved);
    if (startLine >= 1 && count >= 0 && startLine + count - 1 <= static_cast<long>(m_copy.size())) {
        m_copy.erase(m_copy.begin() + (startLine - 1), m_copy.begin() + (startLine - 1 + count));
        m_copyValid.erase(m_copyValid.begin() + (startLine - 1),
                          m_copyValid.begin() + (startLine - 1 + count));
    } else {
        m_copyRun = 0;
    }
}

std::string ComCodeModule::ProcOfLine(long line, ProcKind &kind) const
{
    long k = static_cast<long>(kind);
    std::wstring name =
        m_late.text(m_module.get(), "CodeModule", L"ProcOfLine", {vLong(line), vRefLong(&k)});
    kind = static_cast<ProcKind>(k);
    return wideToCp1252(name);
}

long ComCodeModule::ProcBodyLine(std::string_view procName, ProcKind kind) const
{
    Bstr b(cp1252ToWide(procName));
    return m_late.number(m_module.get(), "CodeModule", L"ProcBodyLine",
                         {vBstr(b.get()), vLong(static_cast<long>(kind))});
}

bool ComCodeModule::Find(std::string_view target, long &startLine, long &startColumn, long &endLine,
                         long &endColumn, bool wholeWord, bool matchCase, bool patternSearch) const
{
    Bstr b(cp1252ToWide(target));
    Variant r;
    m_late.call(m_module.get(), "CodeModule", L"Find",
                {vBstr(b.get()), vRefLong(&startLine), vRefLong(&startColumn), vRefLong(&endLine),
                 vRefLong(&endColumn), vBool(wholeWord), vBool(matchCase), vBool(patternSearch)},
                &r.v, DISPATCH_METHOD);
    if (r.v.vt != VT_BOOL && FAILED(VariantChangeType(&r.v, &r.v, 0, VT_BOOL)))
        throw VBError(13);
    return r.v.boolVal != VARIANT_FALSE;
}

class CodePane &ComCodeModule::CodePane()
{
    if (!m_pane)
        m_pane = std::make_unique<ComCodePane>(m_module.get(), m_late);
    return *m_pane;
}

// The pane is asked of the module at every call: the user may have closed the one shown before.
void ComCodePane::Show()
{
    ComPtr<IDispatch> pane = m_late.object(m_module, "CodeModule", L"CodePane");
    m_late.call(pane.get(), "CodePane", L"Show", {}, nullptr, DISPATCH_METHOD);
}

void ComCodePane::SetSelection(long startLine, long startColumn, long endLine, long endColumn)
{
    ComPtr<IDispatch> pane = m_late.object(m_module, "CodeModule", L"CodePane");
    m_late.call(pane.get(), "CodePane", L"SetSelection",
                {vLong(startLine), vLong(startColumn), vLong(endLine), vLong(endColumn)}, nullptr,
                DISPATCH_METHOD);
}

} // namespace tolvane::addin
