#include "comhost/comhost.h"

#include "text/codepage.h"
#include "vbide/vberror.h"

#include <ocidl.h>

#include <algorithm>

namespace tolvane::addin {

namespace {

std::wstring wide1252(std::string_view bytes) { return cp1252ToWide(bytes); }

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
{
}

long ComCodeModule::CountOfLines() const
{
    return m_late.number(m_module.get(), "CodeModule", L"CountOfLines");
}

std::string ComCodeModule::Lines(long startLine, long count) const
{
    std::wstring wide =
        m_late.text(m_module.get(), "CodeModule", L"Lines", {vLong(startLine), vLong(count)});
    std::vector<LostChar> lost;
    std::string bytes = wideToCp1252(wide, &lost);
    if (count == 1) {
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
    }
    return bytes;
}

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
    Bstr b(toWide(line, text));
    m_late.call(m_module.get(), "CodeModule", L"ReplaceLine", {vLong(line), vBstr(b.get())}, nullptr,
                DISPATCH_METHOD);
    m_lossy.erase(line);
}

void ComCodeModule::InsertLines(long line, std::string_view text)
{
    checkSingleLine(text);
    Bstr b(wide1252(text));
    m_late.call(m_module.get(), "CodeModule", L"InsertLines", {vLong(line), vBstr(b.get())},
                nullptr, DISPATCH_METHOD);
    // Lines from `line` on moved down by one.
    std::map<long, Lossy> moved;
    for (auto &[index, memo] : m_lossy)
        moved.emplace(index >= line ? index + 1 : index, std::move(memo));
    m_lossy = std::move(moved);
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
    Bstr b(wide1252(procName));
    return m_late.number(m_module.get(), "CodeModule", L"ProcBodyLine",
                         {vBstr(b.get()), vLong(static_cast<long>(kind))});
}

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

VBComponent &ComVBComponents::Item(long index)
{
    return m_items.get(m_late.object(m_components.get(), "VBComponents", L"Item", {vLong(index)}),
                       m_late);
}

VBComponent &ComVBComponents::Item(std::string_view name)
{
    Bstr b(wide1252(name));
    return m_items.get(m_late.object(m_components.get(), "VBComponents", L"Item", {vBstr(b.get())}),
                       m_late);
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

VBProject &ComVBProjects::Item(long index)
{
    return m_items.get(m_late.object(m_projects.get(), "VBProjects", L"Item", {vLong(index)}), m_late);
}

VBProject &ComVBProjects::Item(std::string_view key)
{
    Bstr b(wide1252(key));
    return m_items.get(m_late.object(m_projects.get(), "VBProjects", L"Item", {vBstr(b.get())}),
                       m_late);
}

ComVBE::ComVBE(ComPtr<IDispatch> vbe) : m_vbe(std::move(vbe)) {}

ComVBE::~ComVBE() = default;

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

ComCommandBarControl::~ComCommandBarControl()
{
    for (const auto &weak : m_bound)
        if (auto events = weak.lock())
            events->controlGone();
}

void ComCommandBarControl::setCaption(std::string caption)
{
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

std::unique_ptr<CommandBarControl> ComCommandBar::makeControl(int type)
{
    ComPtr<IDispatch> controls = m_late.object(m_bar.get(), "CommandBar", L"Controls");
    ComPtr<IDispatch> control = m_late.object(controls.get(), "CommandBarControls", L"Add", {vLong(type)});
    return std::make_unique<ComCommandBarControl>(*this, type, std::move(control), m_late);
}

CommandBar *ComCommandBars::Item(std::string_view name)
{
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

// --- click events ---------------------------------------------------------------------------

namespace {

// Receives _CommandBarControlEvents from the IDE. It holds no reference to its owner: the
// owner detaches it before it goes away, and clicks after that are answered and ignored.
class ClickSink final : public IDispatch {
public:
    ClickSink(ComCommandBarEvents *owner, DISPID click) : m_owner(owner), m_click(click) {}
    void detach() { m_owner = nullptr; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **out) override
    {
        if (!out)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
            IsEqualIID(riid, kDiidCommandBarControlEvents)) {
            *out = static_cast<IDispatch *>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_refs)); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        LONG n = InterlockedDecrement(&m_refs);
        if (n == 0)
            delete this;
        return static_cast<ULONG>(n);
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *count) override
    {
        if (count)
            *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR *names, UINT count, LCID,
                                            DISPID *ids) override
    {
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
        if (id != m_click)
            return S_OK; // events this add-in does not handle
        try {
            // Click(CommandBarControl, ByRef handled, ByRef CancelDefault): reversed in rgvarg.
            VARIANT_BOOL *handledArg = nullptr, *cancelArg = nullptr;
            if (params && params->cArgs == 3) {
                if (params->rgvarg[1].vt == (VT_BOOL | VT_BYREF))
                    handledArg = params->rgvarg[1].pboolVal;
                if (params->rgvarg[0].vt == (VT_BOOL | VT_BYREF))
                    cancelArg = params->rgvarg[0].pboolVal;
            }
            bool handled = handledArg && *handledArg != VARIANT_FALSE;
            bool cancel = cancelArg && *cancelArg != VARIANT_FALSE;
            if (m_owner)
                m_owner->clicked(handled, cancel);
            if (handledArg)
                *handledArg = handled ? VARIANT_TRUE : VARIANT_FALSE;
            if (cancelArg)
                *cancelArg = cancel ? VARIANT_TRUE : VARIANT_FALSE;
        } catch (...) {
        }
        return S_OK;
    }

private:
    LONG m_refs = 1;
    ComCommandBarEvents *m_owner;
    DISPID m_click;
};

} // namespace

DISPID clickDispId(IDispatch *eventSource)
{
    ComPtr<ITypeInfo> info;
    if (FAILED(eventSource->GetTypeInfo(0, LOCALE_USER_DEFAULT, info.put())) || !info)
        return 1;
    ComPtr<ITypeLib> lib;
    UINT index = 0;
    if (FAILED(info->GetContainingTypeLib(lib.put(), &index)) || !lib)
        return 1;
    ComPtr<ITypeInfo> events;
    if (FAILED(lib->GetTypeInfoOfGuid(kDiidCommandBarControlEvents, events.put())) || !events)
        return 1;
    LPOLESTR name = const_cast<LPOLESTR>(L"Click");
    DISPID id = 1;
    if (FAILED(events->GetIDsOfNames(&name, 1, &id)))
        return 1;
    return id;
}

ComCommandBarEvents::ComCommandBarEvents(ComPtr<IDispatch> source, ComCommandBarControl &control)
    : m_source(std::move(source)), m_control(&control)
{
}

void ComCommandBarEvents::listen()
{
    ComPtr<IConnectionPointContainer> container;
    HRESULT hr = m_source->QueryInterface(IID_IConnectionPointContainer,
                                          reinterpret_cast<void **>(container.put()));
    if (FAILED(hr))
        throwFromHresult(hr);
    hr = container->FindConnectionPoint(kDiidCommandBarControlEvents, m_point.put());
    if (FAILED(hr))
        throwFromHresult(hr);
    auto *sink = new ClickSink(this, clickDispId(m_source.get()));
    m_sink = ComPtr<IDispatch>::adopt(sink);
    hr = m_point->Advise(sink, &m_cookie);
    if (FAILED(hr)) {
        sink->detach();
        m_sink.reset();
        m_point.reset();
        throwFromHresult(hr);
    }
}

ComCommandBarEvents::~ComCommandBarEvents()
{
    if (m_sink)
        static_cast<ClickSink *>(m_sink.get())->detach();
    if (m_point && m_cookie)
        m_point->Unadvise(m_cookie);
}

void ComCommandBarEvents::clicked(bool &handled, bool &cancelDefault)
{
    if (m_control && Click)
        Click(*m_control, handled, cancelDefault);
}

std::shared_ptr<tolvane::CommandBarEvents> ComEvents::CommandBarEvents(CommandBarControl &control)
{
    auto *com = dynamic_cast<ComCommandBarControl *>(&control);
    if (!com)
        throw VBError(13);
    ComPtr<IDispatch> events = m_late.object(m_vbe, "VBE", L"Events");
    ComPtr<IDispatch> source =
        m_late.object(events.get(), "Events", L"CommandBarEvents", {vDispatch(com->dispatch())});
    auto result = std::make_shared<ComCommandBarEvents>(std::move(source), *com);
    result->listen();
    com->bind(result);
    return result;
}

} // namespace tolvane::addin
