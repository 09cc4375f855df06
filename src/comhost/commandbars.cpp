// The IDE's command bars, their controls, and the click events of a control.
#include "comhost/comhost.h"

#include "comhost/refcounted.h"
#include "comhost/trace.h"
#include "text/codepage.h"
#include "vbide/vberror.h"

#include <ocidl.h>
#include <olectl.h>

#include <algorithm>
#include <cstdio>

namespace tolvane::addin {

// --- command bars ---------------------------------------------------------------------------

ComCommandBarControl::ComCommandBarControl(CommandBar &bar, int type, ComPtr<IDispatch> control,
                                           Late &late)
    : CommandBarControl(bar, type), m_control(std::move(control)), m_late(late)
{}

// Clears itself from every bound events object that still lives, so a click arriving after the
// control is destroyed finds a null control in clicked() and calls no handler. The weak pointers
// mean the control never keeps those events objects alive.
ComCommandBarControl::~ComCommandBarControl()
{
    for (const auto &weak : m_bound)
        if (auto events = weak.lock())
            events->controlGone();
}

// Sets the caption in the IDE first, converted from UTF-8 to UTF-16. If that put raises VBError,
// the base class is never updated, so Caption() keeps matching what the IDE shows.
void ComCommandBarControl::setCaption(std::string caption)
{
    Bstr b(utf8ToWide(caption));
    m_late.put(m_control.get(), "CommandBarControl", L"Caption", vBstr(b.get()));
    CommandBarControl::setCaption(std::move(caption));
}

// Removes the control from the IDE's bar through its Delete method, called with no arguments and
// no result asked for.
void ComCommandBarControl::deleteInHost()
{
    m_late.call(m_control.get(), "CommandBarControl", L"Delete", {}, nullptr, DISPATCH_METHOD);
}

// Only a popup has a CommandBar of its own. Its wrapper is made on the first call, named with the
// control's caption at that moment, and the same pointer is returned afterwards.
CommandBar *ComCommandBarControl::PopupBar()
{
    if (Type() != msoControlPopup)
        return nullptr;
    if (!m_popupBar)
        m_popupBar = std::make_unique<ComCommandBar>(
            Caption(), m_late.object(m_control.get(), "CommandBarControl", L"CommandBar"), m_late,
            m_temporary);
    return m_popupBar.get();
}

ComCommandBar::ComCommandBar(std::string name, ComPtr<IDispatch> bar, Late &late, bool temporary)
    : CommandBar(std::move(name)), m_bar(std::move(bar)), m_late(late), m_temporary(temporary)
{}

// Each call adds a new control to the IDE's bar through Controls.Add and hands the caller sole
// ownership of its wrapper.
std::unique_ptr<CommandBarControl> ComCommandBar::makeControl(int type)
{
    ComPtr<IDispatch> controls = m_late.object(m_bar.get(), "CommandBar", L"Controls");
    ComPtr<IDispatch> control;
    // For a temporary bar, Id, Parameter and Before are passed as missing so that Temporary, the
    // fifth argument, can be given by position as True. VT_ERROR with DISP_E_PARAMNOTFOUND is the
    // COM convention for an omitted optional argument.
    if (m_temporary) {
        // Add(Type, Id, Parameter, Before, Temporary)
        VARIANT missing;
        VariantInit(&missing);
        missing.vt = VT_ERROR;
        missing.scode = DISP_E_PARAMNOTFOUND;
        control = m_late.object(controls.get(), "CommandBarControls", L"Add",
                                {vLong(type), missing, missing, missing, vBool(true)});
    } else {
        // Otherwise only Type is passed, and the IDE's defaults apply to the rest.
        control = m_late.object(controls.get(), "CommandBarControls", L"Add", {vLong(type)});
    }
    auto made = std::make_unique<ComCommandBarControl>(*this, type, std::move(control), m_late);
    // Stored so that a popup made from this control adds temporary controls too.
    made->setTemporary(m_temporary);
    return made;
}

CommandBarControl *ComCommandBars::FindControl(int type, long id)
{
    // The cache is keyed by ID alone, so a later call with the same ID but another type returns
    // the control found first without asking the IDE.
    if (auto it = m_foundControls.find(id); it != m_foundControls.end())
        return it->second;
    // Any VBError while reaching CommandBars or calling FindControl counts as not found. A result
    // that is not a non-null object counts the same way.
    Variant found;
    try {
        ComPtr<IDispatch> bars = m_late.object(m_vbe, "VBE", L"CommandBars");
        m_late.call(bars.get(), "CommandBars", L"FindControl", {vLong(type), vLong(id)}, &found.v);
    } catch (const VBError &) {
        return nullptr;
    }
    if (found.v.vt != VT_DISPATCH || !found.v.pdispVal)
        return nullptr;
    // Every found control shares one unnamed bar, made on first need, because the base control
    // must belong to some bar.
    if (!m_found)
        m_found = std::make_unique<CommandBar>("");
    // Held here, not on a bar's list: the control is the IDE's own and is never deleted.
    auto control = std::make_unique<ComCommandBarControl>(
        *m_found, type, ComPtr<IDispatch>::share(found.v.pdispVal), m_late);
    control->setTemporary(m_temporary);
    ComCommandBarControl *result = control.get();
    m_foundOwned.push_back(std::move(control));
    // Remembering the control by ID means repeated lookups reuse one wrapper instead of growing
    // m_foundOwned on each call.
    m_foundControls.emplace(id, result);
    return result;
}

// The first bar of the IDE's collection is taken as the menu bar. A failure leaves m_menuBar
// empty, so the next call asks the IDE again.
CommandBar *ComCommandBars::MenuBar()
{
    if (!m_menuBar) {
        try {
            ComPtr<IDispatch> bars = m_late.object(m_vbe, "VBE", L"CommandBars");
            // The temporary flag is read once, when the wrapper is made; a later
            // setTemporaryControls does not reach this bar.
            m_menuBar = std::make_unique<ComCommandBar>(
                "Menu Bar", m_late.object(bars.get(), "CommandBars", L"Item", {vLong(1)}), m_late,
                m_temporary);
        } catch (const VBError &) {
            return nullptr;
        }
    }
    return m_menuBar.get();
}

CommandBar *ComCommandBars::Item(std::string_view name)
{
    // Cached under the name upper-cased in Windows-1252, so "Standard" and "STANDARD" share one
    // wrapper, which keeps the spelling of the first call. A missing bar is not cached and is
    // asked for again on each call.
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
    // Bars found by name are made with temporary left false, whatever setTemporaryControls has
    // set.
    auto made = std::make_unique<ComCommandBar>(std::string(name), std::move(bar), m_late);
    CommandBar *result = made.get();
    m_bars.emplace(key, std::move(made));
    return result;
}

IDispatch *dispatchOf(CommandBarControl *control)
{
    // The dynamic type decides: any control not made by ComCommandBars or ComCommandBar gives
    // null.
    auto *own = dynamic_cast<ComCommandBarControl *>(control);
    return own ? own->dispatch() : nullptr;
}

// --- click events ---------------------------------------------------------------------------

namespace {

// Receives the click event dispinterface from the IDE, answering for the IID it was advised
// with as well as IDispatch and IUnknown. It holds no reference to its owner: the owner
// detaches it before it goes away, and clicks after that are answered and ignored.
class ClickSink final : public IDispatch, public RefCounted {
public:
    ClickSink(ComCommandBarEvents *owner) : m_owner(owner) {}
    void detach() { m_owner = nullptr; }
    /// Before each Advise: the event interface offered and Click's DISPID in it.
    void prepare(const IID &iid, DISPID click)
    {
        // Set before each Advise because QueryInterface and GetIDsOfNames answer for whichever
        // interface and DISPID the current candidate uses.
        m_iid = iid;
        m_click = click;
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **out) override
    {
        if (!out)
            return E_POINTER;
        // Answers the prepared event IID with the IDispatch itself, so a connection point that
        // queries the sink for its interface succeeds. Until prepare() runs, that IID is IID_NULL.
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
            IsEqualIID(riid, m_iid)) {
            *out = static_cast<IDispatch *>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return addRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return release(); }
    // Reports no type information, so a caller can only use GetIDsOfNames or the DISPID itself.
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
        // Only a single name, "Click" compared without regard to case, is known. Any other request
        // fills every slot with DISPID_UNKNOWN.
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
        // Every DISPID other than the prepared Click is acknowledged with S_OK and ignored.
        if (id != m_click)
            return S_OK; // events this add-in does not handle
        try {
            // Click(CommandBarControl, ByRef handled, ByRef CancelDefault): reversed in rgvarg.
            VARIANT_BOOL *handledArg = nullptr, *cancelArg = nullptr;
            // Arguments arrive last-first, so rgvarg[0] is CancelDefault and rgvarg[1] is handled.
            // Each is used only when it is a ByRef Boolean; otherwise it counts as False and
            // nothing is written back to it.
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
            // The handler's answers are written back through the references so the IDE sees them.
            // For example, a handler setting cancelDefault to true stores VARIANT_TRUE in the
            // IDE's variable.
            if (handledArg)
                *handledArg = handled ? VARIANT_TRUE : VARIANT_FALSE;
            if (cancelArg)
                *cancelArg = cancel ? VARIANT_TRUE : VARIANT_FALSE;
        } catch (...) {
        }
        // Returns S_OK even when a handler throws: the catch above keeps every exception from
        // crossing the COM boundary.
        return S_OK;
    }

private:
    ComCommandBarEvents *m_owner;
    IID m_iid = IID_NULL;
    // Stays 1 until prepare() sets the DISPID found in type information.
    DISPID m_click = 1;
};

// Click's DISPID in the type information `lib` holds for `iid`; false when it holds none.
bool clickIn(ITypeLib *lib, const IID &iid, DISPID &id)
{
    ComPtr<ITypeInfo> events;
    // Fails when the library defines no type for that IID, for example a library other than the
    // one describing the event interface.
    if (!lib || FAILED(lib->GetTypeInfoOfGuid(iid, events.put())) || !events)
        return false;
    // The const_cast is needed only because GetIDsOfNames takes a non-const name array.
    LPOLESTR name = const_cast<LPOLESTR>(L"Click");
    return SUCCEEDED(events->GetIDsOfNames(&name, 1, &id));
}

bool clickInLibraryOf(ITypeInfo *info, const IID &iid, DISPID &id)
{
    ComPtr<ITypeLib> lib;
    UINT index = 0;
    // Looks in the library that contains `info`, not in `info` itself, because the event interface
    // is a type separate from the object's own.
    return info && SUCCEEDED(info->GetContainingTypeLib(lib.put(), &index)) &&
           clickIn(lib.get(), iid, id);
}

std::string hresultText(HRESULT hr)
{
    // Sixteen bytes hold "0x", eight hex digits and the terminator; for example, E_NOINTERFACE
    // prints as 0x80004002.
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
    return text;
}

} // namespace

