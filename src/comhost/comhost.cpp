/*
 * Wraps the IDE's extensibility objects behind the add-in's model classes, reaching each of them
 * through late-bound IDispatch calls made by `m_late`: code modules and their panes, components,
 * projects, the VBE, command bars and the click events of their controls. Text crosses between the
 * IDE's UTF-16 and the model's cp1252 bytes, and each line keeps a memo of the characters cp1252
 * cannot hold, so a later ReplaceLine of that line can put them back. Parents create child
 * wrappers lazily and keep them. While the run number is nonzero, module lines and component
 * lookups are cached, and the cache is dropped when that number changes. For a click,
 * CommandBarEvents gets the IDE's events object, and listen advises a ClickSink that forwards
 * Click through clicked to the Click callback; the destructor detaches the sink and unadvises it.
 */
#include "comhost/comhost.h"

#include "comhost/trace.h"
#include "text/codepage.h"
#include "vbide/vberror.h"

#include <ocidl.h>
#include <olectl.h>

#include <algorithm>
#include <cstdio>

namespace tolvane::addin {

namespace {

std::wstring wide1252(std::string_view bytes) { return cp1252ToWide(bytes); }

// A line break inside a text given to ReplaceLine or InsertLines: refused as the file-backed
// model refuses it (the IDE would split it into several lines).
void checkSingleLine(std::string_view text)
{
    // For example, "a\r\nb" is refused for its line feed and "abc\r" for its trailing CR, while a
    // CR in the middle of the text passes.
    if (text.find('\n') != std::string_view::npos || (!text.empty() && text.back() == '\r'))
        throw VBError(vbErrInvalidCall);
}

} // namespace

// --- code module ---------------------------------------------------------------------------

ComCodeModule::ComCodeModule(ComPtr<IDispatch> module, Late &late)
    : m_module(std::move(module)), m_late(late)
{
}

long ComCodeModule::CountOfLines() const
{
    return m_late.number(m_module.get(), "CodeModule", L"CountOfLines");
}

// Returns a line from a copy of the whole module, read in one call per run. It returns null with
// no run, after a failed or mismatched read, for a line out of range, or for a line edited since
// the read; the caller then asks the IDE for that line alone.
const std::wstring *ComCodeModule::cachedLine(long line) const
{
    const long run = m_late.run();
    // Run 0 means no caching, so every single-line read goes to the IDE.
    if (run == 0)
        return nullptr;
    if (m_copyRun != run) {
        m_copyRun = run;
        // Set to failed before reading, and `m_copyRun` is already updated, so a throw or a count
        // mismatch leaves the copy unused until the run changes; the read is not tried again
        // within the same run.
        m_copyFailed = true;
        m_copy.clear();
        m_copyValid.clear();
        try {
            // An empty module leaves the copy empty and failed, so every line reads through the
            // IDE.
            const long n = CountOfLines();
            if (n > 0) {
                std::wstring all =
                    m_late.text(m_module.get(), "CodeModule", L"Lines", {vLong(1), vLong(n)});
                // The IDE joins the lines with CR LF; a line holds no line feed.
                std::vector<std::wstring> lines;
                for (std::size_t start = 0;;) {
                    std::size_t end = all.find(L"\r\n", start);
                    // For example, "a\r\nb" gives "a" then "b": the last piece runs to npos. A
                    // text ending in CR LF would add an empty last piece.
                    lines.push_back(all.substr(start, end == std::wstring::npos ? end : end - start));
                    if (end == std::wstring::npos)
                        break;
                    start = end + 2;
                }
                // Any disagreement between the pieces and CountOfLines discards the split, since
                // line numbers would no longer match.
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
    // Lines replaced or inserted since the read are marked invalid, so the IDE is asked for them.
    if (m_copyFailed || line < 1 || line > static_cast<long>(m_copy.size()) ||
        !m_copyValid[static_cast<std::size_t>(line - 1)])
        return nullptr;
    // The pointer goes into `m_copy`; InsertLines and DeleteLines change that vector, so it must
    // be used at once.
    return &m_copy[static_cast<std::size_t>(line - 1)];
}

std::string ComCodeModule::Lines(long startLine, long count) const
{
    // Only single-line reads pass through the cache and record a memo; reads of several lines
    // convert directly and leave `m_lossy` as it is.
    if (count == 1) {
        if (const std::wstring *wide = cachedLine(startLine))
            return fromWide(startLine, *wide);
        return fromWide(startLine, m_late.text(m_module.get(), "CodeModule", L"Lines",
                                               {vLong(startLine), vLong(count)}));
    }
    return wideToCp1252(
        m_late.text(m_module.get(), "CodeModule", L"Lines", {vLong(startLine), vLong(count)}));
}

// Converts one line and keeps the per-line memo in step: the memo is dropped when nothing is lost
// and replaced otherwise.
std::string ComCodeModule::fromWide(long startLine, const std::wstring &wide) const
{
    std::vector<LostChar> lost;
    std::string bytes = wideToCp1252(wide, &lost);
    if (lost.empty()) {
        // A stale memo is forgotten, so toWide splices no old characters into a line that now
        // converts fully.
        m_lossy.erase(startLine);
    } else {
        // Remember the characters the bytes cannot hold, for a ReplaceLine of this line
        // that keeps them (a number put in front, an apostrophe, a new indentation).
        Lossy memo;
        memo.bytes = bytes;
        // The span runs from the first lost byte through the last one, with any convertible bytes
        // between them; lost bytes at 3 and 7 give spanStart 3 and spanLength 5.
        memo.spanStart = lost.front().bytePos;
        memo.spanLength = lost.back().bytePos + 1 - memo.spanStart;
        std::size_t wideStart = 0, bytePos = 0;
        // Byte positions and UTF-16 positions differ only after a surrogate pair.
        std::size_t extra = 0;
        // `extra` counts the UTF-16 units beyond one per lost character. For lost bytes 2 (a
        // surrogate pair) and 5, wideStart is 2, extra ends at 1 and wideEnd is 5+1+1=7, so the
        // wide span is [2,7).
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

// Finds the first occurrence of the memo's span bytes in the new text and splices the remembered
// UTF-16 characters in their place, converting the text before and after them. If the span was
// edited away, plain conversion is used and those characters are lost.
std::wstring ComCodeModule::toWide(long line, std::string_view bytes) const
{
    auto it = m_lossy.find(line);
    if (it == m_lossy.end())
        return wide1252(bytes);
    const Lossy &memo = it->second;
    std::string_view span = std::string_view(memo.bytes).substr(memo.spanStart, memo.spanLength);
    std::size_t at = bytes.find(span);
    if (at == std::string_view::npos)
        return wide1252(bytes);
    return wide1252(bytes.substr(0, at)) + memo.span + wide1252(bytes.substr(at + span.size()));
}

void ComCodeModule::ReplaceLine(long line, std::string_view text)
{
    checkSingleLine(text);
    // Uses the memo left by the last single-line read of this line, so a caller that read it,
    // prefixed a number and wrote it back keeps its characters.
    Bstr b(toWide(line, text));
    m_late.call(m_module.get(), "CodeModule", L"ReplaceLine", {vLong(line), vBstr(b.get())}, nullptr,
                DISPATCH_METHOD);
    // The memo goes after every write, used or not; the next read of the line records it again.
    m_lossy.erase(line);
    // The cached copy of this line is now stale; a line outside the copy needs no marking.
    if (line >= 1 && line <= static_cast<long>(m_copyValid.size()))
        m_copyValid[static_cast<std::size_t>(line - 1)] = false;
}

void ComCodeModule::InsertLines(long line, std::string_view text)
{
    checkSingleLine(text);
    // New text has no memo, so it is converted plainly.
    Bstr b(wide1252(text));
    m_late.call(m_module.get(), "CodeModule", L"InsertLines", {vLong(line), vBstr(b.get())},
                nullptr, DISPATCH_METHOD);
    // Lines from `line` on moved down by one.
    std::map<long, Lossy> moved;
    // Memo keys at or after `line` move down by one: inserting at 5 turns memos for 3, 5 and 9
    // into 3, 6 and 10.
    for (auto &[index, memo] : m_lossy)
        moved.emplace(index >= line ? index + 1 : index, std::move(memo));
    m_lossy = std::move(moved);
    // The copy keeps step with an invalid placeholder, and `line` equal to size+1 appends one.
    // Otherwise a run of 0 differs from any live run, so the next cachedLine reads everything
    // again.
    if (line >= 1 && line <= static_cast<long>(m_copy.size()) + 1) {
        m_copy.insert(m_copy.begin() + (line - 1), std::wstring());
        m_copyValid.insert(m_copyValid.begin() + (line - 1), false);
    } else {
        m_copyRun = 0; // where it went is the IDE's to say: read the module again
    }
}

// `kind` goes in and comes back by reference, and the IDE may change it.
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
    Bstr b(wide1252(procName));
    return m_late.number(m_module.get(), "CodeModule", L"ProcBodyLine",
                         {vBstr(b.get()), vLong(static_cast<long>(kind))});
}

// The four position arguments pass by reference: they give where to start and receive the found
// range. A result that will not convert to a boolean raises error 13.
bool ComCodeModule::Find(std::string_view target, long &startLine, long &startColumn, long &endLine,
                         long &endColumn, bool wholeWord, bool matchCase, bool patternSearch) const
{
    Bstr b(wide1252(target));
    Variant r;
    m_late.call(m_module.get(), "CodeModule", L"Find",
                {vBstr(b.get()), vRefLong(&startLine), vRefLong(&startColumn), vRefLong(&endLine),
                 vRefLong(&endColumn), vBool(wholeWord), vBool(matchCase), vBool(patternSearch)},
                &r.v, DISPATCH_METHOD);
    if (r.v.vt != VT_BOOL && FAILED(VariantChangeType(&r.v, &r.v, 0, VT_BOOL)))
        throw VBError(13);
    return r.v.boolVal != VARIANT_FALSE;
}

// Created on first use and kept; the pane stores the module's raw pointer and lives no longer than
// this module.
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

// --- components and projects --------------------------------------------------------------

ComVBComponent::ComVBComponent(ComPtr<IDispatch> component, Late &late)
    : m_component(std::move(component)), m_late(late)
{
}

std::string ComVBComponent::Name() const
{
    return wideToCp1252(m_late.text(m_component.get(), "VBComponent", L"Name"));
}

CodeModule &ComVBComponent::CodeModule()
{
    // The code module wrapper is created once, on first use, and kept for later calls.
    if (!m_module)
        m_module = std::make_unique<ComCodeModule>(
            m_late.object(m_component.get(), "VBComponent", L"CodeModule"), m_late);
    return *m_module;
}

ComVBComponents::ComVBComponents(ComPtr<IDispatch> components, Late &late)
    : m_components(std::move(components)), m_late(late)
{
}

long ComVBComponents::Count() const
{
    return m_late.number(m_components.get(), "VBComponents", L"Count");
}

// Looks up components already returned in this run: by index when `index` is above 0, by name
// otherwise. A run change clears both maps and reports a miss, which also syncs `m_run` for
// remember.
VBComponent *ComVBComponents::seenThisRun(long index, std::string_view name)
{
    if (m_late.run() == 0)
        return nullptr;
    if (m_run != m_late.run()) {
        m_run = m_late.run();
        m_byIndex.clear();
        m_byName.clear();
        return nullptr;
    }
    if (index > 0) {
        auto it = m_byIndex.find(index);
        return it == m_byIndex.end() ? nullptr : it->second;
    }
    auto it = m_byName.find(name);
    return it == m_byName.end() ? nullptr : it->second;
}

// Records the component only for the current run and only for a usable key. By index it
// overwrites; by name, emplace keeps the first entry.
VBComponent &ComVBComponents::remember(long index, std::string_view name, VBComponent &component)
{
    if (m_late.run() != 0 && m_run == m_late.run() && (index > 0 || !name.empty())) {
        if (index > 0)
            m_byIndex[index] = &component;
        else
            m_byName.emplace(std::string(name), &component);
    }
    return component;
}

// Indexes of 0 or less skip the cache and go straight to the IDE, which decides on the error.
VBComponent &ComVBComponents::Item(long index)
{
    if (VBComponent *seen = index > 0 ? seenThisRun(index, {}) : nullptr)
        return *seen;
    return remember(index, {},
                    m_items.get(m_late.object(m_components.get(), "VBComponents", L"Item", {vLong(index)}),
                                m_late));
}

VBComponent &ComVBComponents::Item(std::string_view name)
{
    if (VBComponent *seen = name.empty() ? nullptr : seenThisRun(0, name))
        return *seen;
    return remember(0, name, m_items.get(componentByName(m_late, m_components.get(), name), m_late));
}

ComVBProject::ComVBProject(ComPtr<IDispatch> project, Late &late)
    : m_project(std::move(project)), m_late(late)
{
}

std::string ComVBProject::Name() const
{
    return wideToCp1252(m_late.text(m_project.get(), "VBProject", L"Name"));
}

VBComponents &ComVBProject::VBComponents()
{
    if (!m_components)
        m_components = std::make_unique<ComVBComponents>(
            m_late.object(m_project.get(), "VBProject", L"VBComponents"), m_late);
    return *m_components;
}

ComVBProjects::ComVBProjects(ComPtr<IDispatch> projects, Late &late)
    : m_projects(std::move(projects)), m_late(late)
{
}

long ComVBProjects::Count() const
{
    return m_late.number(m_projects.get(), "VBProjects", L"Count");
}

// Projects are not cached per run; each Item asks the IDE again.
VBProject &ComVBProjects::Item(long index)
{
    return m_items.get(m_late.object(m_projects.get(), "VBProjects", L"Item", {vLong(index)}), m_late);
}

VBProject &ComVBProjects::Item(std::string_view key)
{
    return m_items.get(projectByName(m_late, m_projects.get(), key), m_late);
}

// Scans the projects in order, comparing names without case in cp1252. The first match wins, and
// no match raises subscript out of range.
ComPtr<IDispatch> projectByName(Late &late, IDispatch *projects, std::string_view name)
{
    const long n = late.number(projects, "VBProjects", L"Count");
    for (long i = 1; i <= n; ++i) {
        ComPtr<IDispatch> project = late.object(projects, "VBProjects", L"Item", {vLong(i)});
        if (equalsNoCase1252(wideToCp1252(late.text(project.get(), "VBProject", L"Name")), name))
            return project;
    }
    throw VBError(vbErrSubscript);
}

// Asks the IDE by name first. If that raises, it scans names without case in cp1252, and if the
// scan finds nothing the name lookup's own error is rethrown; errors raised inside the scan
// propagate instead.
ComPtr<IDispatch> componentByName(Late &late, IDispatch *components, std::string_view name)
{
    Bstr b(wide1252(name));
    try {
        return late.object(components, "VBComponents", L"Item", {vBstr(b.get())});
    } catch (const VBError &byName) {
        const long n = late.number(components, "VBComponents", L"Count");
        for (long i = 1; i <= n; ++i) {
            ComPtr<IDispatch> component = late.object(components, "VBComponents", L"Item", {vLong(i)});
            if (equalsNoCase1252(wideToCp1252(late.text(component.get(), "VBComponent", L"Name")), name))
                return component;
        }
        throw;
    }
}

ComVBE::ComVBE(ComPtr<IDispatch> vbe) : m_vbe(std::move(vbe)) {}

ComVBE::~ComVBE() = default;

// Any failure, whether a throw, a value not convertible to a 4-byte integer or a handle that names
// no window, gives 0. The handle is sign-extended from 32 bits through LONG_PTR.
std::intptr_t ComVBE::MainWindowHandle()
{
    try {
        ComPtr<IDispatch> window = m_late.object(m_vbe.get(), "VBE", L"MainWindow");
        Variant handle;
        m_late.call(window.get(), "Window", L"hWnd", {}, &handle.v);
        if (FAILED(VariantChangeType(&handle.v, &handle.v, 0, VT_I4)))
            return 0;
        HWND hwnd = reinterpret_cast<HWND>(static_cast<LONG_PTR>(handle.v.lVal));
        return IsWindow(hwnd) ? reinterpret_cast<std::intptr_t>(hwnd) : 0;
    } catch (...) {
        trace("VBE.MainWindow.hWnd not read");
        return 0;
    }
}

VBProjects &ComVBE::VBProjects()
{
    if (!m_projects)
        m_projects =
            std::make_unique<ComVBProjects>(m_late.object(m_vbe.get(), "VBE", L"VBProjects"), m_late);
    return *m_projects;
}

// --- command bars ---------------------------------------------------------------------------

ComCommandBarControl::ComCommandBarControl(CommandBar &bar, int type, ComPtr<IDispatch> control,
                                           Late &late)
    : CommandBarControl(bar, type), m_control(std::move(control)), m_late(late)
{
}

// Tells each events object still alive that its control is gone; weak references keep this control
// from holding them alive.
ComCommandBarControl::~ComCommandBarControl()
{
    for (const auto &weak : m_bound)
        if (auto events = weak.lock())
            events->controlGone();
}

void ComCommandBarControl::setCaption(std::string caption)
{
    // The host is set first, so the base class's copy changes only when the put did not throw.
    // Captions are taken as UTF-8 here, not cp1252.
    Bstr b(utf8ToWide(caption));
    m_late.put(m_control.get(), "CommandBarControl", L"Caption", vBstr(b.get()));
    CommandBarControl::setCaption(std::move(caption));
}

void ComCommandBarControl::deleteInHost()
{
    m_late.call(m_control.get(), "CommandBarControl", L"Delete", {}, nullptr, DISPATCH_METHOD);
}

ComCommandBar::ComCommandBar(std::string name, ComPtr<IDispatch> bar, Late &late)
    : CommandBar(std::move(name)), m_bar(std::move(bar)), m_late(late)
{
}

// Each call adds a new control of `type` to the bar in the IDE.
std::unique_ptr<CommandBarControl> ComCommandBar::makeControl(int type)
{
    ComPtr<IDispatch> controls = m_late.object(m_bar.get(), "CommandBar", L"Controls");
    ComPtr<IDispatch> control = m_late.object(controls.get(), "CommandBarControls", L"Add", {vLong(type)});
    return std::make_unique<ComCommandBarControl>(*this, type, std::move(control), m_late);
}

CommandBar *ComCommandBars::Item(std::string_view name)
{
    // Upper-cased keys let names that differ only in case share one wrapper. A failed lookup is
    // not cached, so the next call asks again.
    std::string key = upper1252(name);
    if (auto it = m_bars.find(key); it != m_bars.end())
        return it->second.get();
    ComPtr<IDispatch> bar;
    try {
        ComPtr<IDispatch> bars = m_late.object(m_vbe, "VBE", L"CommandBars");
        Bstr b(utf8ToWide(name));
        bar = m_late.object(bars.get(), "CommandBars", L"Item", {vBstr(b.get())});
    } catch (const VBError &) {
        return nullptr; // no such bar
    }
    auto made = std::make_unique<ComCommandBar>(std::string(name), std::move(bar), m_late);
    CommandBar *result = made.get();
    m_bars.emplace(key, std::move(made));
    return result;
}

// Null for a control this host did not create.
IDispatch *dispatchOf(CommandBarControl *control)
{
    auto *own = dynamic_cast<ComCommandBarControl *>(control);
    return own ? own->dispatch() : nullptr;
}

// --- click events ---------------------------------------------------------------------------

namespace {

// Receives the click event dispinterface from the IDE, answering for the IID it was advised
// with as well as IDispatch and IUnknown. It holds no reference to its owner: the owner
// detaches it before it goes away, and clicks after that are answered and ignored.
class ClickSink final : public IDispatch {
public:
    // Holds a raw pointer and no reference; the owner must call detach before it goes.
    ClickSink(ComCommandBarEvents *owner) : m_owner(owner) {}
    void detach() { m_owner = nullptr; }
    /// Before each Advise: the event interface offered and Click's DISPID in it.
    void prepare(const IID &iid, DISPID click)
    {
        m_iid = iid;
        m_click = click;
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **out) override
    {
        if (!out)
            return E_POINTER;
        // It also answers for `m_iid`, so prepare must run before each Advise or the connection
        // point's query for its event interface fails.
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, m_iid)) {
            *out = static_cast<IDispatch *>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The count starts at 1 for the creator's reference, which listen hands to `m_sink`.
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_refs)); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        LONG n = InterlockedDecrement(&m_refs);
        // Freed when both the connection point and `m_sink` have let go.
        if (n == 0)
            delete this;
        return static_cast<ULONG>(n);
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *count) override
    {
        // It offers no type information, so callers must use GetIDsOfNames or the DISPID.
        if (count)
            *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR *names, UINT count, LCID,
                                            DISPID *ids) override
    {
        // Only a single name, "Click" in any case, is known; everything else gets DISPID_UNKNOWN.
        if (count == 1 && names && ids && lstrcmpiW(names[0], L"Click") == 0) {
            ids[0] = m_click;
            return S_OK;
        }
        for (UINT i = 0; ids && i < count; ++i)
            ids[i] = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS *params, VARIANT *,
                                     EXCEPINFO *, UINT *) override
    {
        // Other events are answered S_OK and ignored.
        if (id != m_click)
            return S_OK; // events this add-in does not handle
        try {
            // Click(CommandBarControl, ByRef handled, ByRef CancelDefault): reversed in rgvarg.
            VARIANT_BOOL *handledArg = nullptr, *cancelArg = nullptr;
            // In rgvarg, index 2 is the control, 1 is handled and 0 is cancel. Only by-reference
            // booleans are read and written back; any other shape reads as false and gets nothing
            // back.
            if (params && params->cArgs == 3) {
                if (params->rgvarg[1].vt == (VT_BOOL | VT_BYREF))
                    handledArg = params->rgvarg[1].pboolVal;
                if (params->rgvarg[0].vt == (VT_BOOL | VT_BYREF))
                    cancelArg = params->rgvarg[0].pboolVal;
            }
            bool handled = handledArg && *handledArg != VARIANT_FALSE;
            bool cancel = cancelArg && *cancelArg != VARIANT_FALSE;
            // After detach, clicks are still answered but reach nobody.
            if (m_owner)
                m_owner->clicked(handled, cancel);
            if (handledArg)
                *handledArg = handled ? VARIANT_TRUE : VARIANT_FALSE;
            if (cancelArg)
                *cancelArg = cancel ? VARIANT_TRUE : VARIANT_FALSE;
        } catch (...) {
        }
        // Always S_OK, even when the handler threw; the catch keeps exceptions from crossing the
        // COM call.
        return S_OK;
    }

private:
    LONG m_refs = 1;
    ComCommandBarEvents *m_owner;
    IID m_iid = IID_NULL;
    // Stays 1 until prepare sets it.
    DISPID m_click = 1;
};

// Click's DISPID in the type information `lib` holds for `iid`; false when it holds none.
bool clickIn(ITypeLib *lib, const IID &iid, DISPID &id)
{
    ComPtr<ITypeInfo> events;
    if (!lib || FAILED(lib->GetTypeInfoOfGuid(iid, events.put())) || !events)
        return false;
    LPOLESTR name = const_cast<LPOLESTR>(L"Click");
    return SUCCEEDED(events->GetIDsOfNames(&name, 1, &id));
}

bool clickInLibraryOf(ITypeInfo *info, const IID &iid, DISPID &id)
{
    ComPtr<ITypeLib> lib;
    UINT index = 0;
    // Finds the library holding `info` and looks up Click in the event interface there.
    return info && SUCCEEDED(info->GetContainingTypeLib(lib.put(), &index)) && clickIn(lib.get(), iid, id);
}

std::string hresultText(HRESULT hr)
{
    char text[16];
    // For example, E_FAIL prints as "0x80004005".
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
    return text;
}

} // namespace

// Tries three sources in order: the events object's type information, its class information and
// the registered libraries. The first one that knows `eventIid` sets `how`; otherwise the fallback
// is 1.
DISPID clickDispId(IUnknown *eventSource, const IID &eventIid, std::string *how)
{
    auto found = [&](DISPID id, const char *where) {
        if (how)
            *how = where;
        return id;
    };
    DISPID id = 1;
    ComPtr<IDispatch> dispatch;
    if (eventSource &&
        SUCCEEDED(eventSource->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(dispatch.put())))) {
        ComPtr<ITypeInfo> info;
        if (SUCCEEDED(dispatch->GetTypeInfo(0, LOCALE_USER_DEFAULT, info.put())) &&
            clickInLibraryOf(info.get(), eventIid, id))
            return found(id, "the events object's type information");
    }
    ComPtr<IProvideClassInfo> classInfo;
    if (eventSource && SUCCEEDED(eventSource->QueryInterface(IID_IProvideClassInfo,
                                                             reinterpret_cast<void **>(classInfo.put())))) {
        ComPtr<ITypeInfo> info;
        if (SUCCEEDED(classInfo->GetClassInfo(info.put())) && clickInLibraryOf(info.get(), eventIid, id))
            return found(id, "the events object's class information");
    }
    // Version 5.3 of each library is tried, VBIDE first.
    for (const GUID *libid : {&kLibidVBIDE, &kLibidVBAIDE}) {
        ComPtr<ITypeLib> lib;
        if (SUCCEEDED(LoadRegTypeLib(*libid, 5, 3, LOCALE_NEUTRAL, lib.put())) && clickIn(lib.get(), eventIid, id))
            return found(id, "the registered extensibility library");
    }
    return found(1, "no type information, the published 1");
}

ComCommandBarEvents::ComCommandBarEvents(ComPtr<IUnknown> source, ComCommandBarControl &control)
    : m_source(std::move(source)), m_control(&control)
{
}

// Collects candidate points: enumerated points whose interface is known, in the known order; the
// only point of a single-point object; or else FindConnectionPoint for each known interface. One
// sink is then advised to each candidate in turn until one accepts. If none accepts, the last
// HRESULT is thrown.
void ComCommandBarEvents::listen()
{
    ComPtr<IConnectionPointContainer> container;
    HRESULT hr = m_source->QueryInterface(IID_IConnectionPointContainer,
                                          reinterpret_cast<void **>(container.put()));
    if (FAILED(hr)) {
        trace("click events: the events object is no connection point container");
        throwFromHresult(hr);
    }
    // The points to try, each with the interface it is for and how it was found.
    struct Candidate {
        ComPtr<IConnectionPoint> point;
        IID iid;
        const char *how;
    };
    std::vector<Candidate> candidates;
    ComPtr<IEnumConnectionPoints> points;
    hr = container->EnumConnectionPoints(points.put());
    if (SUCCEEDED(hr) && points) {
        std::vector<Candidate> listed;
        for (;;) {
            IConnectionPoint *next = nullptr;
            ULONG fetched = 0;
            // The loop ends on anything but exactly one point fetched; each point fetched is
            // adopted, so its reference is released.
            if (points->Next(1, &next, &fetched) != S_OK || fetched != 1 || !next)
                break;
            Candidate c{ComPtr<IConnectionPoint>::adopt(next), IID_NULL, "EnumConnectionPoints"};
            // Points whose interface cannot be read are dropped.
            if (SUCCEEDED(c.point->GetConnectionInterface(&c.iid)))
                listed.push_back(std::move(c));
        }
        // The known event interfaces first, in their order; an object with a single point
        // publishes its event interface there, whatever its IID.
        for (const GUID *known : kClickEventInterfaces)
            for (auto &c : listed)
                if (c.point && IsEqualIID(c.iid, *known))
                    candidates.push_back(std::move(c));
        // The point check keeps a point already moved over as a known interface from being added
        // twice.
        if (listed.size() == 1 && listed.front().point)
            candidates.push_back(std::move(listed.front()));
        trace("click events: EnumConnectionPoints listed " + std::to_string(listed.size()) + " point(s)");
    } else {
        trace("click events: EnumConnectionPoints not available (" + hresultText(hr) + ")");
    }
    if (candidates.empty()) {
        for (const GUID *known : kClickEventInterfaces) {
            Candidate c{{}, *known, "FindConnectionPoint"};
            HRESULT found = container->FindConnectionPoint(*known, c.point.put());
            if (SUCCEEDED(found) && c.point)
                candidates.push_back(std::move(c));
            else
                trace("click events: FindConnectionPoint " + guidUtf8(*known) + " refused");
        }
    }
    // One sink serves every attempt and is re-prepared with each candidate's interface and DISPID.
    auto *sink = new ClickSink(this);
    m_sink = ComPtr<IDispatch>::adopt(sink);
    // With no candidate at all, the failure thrown is CONNECT_E_NOCONNECTION.
    HRESULT last = candidates.empty() ? HRESULT(CONNECT_E_NOCONNECTION) : S_OK;
    for (auto &c : candidates) {
        std::string how;
        const DISPID click = clickDispId(m_source.get(), c.iid, &how);
        sink->prepare(c.iid, click);
        hr = c.point->Advise(sink, &m_cookie);
        if (SUCCEEDED(hr)) {
            // The point and cookie are kept for Unadvise in the destructor.
            m_point = std::move(c.point);
            m_iid = c.iid;
            trace("click events: advised " + guidUtf8(c.iid) + " from " + c.how + ", Click DISPID " +
                  std::to_string(click) + " from " + how);
            return;
        }
        trace("click events: Advise " + guidUtf8(c.iid) + " from " + c.how + " refused (" + hresultText(hr) + ")");
        last = hr;
    }
    // Detached before release, so a point still holding the sink cannot call this object.
    sink->detach();
    m_sink.reset();
    throwFromHresult(last);
}

ComCommandBarEvents::~ComCommandBarEvents()
{
    // Detaches first, so a click arriving during teardown does not reach this object. A cookie of
    // 0 is taken as never advised.
    if (m_sink)
        static_cast<ClickSink *>(m_sink.get())->detach();
    if (m_point && m_cookie)
        m_point->Unadvise(m_cookie);
}

void ComCommandBarEvents::clicked(bool &handled, bool &cancelDefault)
{
    // With no control or no Click handler, the flags go back unchanged.
    if (m_control && Click)
        Click(*m_control, handled, cancelDefault);
}

std::shared_ptr<tolvane::CommandBarEvents> ComEvents::CommandBarEvents(CommandBarControl &control)
{
    // Only controls made by this host qualify; any other raises error 13.
    auto *com = dynamic_cast<ComCommandBarControl *>(&control);
    if (!com)
        throw VBError(13);
    ComPtr<IDispatch> events = m_late.object(m_vbe, "VBE", L"Events");
    // The events object may come back as VT_DISPATCH or VT_UNKNOWN (the VBA editor's library
    // types it as an IUnknown interface): it is kept as IUnknown, whatever it answers.
    Variant r;
    m_late.call(events.get(), "Events", L"CommandBarEvents", {vDispatch(com->dispatch())}, &r.v);
    ComPtr<IUnknown> source;
    // Reads `punkVal` for both kinds, since the VARIANT's dispatch and unknown pointers share one
    // slot.
    if ((r.v.vt == VT_DISPATCH || r.v.vt == VT_UNKNOWN) && r.v.punkVal)
        source = ComPtr<IUnknown>::share(r.v.punkVal);
    // An empty result raises error 91.
    if (!source)
        throw VBError(91);
    trace(std::string("click events: CommandBarEvents returned ") +
          (r.v.vt == VT_DISPATCH ? "VT_DISPATCH" : "VT_UNKNOWN"));
    auto result = std::make_shared<ComCommandBarEvents>(std::move(source), *com);
    // listen runs before bind, so a failure throws before the control is bound and the new object
    // is released.
    result->listen();
    // The control keeps a weak reference, so it can tell this object when it is deleted.
    com->bind(result);
    return result;
}

IUnknown *eventSourceOf(tolvane::CommandBarEvents *events)
{
    // Null for an events object this host did not create.
    auto *own = dynamic_cast<ComCommandBarEvents *>(events);
    return own ? own->source() : nullptr;
}

} // namespace tolvane::addin
