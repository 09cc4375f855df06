/*
 * Calls the IDE's objects through IDispatch and turns their failures into VBError. Late resolves a
 * member name to a DISPID through DispIdCache and counts the call. invoke then packs the arguments
 * into DISPPARAMS and runs Invoke under the structured-exception guard, and a failed HRESULT goes
 * to throwFromHresult, which reads the error information. The object, text and number helpers
 * check or convert the VARIANT result, throwing VBError 91 or 13 when it does not fit.
 */
#include "comhost/dispatch.h"

#include "comhost/sehguard.h"
#include "text/win32/utf16.h"
#include "vbide/vberror.h"

#include <algorithm>
#include <cstdio>

namespace tolvane::addin {

void throwFromHresult(HRESULT hr, EXCEPINFO *info)
{
    int number = static_cast<int>(hr);
    std::string description;
    if (hr == DISP_E_EXCEPTION && info) {
        if (info->pfnDeferredFillIn)
            info->pfnDeferredFillIn(info);
        // A zero scode means the server gave only wCode, which becomes a VB-facility HRESULT:
        // wCode 5 gives 0x800A0005, which is reported below as 5.
        HRESULT code = info->scode ? info->scode : static_cast<HRESULT>(0x800A0000u | info->wCode);
        number = static_cast<int>(code);
        description = wideToUtf8(bstrView(info->bstrDescription));
        SysFreeString(info->bstrDescription);
        SysFreeString(info->bstrSource);
        SysFreeString(info->bstrHelpFile);
        // Nulled after freeing so the caller's EXCEPINFO holds nothing left to free.
        info->bstrDescription = info->bstrSource = info->bstrHelpFile = nullptr;
    }
    // VB shows its own errors (facility 0x0A) by their number alone.
    if ((static_cast<unsigned long>(number) & 0xFFFF0000u) == 0x800A0000u)
        number &= 0xFFFF;
    else if (hr == DISP_E_BADINDEX)
        number = vbErrSubscript;
    // When the server gave no description, VB's own text for the number is used.
    if (description.empty())
        description = vbErrorText(number);
    throw VBError(number, description);
}

DISPID DispIdCache::get(IDispatch *object, const char *interfaceName, const wchar_t *member)
{
    // Keyed by the caller's interface name and the member. Only a miss calls GetIDsOfNames and is
    // counted in m_lookups.
    auto key = std::make_pair(std::string(interfaceName), std::wstring(member));
    if (auto it = m_ids.find(key); it != m_ids.end())
        return it->second;
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR name = const_cast<LPOLESTR>(member);
    ++m_lookups;
    HRESULT hr = E_FAIL;
    guardedCall("IDispatch.GetIDsOfNames",
                [&] { hr = object->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id); });
    // A failed lookup is not cached, so the next call for the same member asks the object again.
    if (FAILED(hr))
        throw VBError(438, vbErrorText(438)); // the object does not support the member
    m_ids.emplace(std::move(key), id);
    return id;
}