DISPID clickDispId(IUnknown *eventSource, const IID &eventIid, std::string *how)
{
    auto found = [&](DISPID id, const char *where) {
        if (how)
            *how = where;
        return id;
    };
    // Sources are tried in order and the first that knows Click for eventIid wins: the library of
    // the object's IDispatch type information, then the library of its class information, then
    // each registered extensibility library at version 5.3. The fallback returns a literal 1,
    // because a failed lookup may have overwritten id.
    DISPID id = 1;
    ComPtr<IDispatch> dispatch;
    if (eventSource && SUCCEEDED(eventSource->QueryInterface(
                           IID_IDispatch, reinterpret_cast<void **>(dispatch.put())))) {
        ComPtr<ITypeInfo> info;
        if (SUCCEEDED(dispatch->GetTypeInfo(0, LOCALE_USER_DEFAULT, info.put())) &&
            clickInLibraryOf(info.get(), eventIid, id))
            return found(id, "the events object's type information");
    }
    ComPtr<IProvideClassInfo> classInfo;
    if (eventSource && SUCCEEDED(eventSource->QueryInterface(
                           IID_IProvideClassInfo, reinterpret_cast<void **>(classInfo.put())))) {
        ComPtr<ITypeInfo> info;
        if (SUCCEEDED(classInfo->GetClassInfo(info.put())) &&
            clickInLibraryOf(info.get(), eventIid, id))
            return found(id, "the events object's class information");
    }
    for (const GUID *libid : {&kLibidVBIDE, &kLibidVBAIDE}) {
        ComPtr<ITypeLib> lib;
        if (SUCCEEDED(LoadRegTypeLib(*libid, 5, 3, LOCALE_NEUTRAL, lib.put())) &&
            clickIn(lib.get(), eventIid, id))
            return found(id, "the registered extensibility library");
    }
    return found(1, "no type information, the published 1");
}

