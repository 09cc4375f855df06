/*
 * Models the VB IDE's extensibility objects (VBE, projects, components, code modules, command bars
 * and their click events) as late-bound COM objects over a file-based project model held in
 * HostState. Every object derives from HostObject, which resolves member names to DISPIDs, counts
 * invocations and live objects in the shared state, unpacks DISPPARAMS into Args, and turns thrown
 * HostError, VBError or HostHresult into a VB-style EXCEPINFO or a bare HRESULT. Returned objects
 * carry one reference for the caller, and objectFor can hand out one shared object per model item
 * when stableObjects is set. Command bars and their controls live in HostState.bars and are
 * addressed by index; EventsSource connects click sinks to a control, and clickControl fires them.
 * Text crosses the COM boundary as Windows-1252 bytes, and lines that cannot be encoded keep their
 * wide form in HostState.wideLines.
 */
#include "hostobjects.h"

#include "text/codepage.h"
#include "vbide/vberror.h"

#include <olectl.h>

#include <algorithm>

namespace vbhost {

using tolvane::addin::Variant;

// --- conversions ----------------------------------------------------------------------------

std::wstring toWide(std::string_view bytes)
{
    // Empty input returns without calling the conversion, because the API treats a zero source
    // length as an invalid parameter and would return 0 anyway.
    if (bytes.empty())
        return {};
    // Two-pass conversion: the first call with no buffer returns the UTF-16 length, the second
    // fills a string of exactly that size.
    int n = MultiByteToWideChar(1252, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(1252, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(), n);
    return wide;
}

// Converts to Windows-1252 and, when lossy is given, reports whether any character had no exact
// byte and was replaced by "?".
std::string toBytes(std::wstring_view wide, bool *lossy)
{
    if (lossy)
        *lossy = false;
    if (wide.empty())
        return {};
    BOOL used = FALSE;
    // WC_NO_BEST_FIT_CHARS stops the API from substituting a look-alike byte, so a character
    // outside the code page becomes the default "?" and sets used; for example L"ő" gives "?" with
    // lossy true.
    int n = WideCharToMultiByte(1252, WC_NO_BEST_FIT_CHARS, wide.data(),
                                static_cast<int>(wide.size()), nullptr, 0, "?", &used);
    std::string bytes(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(1252, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                        bytes.data(), n, "?", &used);
    if (lossy)
        *lossy = used != FALSE;
    return bytes;
}

// --- arguments ------------------------------------------------------------------------------

Args::Args(DISPPARAMS *params)
{
    if (!params)
        return;
    // COM passes arguments in reverse order, so rgvarg[cArgs-1] is the first argument; m_args is
    // rebuilt in call order, m_args[0] being the first.
    UINT positional = params->cArgs;
    // A property put arrives as one named argument, DISPID_PROPERTYPUT, whose value sits in
    // rgvarg[0]; the remaining cArgs-1 entries are the ordinary arguments, again reversed.
    if (params->cNamedArgs == 1 && params->rgdispidNamedArgs &&
        params->rgdispidNamedArgs[0] == DISPID_PROPERTYPUT && params->cArgs >= 1) {
        // The put value is kept apart from m_args, so expect() counts only the ordinary arguments;
        // a Caption put has cArgs 1 and m_args empty.
        m_put = &params->rgvarg[0];
        positional = params->cArgs - 1;
        for (UINT i = 0; i < positional; ++i)
            m_args.push_back(&params->rgvarg[params->cArgs - 1 - i]);
        return;
    }
    // Any other use of named arguments is refused, since members are matched by position only.
    if (params->cNamedArgs != 0)
        throw HostHresult{DISP_E_NONAMEDARGS};
    // Example: cArgs 3 with no named arguments gives m_args {rgvarg[2], rgvarg[1], rgvarg[0]}.
    for (UINT i = 0; i < positional; ++i)
        m_args.push_back(&params->rgvarg[positional - 1 - i]);
}

void Args::expect(std::size_t min, std::size_t max) const
{
    if (m_args.size() < min || m_args.size() > max)
        throw HostHresult{DISP_E_BADPARAMCOUNT};
}

bool Args::missing(std::size_t i) const
{
    // An argument is missing when it was not passed at all or when the caller filled an optional
    // slot with VT_ERROR / DISP_E_PARAMNOTFOUND, the usual marker for an omitted optional
    // argument.
    return i >= m_args.size() ||
           (m_args[i]->vt == VT_ERROR && m_args[i]->scode == DISP_E_PARAMNOTFOUND);
}

long Args::asLong(std::size_t i) const
{
    if (missing(i))
        throw HostHresult{DISP_E_PARAMNOTOPTIONAL};
    Variant v;
    // VariantChangeType coerces any convertible type, so a text "12" or a VT_I2 both yield 12; the
    // Variant wrapper owns the converted copy.
    if (FAILED(VariantChangeType(&v.v, m_args[i], 0, VT_I4)))
        throw HostHresult{DISP_E_TYPEMISMATCH};
    return v.v.lVal;
}

// Unlike asLong and asText this does not test missing(); callers check missing() first, as Find
// does for its optional flags.
bool Args::asBool(std::size_t i) const
{
    Variant v;
    if (FAILED(VariantChangeType(&v.v, m_args[i], 0, VT_BOOL)))
        throw HostHresult{DISP_E_TYPEMISMATCH};
    return v.v.boolVal != VARIANT_FALSE;
}

bool Args::isText(std::size_t i) const
{
    VARTYPE t = m_args[i]->vt;
    // Both a text and a reference to one count, so a ByRef String index is treated as a name
    // rather than a number.
    return t == VT_BSTR || t == (VT_BSTR | VT_BYREF);
}

std::wstring Args::asText(std::size_t i) const
{
    if (missing(i))
        throw HostHresult{DISP_E_PARAMNOTOPTIONAL};
    Variant v;
    if (FAILED(VariantChangeType(&v.v, m_args[i], 0, VT_BSTR)))
        throw HostHresult{DISP_E_TYPEMISMATCH};
    // The text is copied out of the converted BSTR before the Variant frees it.
    return std::wstring(tolvane::addin::bstrView(v.v.bstrVal));
}

IDispatch *Args::asObject(std::size_t i) const
{
    // Only a genuine VT_DISPATCH is accepted; the pointer is returned without a new reference,
    // valid for as long as the caller's argument holds it.
    if (missing(i) || m_args[i]->vt != VT_DISPATCH)
        throw HostHresult{DISP_E_TYPEMISMATCH};
    return m_args[i]->pdispVal;
}

long *Args::byRefLong(std::size_t i) const
{
    // ByRef positions must be exactly VT_I4|VT_BYREF, because the caller's variable is written
    // back through the returned pointer.
    if (missing(i) || m_args[i]->vt != (VT_I4 | VT_BYREF))
        throw HostHresult{DISP_E_TYPEMISMATCH};
    return m_args[i]->plVal;
}

// --- the IDispatch base ---------------------------------------------------------------------

HostObject::HostObject(HostState &state, std::vector<Member> members)
    : m_state(state), m_members(std::move(members))
{
    // liveObjects rises on every construction and falls in the destructor, so after all references
    // are released it returns to its starting value.
    ++m_state.liveObjects;
}

HostObject::~HostObject()
{
    --m_state.liveObjects;
}

HRESULT HostObject::QueryInterface(REFIID riid, void **out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // Every object answers IUnknown and IDispatch with the same pointer; derived classes add
    // identities through extraInterface, and the reference is added only when an interface was
    // found.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch))
        *out = static_cast<IDispatch *>(this);
    else
        *out = extraInterface(riid);
    if (!*out)
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

ULONG HostObject::AddRef()
{
    return addRef();
}

ULONG HostObject::Release()
{
    return release();
}

HRESULT HostObject::GetTypeInfoCount(UINT *count)
{
    if (!count)
        return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT HostObject::GetTypeInfo(UINT, LCID, ITypeInfo **info)
{
    if (info)
        *info = nullptr;
    return DISP_E_BADINDEX;
}

// Name lookup is case-insensitive, as VB's late binding is, and unknown names get DISPID_UNKNOWN
// together with DISP_E_UNKNOWNNAME.
HRESULT HostObject::GetIDsOfNames(REFIID, LPOLESTR *names, UINT count, LCID, DISPID *ids)
{
    if (!names || !ids)
        return E_POINTER;
    HRESULT hr = S_OK;
    for (UINT i = 0; i < count; ++i) {
        ids[i] = DISPID_UNKNOWN;
        if (i > 0) { // no named arguments in this model
            hr = DISP_E_UNKNOWNNAME;
            continue;
        }
        // Names are matched against this object's member table only, so two classes may reuse the
        // same DISPID numbers for different members.
        auto it = std::find_if(m_members.begin(), m_members.end(),
                               [&](const Member &m) { return lstrcmpiW(m.name, names[i]) == 0; });
        if (it == m_members.end())
            hr = DISP_E_UNKNOWNNAME;
        else
            ids[i] = it->id;
    }
    return hr;
}

HRESULT HostObject::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS *params, VARIANT *result,
                           EXCEPINFO *excep, UINT *)
{
    // Counted before the member lookup, so even calls to unknown members add to invokes.
    ++m_state.invokes;
    auto it = std::find_if(m_members.begin(), m_members.end(),
                           [&](const Member &m) { return m.id == id; });
    if (it == m_members.end())
        return DISP_E_MEMBERNOTFOUND;
    // A property is got with the property-get flag (VB adds the method flag), set with the put
    // flag; a method needs the method flag.
    WORD wanted = flags & it->kinds;
    // The caller's flags are masked with the member's allowed kinds; VB sends method and
    // property-get together for a property read, so a Get-only member still matches, while a put
    // on a Get-only member finds nothing.
    if (!wanted)
        return DISP_E_MEMBERNOTFOUND;
    // The result is cleared before the call so that a member that writes nothing leaves VT_EMPTY
    // rather than garbage.
    if (result)
        VariantInit(result);
    // Builds a VB run-time error: scode is 0x800A0000 with the error number in the low word, for
    // example 9 gives 0x800A0009, with source "VBIDE" and the description as a new BSTR owned by
    // the caller.
    auto raise = [&](int number, const std::wstring &description) {
        if (excep) {
            *excep = EXCEPINFO{};
            excep->scode = static_cast<SCODE>(0x800A0000u | static_cast<unsigned>(number));
            excep->bstrSource = SysAllocString(L"VBIDE");
            excep->bstrDescription =
                SysAllocStringLen(description.data(), static_cast<UINT>(description.size()));
        }
        return DISP_E_EXCEPTION;
    };
    try {
        Args args(params);
        // A put is passed on as Put alone even when other flags were set, so a member handler can
        // test flags == Put to tell a property write from a read.
        call(id, (wanted & Put) ? WORD{Put} : wanted, args, result);
        return S_OK;
    } catch (const HostError &e) {
        return raise(e.number, e.description);
    } catch (const tolvane::VBError &e) {
        return raise(e.number(), tolvane::addin::utf8ToWide(e.description()));
    } catch (const HostHresult &e) {
        return e.hr;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

void returnObject(VARIANT *result, HostObject *object)
{
    // The object arrives with the caller's reference; with no result slot to receive it, that
    // reference is released here.
    if (!result) {
        object->Release();
        return;
    }
    result->vt = VT_DISPATCH;
    result->pdispVal = object;
}

// Each text result is a fresh BSTR whose ownership passes to the caller through the VARIANT.
void returnText(VARIANT *result, std::wstring_view text)
{
    if (!result)
        return;
    result->vt = VT_BSTR;
    result->bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

void returnLong(VARIANT *result, long n)
{
    if (!result)
        return;
    result->vt = VT_I4;
    result->lVal = n;
}

void returnBool(VARIANT *result, bool b)
{
    if (!result)
        return;
    result->vt = VT_BOOL;
    result->boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
}

namespace {

// The control ID of the VBA editor's Add-Ins menu.
constexpr long kAddInsMenuId = 30038;

// Raises the VB error number with its standard text, converted from UTF-8 to wide.
[[noreturn]] void vbError(int number)
{
    throw HostError{number, tolvane::addin::utf8ToWide(tolvane::vbErrorText(number))};
}

// --- the object model -----------------------------------------------------------------------

// CodeModule.CodePane: Show and SetSelection are recorded in the host's state.
class CodePaneObject final : public HostObject {
public:
    // Each pane records its calls as text lines in codePanes, prefixed with the component's name,
    // for example "Module1 SetSelection 3,1,3,10".
    CodePaneObject(HostState &s, std::wstring component)
        : HostObject(s, {{L"Show", 1, Method}, {L"SetSelection", 2, Method}}),
          m_component(std::move(component))
    {}

protected:
    void call(DISPID id, WORD, const Args &a, VARIANT *) override
    {
        // DISPID 1 is Show; every other id reaching here is SetSelection, which takes exactly four
        // numbers.
        if (id == 1) {
            a.expect(0, 0);
            m_state.codePanes.push_back(m_component + L" Show");
            return;
        }
        a.expect(4, 4);
        m_state.codePanes.push_back(m_component + L" SetSelection " + std::to_wstring(a.asLong(0)) +
                                    L"," + std::to_wstring(a.asLong(1)) + L"," +
                                    std::to_wstring(a.asLong(2)) + L"," +
                                    std::to_wstring(a.asLong(3)));
    }

private:
    std::wstring m_component;
};

class CodeModuleObject final : public HostObject {
public:
    // m_wide refers into wideLines under the component's upper-cased name, so every CodeModule
    // object of one component shares the same map, and the map outlives each object.
    CodeModuleObject(HostState &s, tolvane::FileComponent &component)
        : HostObject(s, {{L"CountOfLines", 1, Get},
                         {L"Lines", 2, Get},
                         {L"ReplaceLine", 3, Method},
                         {L"InsertLines", 4, Method},
                         {L"ProcOfLine", 5, Get},
                         {L"ProcBodyLine", 6, Get},
                         {L"Find", 7, Method},
                         {L"Parent", 8, Get},
                         {L"CodePane", 9, Get}}),
          m_component(component), m_wide(s.wideLines[tolvane::upper1252(component.Name())])
    {}

protected:
    void call(DISPID id, WORD, const Args &a, VARIANT *r) override
    {
        auto &m = m_component.CodeModule();
        switch (id) {
        case 1: a.expect(0, 0); return returnLong(r, m.CountOfLines());
        case 2: {
            a.expect(2, 2);
            long start = a.asLong(0), count = a.asLong(1);
            if (m_state.failLinesAt && start <= m_state.failLinesAt &&
                m_state.failLinesAt < start + count)
                throw HostError{57, L"Erro de E/S de dispositivo"};
            // The characters a line holds outside Windows-1252, however many lines are read.
            if (start >= 1 && count >= 1 && start + count - 1 <= m.CountOfLines()) {
                // Inside the module's bounds, each line comes from its remembered wide text when
                // it has one, otherwise from the model's bytes, with lines joined by CRLF.
                std::wstring text;
                for (long i = start; i < start + count; ++i) {
                    if (i > start)
                        text += L"\r\n";
                    auto it = m_wide.find(i);
                    text += it != m_wide.end() ? it->second : toWide(m.Lines(i, 1));
                }
                return returnText(r, text);
            }
            // A range outside the module goes straight to the model, which decides how to answer
            // or raise.
            return returnText(r, toWide(m.Lines(start, count)));
        }
        case 3: {
            a.expect(2, 2);
            long line = a.asLong(0);
            std::wstring text = a.asText(1);
            bool lossy = false;
            // The model stores bytes; when the new text lost characters in the conversion, the
            // wide original is kept for this line, and an exact line drops any older wide text.
            m.ReplaceLine(line, toBytes(text, &lossy));
            if (lossy)
                m_wide[line] = text;
            else
                m_wide.erase(line);
            return;
        }
        case 4: {
            a.expect(2, 2);
            long line = a.asLong(0);
            std::wstring text = a.asText(1);
            bool lossy = false;
            m.InsertLines(line, toBytes(text, &lossy));
            // Rebuilds the map with every key at or after the insertion line moved up by one; a
            // wide line at 5 with an insertion at 3 moves to 6.
            std::map<long, std::wstring> moved;
            for (auto &[i, w] : m_wide)
                moved.emplace(i >= line ? i + 1 : i, std::move(w));
            m_wide = std::move(moved);
            if (lossy)
                m_wide[line] = text;
            return;
        }
        case 5: {
            a.expect(2, 2);
            // ProcKind is ByRef: the caller's value is read as input and the kind found by the
            // model is written back through the same pointer.
            long *kind = a.byRefLong(1); // ByRef ProcKind
            tolvane::ProcKind k = static_cast<tolvane::ProcKind>(*kind);
            std::string name = m.ProcOfLine(a.asLong(0), k);
            *kind = static_cast<long>(k);
            return returnText(r, toWide(name));
        }
        case 6: {
            a.expect(2, 2);
            std::string name = toBytes(a.asText(0));
            return returnLong(r, m.ProcBodyLine(name, static_cast<tolvane::ProcKind>(a.asLong(1))));
        }
        case 7: {
            // Find(Target, StartLine, StartColumn, EndLine, EndColumn, [WholeWord], [MatchCase],
            // [PatternSearch]): the positions are ByRef.
            a.expect(5, 8);
            // The five positions are updated in place by the model's Find, so the caller's
            // variables hold the match's extent afterwards; the last three flags default to false
            // when omitted.
            std::string target = toBytes(a.asText(0));
            long *sl = a.byRefLong(1), *sc = a.byRefLong(2), *el = a.byRefLong(3),
                 *ec = a.byRefLong(4);
            bool whole = !a.missing(5) && a.asBool(5);
            bool matchCase = !a.missing(6) && a.asBool(6);
            bool pattern = !a.missing(7) && a.asBool(7);
            return returnBool(r, m.Find(target, *sl, *sc, *el, *ec, whole, matchCase, pattern));
        }
        case 9:
            a.expect(0, 0);
            // A new pane object on each call, holding only the component's name.
            return returnObject(r, new CodePaneObject(m_state, toWide(m_component.Name())));
        default: throw HostHresult{DISP_E_MEMBERNOTFOUND};
        }
    }

private:
    tolvane::FileComponent &m_component;
    std::map<long, std::wstring> &m_wide;
};

class ComponentObject final : public HostObject {
public:
    ComponentObject(HostState &s, tolvane::FileComponent &component)
        : HostObject(s, {{L"Name", 1, Get}, {L"CodeModule", 2, Get}, {L"Type", 3, Get}}),
          m_component(component)
    {}

protected:
    void call(DISPID id, WORD, const Args &a, VARIANT *r) override
    {
        // All three members take no arguments; any id other than 1 and 3 answers CodeModule with a
        // new object.
        a.expect(0, 0);
        if (id == 1)
            return returnText(r, toWide(m_component.Name()));
        if (id == 3)
            return returnLong(r, componentType());
        returnObject(r, new CodeModuleObject(m_state, m_component));
    }

    // vbext_ComponentType: in the VBA editor a workbook's, sheet's, document's, Access form's
    // and report's module is a document module (100) and a .frm a UserForm (3).
    long componentType() const
    {
        // The name tests are on the upper-cased name, so "Sheet1" and "SHEET1" both count as
        // document modules.
        const std::string name = tolvane::upper1252(m_component.Name());
        const bool document = name == "THISWORKBOOK" || name == "THISDOCUMENT" ||
                              name.rfind("FORM_", 0) == 0 || name.rfind("REPORT_", 0) == 0 ||
                              name.rfind("SHEET", 0) == 0 || name.rfind("PLANILHA", 0) == 0;
        // Forms are 3 in the VBA profile and 5 otherwise; a class is 100 only in the VBA profile
        // with a document name, so "ThisWorkbook" there gives 100 and elsewhere 2.
        switch (m_component.type()) {
        case tolvane::ComponentType::Module: return 1;
        case tolvane::ComponentType::Form: return m_state.profile == Profile::VBA ? 3 : 5;
        case tolvane::ComponentType::Class:
            return m_state.profile == Profile::VBA && document ? 100 : 2;
        default: return 2;
        }
    }

private:
    tolvane::FileComponent &m_component;
};

/// The object for `key`: a new one, or with stableObjects set the one handed out before.
template <typename Make>
HostObject *objectFor(HostState &state, const void *key, Make make)
{
    // Without stableObjects every lookup makes a fresh object, so two lookups of one component
    // give different COM identities.
    if (!state.stableObjects)
        return make();
    auto it = state.kept.find(key);
    // The kept map holds its own reference to the first object made for a key, keyed by the model
    // item's address.
    if (it == state.kept.end())
        it = state.kept.emplace(key, ComPtr<IDispatch>::adopt(make())).first;
    // The added reference is the caller's; returnObject then passes it on or releases it.
    it->second->AddRef();
    return static_cast<HostObject *>(it->second.get());
}

class ComponentsObject final : public HostObject {
public:
    ComponentsObject(HostState &s, tolvane::FileComponents &components)
        : HostObject(s, {{L"Count", 1, Get}, {L"Item", 0, Method | Get}}), m_components(components)
    {}

protected:
    void call(DISPID id, WORD, const Args &a, VARIANT *r) override
    {
        if (id == 1) {
            a.expect(0, 0);
            return returnLong(r, m_components.Count());
        }
        a.expect(1, 1);
        // Test hook: with refuseComponentNames set, a lookup by name raises error 9, while a
        // lookup by number still works.
        if (a.isText(0) && m_state.refuseComponentNames)
            vbError(9);
        // A text index is matched by the component's name converted to bytes, a number by
        // position; how either reacts to no match is up to the model's Item.
        auto &component =
            a.isText(0) ? m_components.Item(toBytes(a.asText(0))) : m_components.Item(a.asLong(0));
        // Keyed by the model component's address, so with stableObjects the same ComponentObject
        // comes back for both name and index lookups.
        returnObject(r, objectFor(m_state, &component,
                                  [&] { return new ComponentObject(m_state, component); }));
    }

private:
    tolvane::FileComponents &m_components;
};

class ProjectObject final : public HostObject {
public:
    ProjectObject(HostState &s, tolvane::FileProject &project)
        : HostObject(s, {{L"Name", 1, Get},
                         {L"VBComponents", 2, Get},
                         {L"Protection", 3, Get},
                         {L"Type", 4, Get}}),
          m_project(project)
    {}

protected:
    void call(DISPID id, WORD, const Args &a, VARIANT *r) override
    {
        a.expect(0, 0);
        // The project counts as locked when lockedProject is set and equals its name, ignoring
        // case in Windows-1252.
        const bool locked = !m_state.lockedProject.empty() &&
                            tolvane::equalsNoCase1252(m_project.Name(), m_state.lockedProject);
        if (id == 1)
            return returnText(r, toWide(m_project.Name()));
        // Name, Protection and Type are answered even for a locked project; only VBComponents is
        // refused.
        if (id == 3 || id == 4) {
            // Protection and Type belong to the VBA editor's projects (100: a host project).
            if (m_state.profile != Profile::VBA)
                throw HostHresult{DISP_E_MEMBERNOTFOUND};
            return returnLong(r, id == 3 ? (locked ? 1 : 0) : 100);
        }
        // Each refused access is counted in lockedTouches before error 50289 is raised.
        if (locked) {
            ++m_state.lockedTouches;
            throw HostError{50289, L"Can't perform operation since the project is protected."};
        }
        // A new collection object per call, over the model's components.
        returnObject(r, new ComponentsObject(m_state, m_project.VBComponents()));
    }

private:
    tolvane::FileProject &m_project;
};

class ProjectsObject final : public HostObject {
public:
    explicit ProjectsObject(HostState &s)
        : HostObject(s, {{L"Count", 1, Get}, {L"Item", 0, Method | Get}})
    {}

protected:
    void call(DISPID id, WORD, const Args &a, VARIANT *r) override
    {
        auto &projects = m_state.model->VBProjects();
        // Projects of the decoy model, when one is set, come first in the numbering, ahead of
        // those of the main model.
        const long before = m_state.decoy ? m_state.decoy->VBProjects().Count() : 0;
        if (id == 1) {
            a.expect(0, 0);
            return returnLong(r, before + projects.Count());
        }
        a.expect(1, 1);
        // A text index is a collection key, and nothing published says a project's name is
        // one: the host matches no project by its name.
        if (a.isText(0))
            vbError(9);
        const long i = a.asLong(0);
        // Example: with two decoy projects and one of the model, Count is 3, Item(1) and Item(2)
        // are decoys and Item(3) is the model's first project.
        if (i >= 1 && i <= before)
            return returnObject(r, project(m_state.decoy->VBProjects().Item(i)));
        // Indexes past the decoys are shifted down to the model's numbering; one still out of
        // range is left to the model's Item.
        returnObject(r, project(projects.Item(i - before)));
    }

private:
    HostObject *project(tolvane::FileProject &p)
    {
        return objectFor(m_state, &p, [&] { return new ProjectObject(m_state, p); });
    }
};

HostObject *projectObject(HostState &state, tolvane::FileProject &p)
{
    return objectFor(state, &p, [&] { return new ProjectObject(state, p); });
}

// --- command bars and events ----------------------------------------------------------------

class EventsSource;

HostObject *makeBar(HostState &s, std::size_t bar);

class ControlObject final : public HostObject {
public:
    // Type 1 is a button and 10 a popup; m_bar is the index in HostState.bars of the bar that
    // holds this control.
    ControlObject(HostState &s, std::size_t bar, long type = 1, long id = 1)
        : HostObject(s, {{L"Caption", 1, Get | Put},
                         {L"Delete", 2, Method},
                         {L"Type", 3, Get},
                         {L"Id", 4, Get},
                         {L"CommandBar", 5, Get}}),
          type(type), id(id), m_bar(bar)
    {}
    std::wstring caption;
    long type;
    long id;
    /// A popup's menu: the index of its bar in the host's bars.
    std::size_t popupBar = static_cast<std::size_t>(-1);
    /// One of the IDE's own menus (vbaEditorBars): not an object handed to the add-in, so not
    /// counted in liveObjects.
    bool builtIn = false;
    // Built-in menus have their construction count taken off in vbaEditorBars; adding one back
    // here cancels the base destructor's decrement, so they never affect liveObjects.
    ~ControlObject() override
    {
        if (builtIn)
            ++m_state.liveObjects; // the base takes it off again
    }
    // Each EventsSource holds a reference to this control and removes itself from this list in its
    // destructor, so the pointers here stay valid.
    std::vector<EventsSource *> sources; // bound event sources, not owned
    bool deleted = false;

protected:
    void *extraInterface(REFIID riid) override;
    void call(DISPID id, WORD flags, const Args &a, VARIANT *r) override
    {
        // Once deleted, every member call fails with E_FAIL.
        if (deleted)
            throw HostHresult{E_FAIL};
        // Only Caption accepts a put; the value comes from putValue, coerced to text.
        if (id == 1 && flags == Put) {
            a.expect(0, 0);
            Variant v;
            if (FAILED(VariantChangeType(&v.v, const_cast<VARIANT *>(&a.putValue()), 0, VT_BSTR)))
                throw HostHresult{DISP_E_TYPEMISMATCH};
            caption = tolvane::addin::bstrView(v.v.bstrVal);
            return;
        }
        a.expect(0, 0);
        if (id == 1)
            return returnText(r, caption);
        if (id == 3)
            return returnLong(r, type);
        if (id == 4)
            return returnLong(r, this->id);
        if (id == 5) {
            if (popupBar == static_cast<std::size_t>(-1))
                throw HostHresult{DISP_E_MEMBERNOTFOUND};
            return returnObject(r, makeBar(m_state, popupBar));
        }
        // Delete: the bar drops the control (a popup its menu's controls too).
        deleted = true;
        // A popup's own bar stays in bars so other bar indexes stay valid; only its controls are
        // dropped.
        if (popupBar != static_cast<std::size_t>(-1))
            m_state.bars[popupBar].controls.clear();
        auto &controls = m_state.bars[m_bar].controls;
        auto me = std::find_if(controls.begin(), controls.end(), [&](const ComPtr<IDispatch> &c) {
            return c.get() == static_cast<IDispatch *>(this);
        });
        // The bar's list may hold the last reference to this object; keeping one here until the
        // method returns stops the control from being destroyed in the middle of its own call.
        ComPtr<IDispatch> keep = ComPtr<IDispatch>::share(this);
        if (me != controls.end())
            controls.erase(me);
    }

private:
    std::size_t m_bar;
};

// A private identity so the host can tell its own controls among the objects it is given.
constexpr GUID kIidHostControl = {
    0x0B2AEE08, 0x6E36, 0x4274, {0xA6, 0xE3, 0x57, 0xC4, 0xDD, 0x75, 0xB9, 0xD5}};

// Answers only the private interface, and with the same IDispatch pointer, so hostControl can
// recover the ControlObject.
void *ControlObject::extraInterface(REFIID riid)
{
    return IsEqualIID(riid, kIidHostControl) ? static_cast<IDispatch *>(this) : nullptr;
}

ControlObject *hostControl(IDispatch *object)
{
    void *p = nullptr;
    // Any object that is not one of this host's controls fails the query and yields null.
    if (!object || FAILED(object->QueryInterface(kIidHostControl, &p)) || !p)
        return nullptr;
    static_cast<IDispatch *>(p)->Release(); // the caller's reference keeps it alive
    return static_cast<ControlObject *>(static_cast<IDispatch *>(p));
}

class ControlsObject final : public HostObject {
public:
    ControlsObject(HostState &s, std::size_t bar)
        : HostObject(s, {{L"Count", 1, Get}, {L"Item", 0, Method | Get}, {L"Add", 2, Method}}),
          m_bar(bar)
    {}

protected:
    void call(DISPID id, WORD, const Args &a, VARIANT *r) override
    {
        auto &controls = m_state.bars[m_bar].controls;
        if (id == 1) {
            a.expect(0, 0);
            return returnLong(r, static_cast<long>(controls.size()));
        }
        if (id == 0) {
            a.expect(1, 1);
            long i = a.asLong(0);
            if (i < 1 || i > static_cast<long>(controls.size()))
                vbError(5);
            // The bar keeps its own reference; the one added here goes to the caller through
            // returnObject.
            controls[static_cast<std::size_t>(i - 1)]->AddRef();
            return returnObject(
                r, static_cast<ControlObject *>(controls[static_cast<std::size_t>(i - 1)].get()));
        }
        // Add([Type], [Id], [Parameter], [Before], [Temporary]): a button, or a popup menu with
        // a bar of its own.
        a.expect(0, 5);
        if (m_state.failControlsAdd)
            vbError(5);
        // An omitted Type means a button; any type other than 1 or 10 raises error 5, as does the
        // failControlsAdd test hook.
        long type = a.missing(0) ? 1 : a.asLong(0);
        if (type != 1 && type != 10)
            vbError(5);
        auto *control = new ControlObject(m_state, m_bar, type);
        // A popup gets a new, empty, unnamed bar appended to bars, and popupBar records its index,
        // which is the size before the push.
        if (type == 10) {
            control->popupBar = m_state.bars.size();
            m_state.bars.push_back({L"", {}});
        }
        // The bar keeps a shared reference, and the caller receives the constructor's reference
        // through returnObject.
        m_state.bars[m_bar].controls.push_back(ComPtr<IDispatch>::share(control));
        returnObject(r, control);
    }

private:
    std::size_t m_bar;
};

class BarObject final : public HostObject {
public:
    BarObject(HostState &s, std::size_t bar)
        : HostObject(s, {{L"Name", 1, Get}, {L"Controls", 2, Get}}), m_bar(bar)
    {}

protected:
    void call(DISPID id, WORD, const Args &a, VARIANT *r) override
    {
        a.expect(0, 0);
        // Name reads the bar's name from the state; Controls makes a new collection bound to the
        // same index.
        if (id == 1)
            return returnText(r, m_state.bars[m_bar].name);
        returnObject(r, new ControlsObject(m_state, m_bar));
    }

private:
    std::size_t m_bar;
};

HostObject *makeBar(HostState &s, std::size_t bar)
{
    return new BarObject(s, bar);
}

class BarsObject final : public HostObject {
public:
    explicit BarsObject(HostState &s)
        : HostObject(s,
                     {{L"Count", 1, Get}, {L"Item", 0, Method | Get}, {L"FindControl", 2, Method}})
    {}

protected:
    void call(DISPID id, WORD, const Args &a, VARIANT *r) override
    {
        if (id == 1) {
            a.expect(0, 0);
            return returnLong(r, static_cast<long>(m_state.bars.size()));
        }
        if (id == 2) {
            // FindControl([Type], [Id], [Tag], [Visible], [Recursive]): Nothing when none is.
            a.expect(0, 5);
            // Scans every bar in order and returns the first control whose type and id match the
            // given criteria; omitted criteria match anything, so FindControl() returns the first
            // control of all.
            for (auto &bar : m_state.bars)
                for (auto &c : bar.controls) {
                    ControlObject *control = static_cast<ControlObject *>(c.get());
                    if ((a.missing(0) || control->type == a.asLong(0)) &&
                        (a.missing(1) || control->id == a.asLong(1))) {
                        control->AddRef();
                        return returnObject(r, control);
                    }
                }
            // No match gives a VT_DISPATCH holding null, which VB sees as Nothing, rather than an
            // error.
            if (r) {
                r->vt = VT_DISPATCH;
                r->pdispVal = nullptr;
            }
            return;
        }
        a.expect(1, 1);
        // A name is matched case-insensitively against each bar in order; the first match wins,
        // and an unknown name raises error 5.
        if (a.isText(0)) {
            std::wstring name = a.asText(0);
            for (std::size_t i = 0; i < m_state.bars.size(); ++i)
                if (lstrcmpiW(m_state.bars[i].name.c_str(), name.c_str()) == 0)
                    return returnObject(r, new BarObject(m_state, i));
            vbError(5); // the command bars raise an error for a name they do not have
        }
        long i = a.asLong(0);
        if (i < 1 || i > static_cast<long>(m_state.bars.size()))
            vbError(5);
        // Numeric indexes are 1-based, so Item(1) is bars[0].
        returnObject(r, new BarObject(m_state, static_cast<std::size_t>(i - 1)));
    }
};

// EnumConnectionPoints' answer: the one point of a control's events.
class PointEnum final : public IEnumConnectionPoints, public tolvane::addin::RefCounted {
public:
    // The enumerator holds a reference to its single point; m_at is 0 before that point and 1 or
    // more after it.
    explicit PointEnum(IConnectionPoint *point, ULONG at = 0)
        : m_point(ComPtr<IConnectionPoint>::share(point)), m_at(at)
    {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IEnumConnectionPoints))
            return E_NOINTERFACE;
        *out = this;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return addRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return release(); }
    HRESULT STDMETHODCALLTYPE Next(ULONG count, IConnectionPoint **points, ULONG *fetched) override
    {
        if (!points)
            return E_POINTER;
        ULONG n = 0;
        // At most one point is ever returned, and only from the start; Next(2) from the start
        // fetches 1 and returns S_FALSE, and any later Next fetches 0.
        if (count > 0 && m_at == 0) {
            points[0] = m_point.get();
            points[0]->AddRef();
            m_at = n = 1;
        }
        if (fetched)
            *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    // Skipping past the only element leaves the enumerator at its end and reports S_FALSE.
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override
    {
        m_at += count;
        return m_at <= 1 ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Reset() override
    {
        m_at = 0;
        return S_OK;
    }
    // The clone starts at the same position as this enumerator.
    HRESULT STDMETHODCALLTYPE Clone(IEnumConnectionPoints **out) override
    {
        if (!out)
            return E_POINTER;
        *out = new PointEnum(m_point.get(), m_at);
        return S_OK;
    }

private:
    ComPtr<IConnectionPoint> m_point;
    ULONG m_at;
};

// CommandBarEvents: the event source of one control, with a connection point for the
// profile's event interface.
class EventsSource final : public HostObject,
                           public IConnectionPointContainer,
                           public IConnectionPoint {
public:
    // The source is its own container and its own connection point; it keeps a reference to the
    // control and registers in its sources so clicks on the control reach its sinks.
    EventsSource(HostState &s, ControlObject *control) : HostObject(s, {}), m_control(control)
    {
        m_control->AddRef();
        m_control->sources.push_back(this);
    }
    ~EventsSource() override
    {
        auto &list = m_control->sources;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        // Sinks still advised when the source dies are taken off advisedSinks, so the count only
        // reflects live connections.
        m_state.advisedSinks -= static_cast<long>(m_sinks.size());
        m_sinks.clear();
        m_control->Release();
    }

    // In the VBA profile the events object refuses IDispatch; every other interface goes through
    // the base QueryInterface and extraInterface.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **out) override
    {
        // The VBA editor's events object is of an IUnknown-based interface.
        if (m_state.profile == Profile::VBA && IsEqualIID(riid, IID_IDispatch)) {
            if (out)
                *out = nullptr;
            return E_NOINTERFACE;
        }
        return HostObject::QueryInterface(riid, out);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return HostObject::AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return HostObject::Release(); }

    // IConnectionPointContainer
    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints **points) override
    {
        if (!points)
            return E_POINTER;
        *points = nullptr;
        if (m_state.profile == Profile::VBA)
            return E_NOTIMPL;
        *points = new PointEnum(this);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint **point) override
    {
        if (!point)
            return E_POINTER;
        *point = nullptr;
        // Only the profile's click interface has a connection point; the point is this same
        // object, with a new reference for the caller.
        if (!IsEqualIID(riid, m_state.clickInterface()))
            return CONNECT_E_NOCONNECTION;
        *point = this;
        AddRef();
        return S_OK;
    }
    // IConnectionPoint
    HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID *iid) override
    {
        if (!iid)
            return E_POINTER;
        *iid = m_state.clickInterface();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer **c) override
    {
        if (!c)
            return E_POINTER;
        *c = this;
        AddRef();
        return S_OK;
    }
    // Stores the sink as the event interface it answered, not as the IUnknown passed in, so
    // fireClick can Invoke it directly.
    HRESULT STDMETHODCALLTYPE Advise(IUnknown *sink, DWORD *cookie) override
    {
        if (!sink || !cookie)
            return E_POINTER;
        // The source asks the sink for the event interface itself, as VB's event sources do.
        ComPtr<IDispatch> events;
        if (FAILED(sink->QueryInterface(m_state.clickInterface(),
                                        reinterpret_cast<void **>(events.put()))))
            return CONNECT_E_CANNOTCONNECT;
        // The add-in's sink also answers IDispatch and IUnknown, whichever the IDE asks for.
        ComPtr<IUnknown> other;
        // Checks that the sink also answers IDispatch and IUnknown; a sink that refuses either is
        // counted in sinksWithoutDispatch but still connected.
        if (FAILED(sink->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(other.put()))) ||
            FAILED(sink->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(other.put()))))
            ++m_state.sinksWithoutDispatch;
        *cookie = ++m_nextCookie;
        // Cookies come from a pre-increment, so the first is 1 and 0 is never handed out.
        m_sinks.emplace_back(*cookie, std::move(events));
        ++m_state.advisedSinks;
        return S_OK;
    }
    // An unknown or already removed cookie returns CONNECT_E_NOCONNECTION and leaves advisedSinks
    // unchanged.
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override
    {
        auto it = std::find_if(m_sinks.begin(), m_sinks.end(),
                               [&](const auto &s) { return s.first == cookie; });
        if (it == m_sinks.end())
            return CONNECT_E_NOCONNECTION;
        m_sinks.erase(it);
        --m_state.advisedSinks;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections **) override { return E_NOTIMPL; }

    // Returns how many sinks accepted the call, that is, how many Invoke calls succeeded.
    int fireClick()
    {
        // The copy also holds a reference to each sink, so one that unadvises during its handler
        // stays alive until its call returns.
        auto sinks = m_sinks; // a handler may unadvise
        int reached = 0;
        for (auto &[cookie, sink] : sinks) {
            VARIANT_BOOL handled = VARIANT_FALSE, cancel = VARIANT_FALSE;
            // Arguments are laid out in reverse: args[2] is the first parameter, the control,
            // args[1] the ByRef handled flag and args[0] the ByRef CancelDefault flag.
            VARIANT args[3];
            for (auto &v : args)
                VariantInit(&v);
            args[2].vt = VT_DISPATCH; // CommandBarControl
            args[2].pdispVal = m_control;
            args[1].vt = VT_BOOL | VT_BYREF; // handled
            args[1].pboolVal = &handled;
            args[0].vt = VT_BOOL | VT_BYREF; // CancelDefault
            args[0].pboolVal = &cancel;
            DISPPARAMS params{args, nullptr, 3, 0};
            // The sink may set handled and cancel through their pointers; the values are not read
            // back here.
            if (SUCCEEDED(sink->Invoke(kClickDispId, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD,
                                       &params, nullptr, nullptr, nullptr)))
                ++reached;
        }
        return reached;
    }

protected:
    void *extraInterface(REFIID riid) override
    {
        if (IsEqualIID(riid, IID_IConnectionPointContainer))
            return static_cast<IConnectionPointContainer *>(this);
        return nullptr;
    }
    void call(DISPID, WORD, const Args &, VARIANT *) override
    {
        throw HostHresult{DISP_E_MEMBERNOTFOUND};
    }

private:
    ControlObject *m_control;
    std::vector<std::pair<DWORD, ComPtr<IDispatch>>> m_sinks;
    DWORD m_nextCookie = 0;
};

class EventsObject final : public HostObject {
public:
    explicit EventsObject(HostState &s) : HostObject(s, {{L"CommandBarEvents", 1, Get}}) {}

protected:
    void call(DISPID, WORD, const Args &a, VARIANT *r) override
    {
        a.expect(1, 1);
        // CommandBarEvents accepts only a control made by this host; any other object gets
        // DISP_E_TYPEMISMATCH.
        ControlObject *control = hostControl(a.asObject(0));
        if (!control)
            throw HostHresult{DISP_E_TYPEMISMATCH};
        // Each call makes a new source, so a control can have several sources, each with its own
        // sinks.
        auto *source = new EventsSource(m_state, control);
        // In the VBA profile the result is the container interface as VT_UNKNOWN, matching the
        // refusal of IDispatch in EventsSource's QueryInterface.
        if (m_state.profile == Profile::VBA && r) {
            // Typed as the IUnknown-based _CommandBarControlEvents: a VT_UNKNOWN result.
            r->vt = VT_UNKNOWN;
            r->punkVal = static_cast<IConnectionPointContainer *>(source);
            return;
        }
        returnObject(r, source);
    }
};

// VBE.MainWindow: the IDE's main window; hWnd is the handle the host gives it (0: none).
class WindowObject final : public HostObject {
public:
    explicit WindowObject(HostState &s) : HostObject(s, {{L"hWnd", 1, Get}, {L"Caption", 2, Get}})
    {}

protected:
    void call(DISPID id, WORD, const Args &a, VARIANT *r) override
    {
        a.expect(0, 0);
        // In the VBA profile hWnd is the whole handle as a 64-bit integer; otherwise it is
        // truncated to a 32-bit long.
        if (id == 1 && m_state.profile == Profile::VBA && r) {
            // The 64-bit editor's LongPtr: a VT_I8.
            r->vt = VT_I8;
            r->llVal = static_cast<LONGLONG>(reinterpret_cast<LONG_PTR>(m_state.mainWindow));
            return;
        }
        // mainWindow as the host set it, so a null handle reads as 0; every other id answers the
        // fixed caption "vbhost".
        if (id == 1)
            return returnLong(r, static_cast<long>(reinterpret_cast<LONG_PTR>(m_state.mainWindow)));
        return returnText(r, L"vbhost");
    }
};

class VBEObject final : public HostObject {
public:
    explicit VBEObject(HostState &s)
        : HostObject(s, {{L"VBProjects", 1, Get},
                         {L"CommandBars", 2, Get},
                         {L"Events", 3, Get},
                         {L"Version", 4, Get},
                         {L"MainWindow", 5, Get},
                         {L"ActiveVBProject", 6, Get}})
    {}

    // The VBA editor's VBE describes itself with the editor's library (vbaext.tlb beside the
    // host), which is how an add-in tells the two IDEs apart.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *count) override
    {
        if (!count)
            return E_POINTER;
        *count = m_state.profile == Profile::VBA ? 1 : 0;
        return S_OK;
    }
    // Loads vbaext.tlb from the folder of the running executable without registering it, and
    // returns its first type info.
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo **info) override
    {
        if (!info)
            return E_POINTER;
        *info = nullptr;
        if (m_state.profile != Profile::VBA || index != 0)
            return DISP_E_BADINDEX;
        wchar_t exe[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, exe, MAX_PATH);
        std::wstring tlb = exe;
        tlb = tlb.substr(0, tlb.find_last_of(L'\\') + 1) + L"vbaext.tlb";
        ComPtr<ITypeLib> lib;
        // A missing or unreadable library returns the load's failure HRESULT instead of a type
        // info.
        HRESULT hr = LoadTypeLibEx(tlb.c_str(), REGKIND_NONE, lib.put());
        return SUCCEEDED(hr) ? lib->GetTypeInfo(0, info) : hr;
    }

protected:
    // Each collection getter makes a new object per call; only ActiveVBProject goes through
    // objectFor, always for the model's first project.
    void call(DISPID id, WORD, const Args &a, VARIANT *r) override
    {
        a.expect(0, 0);
        switch (id) {
        case 1: return returnObject(r, new ProjectsObject(m_state));
        case 2: return returnObject(r, new BarsObject(m_state));
        case 3: return returnObject(r, new EventsObject(m_state));
        case 5: return returnObject(r, new WindowObject(m_state));
        case 6: return returnObject(r, projectObject(m_state, m_state.model->VBProjects().Item(1)));
        // Version (id 4) and any other id answer the text "6.00".
        default: return returnText(r, L"6.00");
        }
    }
};

} // namespace

// The VBE root object; its reference belongs to the caller, and everything else is reached through
// its members.
HostObject *makeVBE(HostState &state)
{
    return new VBEObject(state);
}

// Fires Click on every source bound to the control and returns the total number of sinks reached,
// 0 for an object that is not a host control.
int clickControl(IDispatch *control)
{
    ControlObject *c = hostControl(control);
    if (!c)
        return 0;
    // Copied because a handler may create or release event sources while the click is being
    // delivered.
    auto sources = c->sources;
    int reached = 0;
    for (EventsSource *s : sources)
        reached += s->fireClick();
    return reached;
}

// Reads the caption directly from the host control, without going through Invoke, so invokes is
// not counted; any other object gives an empty text.
std::wstring captionOf(IDispatch *control)
{
    ControlObject *c = hostControl(control);
    return c ? c->caption : std::wstring();
}

// Rebuilds the bars as the VBA editor's menu bar at index 0 with built-in popups File, Edit and
// Tools, plus the Add-Ins popup with its own bar at index 1 when addInsMenu is set.
void vbaEditorBars(HostState &state, bool addInsMenu)
{
    // Clearing the bars releases every control they held, including any added by an earlier
    // connection.
    state.bars.clear();
    state.bars.push_back({L"Barra de menus", {}});
    auto builtIn = [&](const wchar_t *caption, long id) {
        // Built-ins are popups (type 10) on bar 0, carrying the editor's control ids so
        // FindControl can locate them by Id.
        auto *menu = new ControlObject(state, 0, 10, id);
        menu->builtIn = true;
        // Cancels the constructor's increment, since these menus are never handed to the add-in.
        --state.liveObjects;
        menu->caption = caption;
        // The bar adopts the constructor's reference, so it is the built-in's only owner.
        state.bars[0].controls.push_back(ComPtr<IDispatch>::adopt(menu));
        return menu;
    };
    builtIn(L"&Arquivo", 30002);
    builtIn(L"&Editar", 30003);
    builtIn(L"&Ferramentas", 30007);
    if (addInsMenu) {
        ControlObject *menu = builtIn(L"Suple&mentos", kAddInsMenuId);
        // The Add-Ins popup's bar is appended right after the menu bar, so it lands at index 1,
        // named "Suplementos".
        menu->popupBar = state.bars.size();
        state.bars.push_back({L"Suplementos", {}});
    }
}

// Counts controls across every bar whose caption equals the given text exactly, case included.
long controlCount(HostState &state, const wchar_t *caption)
{
    long n = 0;
    for (auto &bar : state.bars)
        for (auto &c : bar.controls)
            if (captionOf(c.get()) == caption)
                ++n;
    return n;
}

} // namespace vbhost
