#include "comhost/legacy.h"

#include "comhost/comhost.h"
#include "comhost/trace.h"
#include "text/win32/utf16.h"

#include <string>

namespace tolvane::addin {

namespace {

// A parameter the entry points take as one argument slot: an object, a pointer, a Long or an
// enumeration (a 32-bit word on x86; on x64 every argument takes a register or an 8-byte slot).
bool oneWord(ITypeInfo *info, const TYPEDESC &t)
{
    switch (t.vt) {
    case VT_PTR:
    case VT_DISPATCH:
    case VT_UNKNOWN:
    case VT_I4:
    case VT_INT: return true;
    case VT_USERDEFINED: {
        ComPtr<ITypeInfo> ref;
        if (FAILED(info->GetRefTypeInfo(t.hreftype, ref.put())))
            return false;
        TYPEATTR *attr = nullptr;
        if (FAILED(ref->GetTypeAttr(&attr)))
            return false;
        bool ok = attr->typekind == TKIND_ENUM;
        ref->ReleaseTypeAttr(attr);
        return ok;
    }
    default: return false;
    }
}

// The layout `info` describes (the interface or the dispatch part of a dual one).
bool layoutFrom(ComPtr<ITypeInfo> info, const LegacyEntryPoints &entries, LegacyLayout &layout);

} // namespace

bool readLegacyLayout(const LegacyEntryPoints &entries, ITypeLib *ownLibrary, LegacyLayout &layout)
{
    ComPtr<ITypeLib> lib;
    if (FAILED(LoadRegTypeLib(kLibidVBIDE, 5, 3, LOCALE_NEUTRAL, lib.put())) || !lib) {
        trace("IDTExtensibility: no extensibility library registered, answering the published " +
              guidUtf8(kIidIDTExtensibilityPublished));
        ComPtr<ITypeInfo> published;
        if (!ownLibrary ||
            FAILED(ownLibrary->GetTypeInfoOfGuid(kIidIDTExtensibilityPublished, published.put())))
            return false;
        return layoutFrom(published, entries, layout);
    }
    ITypeInfo *found[1] = {};
    MEMBERID ids[1] = {};
    USHORT count = 1;
    std::wstring name = L"IDTExtensibility";
    if (FAILED(lib->FindName(name.data(), 0, found, ids, &count)) || count == 0 || !found[0]) {
        trace("IDTExtensibility: not in the extensibility library");
        return false;
    }
    return layoutFrom(ComPtr<ITypeInfo>::adopt(found[0]), entries, layout);
}

namespace {

/// The part of `info` with entry points: itself when it is an interface, its interface part when
/// it is the dispatch part of a dual interface; null otherwise.
ComPtr<ITypeInfo> interfacePart(ComPtr<ITypeInfo> info)
{
    TYPEATTR *attr = nullptr;
    if (FAILED(info->GetTypeAttr(&attr)))
        return {};
    TYPEKIND kind = attr->typekind;
    bool dual = (attr->wTypeFlags & TYPEFLAG_FDUAL) != 0;
    info->ReleaseTypeAttr(attr);
    if (kind == TKIND_DISPATCH && dual) {
        HREFTYPE ref = 0;
        ComPtr<ITypeInfo> vtablePart;
        if (FAILED(info->GetRefTypeOfImplType(static_cast<UINT>(-1), &ref)) ||
            FAILED(info->GetRefTypeInfo(ref, vtablePart.put())))
            return {};
        return vtablePart;
    }
    if (kind != TKIND_INTERFACE) {
        trace("IDTExtensibility: not an interface with entry points");
        return {};
    }
    return info;
}

/// Puts the entry point of each of the four members in the slot `info` gives it, each member
/// checked for its name, its parameters (one word each) and its HRESULT; false at the first
/// member that is not the one expected. firstOwn: the lowest slot filled.
bool placeMembers(ITypeInfo *info, WORD functions, const LegacyEntryPoints &entries,
                  LegacyLayout &layout, std::size_t &firstOwn)
{
    const std::size_t slots = layout.vtable.size();
    const struct {
        const wchar_t *name;
        SHORT params;
        void *entry;
    } members[] = {
        {L"OnConnection", 4, entries.onConnection},
        {L"OnDisconnection", 2, entries.onDisconnection},
        {L"OnStartupComplete", 1, entries.onStartupComplete},
        {L"OnAddInsUpdate", 1, entries.onAddInsUpdate},
    };
    std::size_t filled = 0;
    firstOwn = slots;
    for (WORD f = 0; f < functions; ++f) {
        FUNCDESC *desc = nullptr;
        if (FAILED(info->GetFuncDesc(f, &desc)))
            return false;
        BSTR fname = nullptr;
        info->GetDocumentation(desc->memid, &fname, nullptr, nullptr, nullptr);
        std::wstring n(bstrView(fname));
        SysFreeString(fname);
        const std::size_t slot = static_cast<std::size_t>(desc->oVft) / sizeof(void *);
        bool ok = desc->funckind == FUNC_PUREVIRTUAL && desc->callconv == CC_STDCALL &&
                  slot < slots && desc->elemdescFunc.tdesc.vt == VT_HRESULT;
        bool known = false;
        for (const auto &m : members) {
            if (lstrcmpiW(n.c_str(), m.name) != 0)
                continue;
            known = true;
            ok = ok && desc->cParams == m.params && !layout.vtable[slot];
            for (SHORT p = 0; ok && p < desc->cParams; ++p)
                ok = oneWord(info, desc->lprgelemdescParam[p].tdesc);
            if (ok) {
                layout.vtable[slot] = m.entry;
                ++filled;
                firstOwn = std::min(firstOwn, slot);
            }
        }
        info->ReleaseFuncDesc(desc);
        if (!ok || !known) {
            trace("IDTExtensibility: member " + wideToUtf8(n) + " is not the one expected");
            return false;
        }
    }
    return filled == 4;
}

bool layoutFrom(ComPtr<ITypeInfo> info, const LegacyEntryPoints &entries, LegacyLayout &layout)
{
    info = interfacePart(std::move(info));
    TYPEATTR *attr = nullptr;
    if (!info || FAILED(info->GetTypeAttr(&attr)))
        return false;
    layout.iid = attr->guid;
    const std::size_t slots = attr->cbSizeVft / sizeof(void *);
    const WORD functions = attr->cFuncs;
    info->ReleaseTypeAttr(attr);
    // The interface it derives from: IUnknown (3 slots) or IDispatch (7 slots).
    if (slots < 3)
        return false;
    layout.vtable.assign(slots, nullptr);
    layout.vtable[0] = entries.queryInterface;
    layout.vtable[1] = entries.addRef;
    layout.vtable[2] = entries.release;
    std::size_t firstOwn = slots;
    if (!placeMembers(info.get(), functions, entries, layout, firstOwn))
        return false;
    if (firstOwn == 7) { // derives from IDispatch
        layout.vtable[3] = entries.getTypeInfoCount;
        layout.vtable[4] = entries.getTypeInfo;
        layout.vtable[5] = entries.getIDsOfNames;
        layout.vtable[6] = entries.invoke;
        layout.typeInfo = info;
    } else if (firstOwn != 3) {
        return false;
    }
    for (void *entry : layout.vtable)
        if (!entry)
            return false;
    trace("IDTExtensibility: answering " + guidUtf8(layout.iid));
    return true;
}

} // namespace

} // namespace tolvane::addin