ComCommandBarEvents::ComCommandBarEvents(ComPtr<IUnknown> source, ComCommandBarControl &control)
    : m_source(std::move(source)), m_control(&control)
{}

void ComCommandBarEvents::listen()
{
    ComPtr<IConnectionPointContainer> container;
    HRESULT hr = m_source->QueryInterface(IID_IConnectionPointContainer,
                                          reinterpret_cast<void **>(container.put()));
    // Without a container there is no connection point to advise, and the failing HRESULT is
    // thrown.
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
            // Stops at the end of the list or on any error. A point whose interface cannot be read
            // is dropped.
            if (points->Next(1, &next, &fetched) != S_OK || fetched != 1 || !next)
                break;
            Candidate c{ComPtr<IConnectionPoint>::adopt(next), IID_NULL, "EnumConnectionPoints"};
            if (SUCCEEDED(c.point->GetConnectionInterface(&c.iid)))
                listed.push_back(std::move(c));
        }
        // The known event interfaces first, in their order; an object with a single point
        // publishes its event interface there, whatever its IID.
        for (const GUID *known : kClickEventInterfaces)
            for (auto &c : listed)
                if (c.point && IsEqualIID(c.iid, *known))
                    candidates.push_back(std::move(c));
        // A single listed point not already moved out as a known interface is tried last, whatever
        // its IID.
        if (listed.size() == 1 && listed.front().point)
            candidates.push_back(std::move(listed.front()));
        trace("click events: EnumConnectionPoints listed " + std::to_string(listed.size()) +
              " point(s)");
    } else {
        trace("click events: EnumConnectionPoints not available (" + hresultText(hr) + ")");
    }
    // FindConnectionPoint is used only when enumeration yielded no candidate, trying each known
    // IID in the order of kClickEventInterfaces.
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
    // One sink serves every attempt; prepare() retargets it before each Advise.
    auto *sink = new ClickSink(this);
    m_sink = ComPtr<IDispatch>::adopt(sink);
    // With no candidates at all, the error thrown is CONNECT_E_NOCONNECTION; otherwise it is the
    // last Advise refusal.
    HRESULT last = candidates.empty() ? HRESULT(CONNECT_E_NOCONNECTION) : S_OK;
    for (auto &c : candidates) {
        std::string how;
        // Click's DISPID is looked up for each candidate, because it is read for that candidate's
        // interface IID.
        const DISPID click = clickDispId(m_source.get(), c.iid, &how);
        sink->prepare(c.iid, click);
        hr = c.point->Advise(sink, &m_cookie);
        if (SUCCEEDED(hr)) {
            // The point and cookie are kept so that the destructor can Unadvise.
            m_point = std::move(c.point);
            m_iid = c.iid;
            trace("click events: advised " + guidUtf8(c.iid) + " from " + c.how +
                  ", Click DISPID " + std::to_string(click) + " from " + how);
            return;
        }
        trace("click events: Advise " + guidUtf8(c.iid) + " from " + c.how + " refused (" +
              hresultText(hr) + ")");
        last = hr;
    }
    // When every candidate refuses, the sink is detached before it is released, so any point that
    // still holds it forwards clicks to nobody.
    sink->detach();
    m_sink.reset();
    throwFromHresult(last);
}