void invoke(IDispatch *object, DISPID id, WORD flags, std::vector<VARIANT> args, VARIANT *result,
            const char *interfaceName, const wchar_t *member)
{
    if (!object)
        throw VBError(91);
    // IDispatch takes positional arguments last first, so (a, b, c) is passed as c, b, a. The
    // vector is a copy, so the caller's order is untouched.
    std::reverse(args.begin(), args.end());
    DISPPARAMS params{};
    params.rgvarg = args.empty() ? nullptr : args.data();
    params.cArgs = static_cast<UINT>(args.size());
    // A property put must name its value argument DISPID_PROPERTYPUT.
    DISPID named = DISPID_PROPERTYPUT;
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
        params.rgdispidNamedArgs = &named;
        params.cNamedArgs = 1;
    }
    EXCEPINFO info{};
    UINT argErr = 0;
    HRESULT hr = S_OK;
    // Everything that goes through a pointer the IDE handed over: the object, a text result, the
    // error information and its deferred fill-in.
    struct Call {
        IDispatch *object;
        DISPID id;
        WORD flags;
        DISPPARAMS *params;
        VARIANT *result;
        EXCEPINFO *info;
        UINT *argErr;
        HRESULT *hr;
        static void run(void *self) noexcept
        {
            auto *c = static_cast<Call *>(self);
            *c->hr = c->object->Invoke(c->id, IID_NULL, LOCALE_USER_DEFAULT, c->flags, c->params,
                                       c->result, c->info, c->argErr);
            if (SUCCEEDED(*c->hr) && c->result && c->result->vt == VT_BSTR)
                touch(c->result->bstrVal);
            if (*c->hr == DISP_E_EXCEPTION) {
                // The fill-in runs here, under the guard, and is cleared so throwFromHresult does
                // not run it a second time.
                if (auto fill = std::exchange(c->info->pfnDeferredFillIn, nullptr))
                    fill(c->info);
                touch(c->info->bstrDescription);
            }
        }
        // Reads a text the IDE handed over, a character a page and its last: a bad pointer
        // faults here, under the guard, and not later in the code that copies it.
        static void touch(BSTR text) noexcept
        {
            if (!text)
                return;
            const UINT n = SysStringLen(text);
            volatile wchar_t sink = 0;
            // 2048 UTF-16 units are 4096 bytes, so there is one read per page: n = 5000 reads
            // indices 0, 2048, 4096 and 4999.
            for (UINT i = 0; i < n; i += 2048)
                sink = text[i];
            if (n > 0)
                sink = text[n - 1];
            (void)sink;
        }
    } call{object, id, flags, &params, result, &info, &argErr, &hr};
    StructuredFault fault;
    if (!sehCall(&Call::run, &call, fault)) {
        // What the fault left in the result and the error information is not to be trusted,
        // nor freed: it is dropped.
        if (result)
            VariantInit(result);
        info = EXCEPINFO{};
        std::string what = interfaceName;
        what += '.';
        // Non-ASCII characters of the member name become "?" in the fault's description.
        for (const wchar_t *m = member; m && *m; ++m)
            what += static_cast<char>(*m < 128 ? *m : '?');
        throwStructuredFault(fault, what.c_str());
    }
    if (FAILED(hr))
        throwFromHresult(hr, &info);
}

void Late::call(IDispatch *object, const char *interfaceName, const wchar_t *member,
                std::vector<VARIANT> args, VARIANT *result, WORD flags)
{
    // Checked before the lookup, which calls GetIDsOfNames through the object.
    if (!object)
        throw VBError(91);
    DISPID id = m_cache.get(object, interfaceName, member);
    ++m_counter.calls;
    invoke(object, id, flags, std::move(args), result, interfaceName, member);
}

void Late::put(IDispatch *object, const char *interfaceName, const wchar_t *member, VARIANT value,
               WORD flags)
{
    // The value becomes the only argument, and no result is wanted.
    call(object, interfaceName, member, {value}, nullptr, flags);
}

ComPtr<IDispatch> Late::object(IDispatch *object, const char *interfaceName, const wchar_t *member,
                               std::vector<VARIANT> args)
{
    Variant r;
    call(object, interfaceName, member, std::move(args), &r.v);
    if (r.v.vt == VT_DISPATCH && r.v.pdispVal)
        return ComPtr<IDispatch>::share(r.v.pdispVal);
    if (r.v.vt == VT_UNKNOWN && r.v.punkVal) {
        // An IUnknown result is accepted only when it also answers IDispatch.
        ComPtr<IDispatch> d;
        if (SUCCEEDED(
                r.v.punkVal->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(d.put()))))
            return d;
    }
    throw VBError(91); // Nothing
}

std::wstring Late::text(IDispatch *object, const char *interfaceName, const wchar_t *member,
                        std::vector<VARIANT> args)
{
    Variant r;
    call(object, interfaceName, member, std::move(args), &r.v);
    // Other types are converted in place, so a Long 42 comes back as the text "42"; a failed
    // conversion is a type mismatch.
    if (r.v.vt != VT_BSTR && FAILED(VariantChangeType(&r.v, &r.v, 0, VT_BSTR)))
        throw VBError(13); // type mismatch
    return std::wstring(bstrView(r.v.bstrVal));
}

long Late::number(IDispatch *object, const char *interfaceName, const wchar_t *member,
                  std::vector<VARIANT> args)
{
    Variant r;
    call(object, interfaceName, member, std::move(args), &r.v);
    // The same in-place conversion, to a Long.
    if (r.v.vt != VT_I4 && FAILED(VariantChangeType(&r.v, &r.v, 0, VT_I4)))
        throw VBError(13);
    return r.v.lVal;
}

} // namespace tolvane::addin