ComCommandBarEvents::~ComCommandBarEvents()
{
    // Detaching comes first, so a click delivered during or after Unadvise never reaches this
    // object. Unadvise runs only when a point was advised and the cookie is nonzero.
    if (m_sink)
        static_cast<ClickSink *>(m_sink.get())->detach();
    if (m_point && m_cookie)
        m_point->Unadvise(m_cookie);
}

void ComCommandBarEvents::clicked(bool &handled, bool &cancelDefault)
{
    // Does nothing after controlGone() or when no Click handler is set. In that case handled and
    // cancelDefault keep the values read from the IDE.
    if (m_control && Click)
        Click(*m_control, handled, cancelDefault);
}

std::shared_ptr<tolvane::CommandBarEvents> ComEvents::CommandBarEvents(CommandBarControl &control)
{
    auto *com = dynamic_cast<ComCommandBarControl *>(&control);
    // Only a control made by this connection has an IDE object to pass; any other control raises
    // VBError 13.
    if (!com)
        throw VBError(13);
    ComPtr<IDispatch> events = m_late.object(m_vbe, "VBE", L"Events");
    // The events object may come back as VT_DISPATCH or VT_UNKNOWN (the VBA editor's library
    // types it as an IUnknown interface): it is kept as IUnknown, whatever it answers.
    Variant r;
    m_late.call(events.get(), "Events", L"CommandBarEvents", {vDispatch(com->dispatch())}, &r.v);
    ComPtr<IUnknown> source;
    // VT_DISPATCH and VT_UNKNOWN keep their pointer in the same union slot, so punkVal reads
    // either. An empty or other result raises VBError 91.
    if ((r.v.vt == VT_DISPATCH || r.v.vt == VT_UNKNOWN) && r.v.punkVal)
        source = ComPtr<IUnknown>::share(r.v.punkVal);
    if (!source)
        throw VBError(91);
    trace(std::string("click events: CommandBarEvents returned ") +
          (r.v.vt == VT_DISPATCH ? "VT_DISPATCH" : "VT_UNKNOWN"));
    auto result = std::make_shared<ComCommandBarEvents>(std::move(source), *com);
    // listen() runs before bind(). If it throws, the control is never bound to the failed events
    // object, and that object is released here.
    result->listen();
    // Bound weakly, so the control can clear this object's back pointer when it is destroyed
    // without owning it.
    com->bind(result);
    return result;
}

IUnknown *eventSourceOf(tolvane::CommandBarEvents *events)
{
    // The dynamic type decides: events not made by ComEvents give null.
    auto *own = dynamic_cast<ComCommandBarEvents *>(events);
    return own ? own->source() : nullptr;
}

} // namespace tolvane::addin
