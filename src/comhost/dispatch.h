/// \file Late binding to the IDE's objects: reference-counted pointers, VARIANT and BSTR
/// ownership, DISPIDs looked up once per interface and name, and Invoke with the IDE's error
/// information turned into VBError.
#pragma once

#include <windows.h>
#include <oaidl.h>
#include <ocidl.h>
#include <ole2.h>

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvane::addin {

/// An owning COM interface pointer.
template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    /// Takes a reference the caller already owns.
    static ComPtr adopt(T *p)
    {
        ComPtr r;
        r.m_p = p;
        return r;
    }
    /// Adds a reference of its own.
    static ComPtr share(T *p)
    {
        if (p)
            p->AddRef();
        return adopt(p);
    }
    ComPtr(const ComPtr &o) : m_p(o.m_p)
    {
        if (m_p)
            m_p->AddRef();
    }
    ComPtr(ComPtr &&o) noexcept : m_p(std::exchange(o.m_p, nullptr)) {}
    ComPtr &operator=(ComPtr o) noexcept
    {
        std::swap(m_p, o.m_p);
        return *this;
    }
    ~ComPtr() { reset(); }
    void reset()
    {
        if (T *p = std::exchange(m_p, nullptr))
            p->Release();
    }
    T *get() const { return m_p; }
    T *operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    /// For out-parameters: releases what is held first.
    T **put()
    {
        reset();
        return &m_p;
    }
    T *detach() { return std::exchange(m_p, nullptr); }

private:
    T *m_p = nullptr;
};

/// An owned VARIANT, cleared at the end of its life.
class Variant {
public:
    Variant() { VariantInit(&v); }
    ~Variant() { VariantClear(&v); }
    Variant(const Variant &) = delete;
    Variant &operator=(const Variant &) = delete;
    VARIANT v;
};

/// A BSTR owned for the time of a call.
class Bstr {
public:
    explicit Bstr(std::wstring_view text)
        : m_b(SysAllocStringLen(text.data(), static_cast<UINT>(text.size())))
    {}
    ~Bstr() { SysFreeString(m_b); }
    Bstr(const Bstr &) = delete;
    Bstr &operator=(const Bstr &) = delete;
    BSTR get() const { return m_b; }

private:
    BSTR m_b;
};

/// The text of a BSTR (a null BSTR is the empty text).
inline std::wstring_view bstrView(BSTR b)
{
    return b ? std::wstring_view(b, SysStringLen(b)) : std::wstring_view();
}

/// Throws VBError for a failed HRESULT: the number VB's Err.Number shows (the low word of a
/// VB error 0x800A....), the description from the error information when there is one.
[[noreturn]] void throwFromHresult(HRESULT hr, EXCEPINFO *info = nullptr);

/// DISPIDs of the members called, looked up once per interface and name. The interface is
/// named by the caller (the IDE's objects of one interface share their DISPIDs).
class DispIdCache {
public:
    DISPID get(IDispatch *object, const char *interfaceName, const wchar_t *member);
    /// Number of GetIDsOfNames calls made so far.
    long lookups() const { return m_lookups; }

private:
    std::map<std::pair<std::string, std::wstring>, DISPID> m_ids;
    long m_lookups = 0;
};

/// One late-bound call. `args` are in the order of the member's parameters (they are passed to
/// Invoke reversed, as IDispatch wants them); ByRef arguments are VARIANTs with VT_BYREF.
/// Returns the result (VT_EMPTY when there is none). Throws VBError. The call, and the reading
/// of what the IDE hands back (a text result, the error information), run under the
/// structured-exception guard (sehguard.h): a fault there is VBError 51 naming
/// interfaceName.member.
void invoke(IDispatch *object, DISPID id, WORD flags, std::vector<VARIANT> args, VARIANT *result,
            const char *interfaceName = "IDispatch", const wchar_t *member = L"Invoke");

/// Calls counted, for the benchmark of late binding.
struct InvokeCounter {
    long calls = 0;
};

/// Convenience over a cache: the object's member by name.
class Late {
public:
    Late(DispIdCache &cache, InvokeCounter &counter) : m_cache(cache), m_counter(counter) {}
    /// Method or property get (flags DISPATCH_METHOD | DISPATCH_PROPERTYGET, as VB calls them).
    void call(IDispatch *object, const char *interfaceName, const wchar_t *member,
              std::vector<VARIANT> args, VARIANT *result,
              WORD flags = DISPATCH_METHOD | DISPATCH_PROPERTYGET);
    /// Property put (or put by reference for objects).
    void put(IDispatch *object, const char *interfaceName, const wchar_t *member, VARIANT value,
             WORD flags = DISPATCH_PROPERTYPUT);
    /// An object-valued member; throws VBError 91 when the result is Nothing.
    ComPtr<IDispatch> object(IDispatch *object, const char *interfaceName, const wchar_t *member,
                             std::vector<VARIANT> args = {});
    /// A text-valued member, as Windows-1252 bytes.
    std::wstring text(IDispatch *object, const char *interfaceName, const wchar_t *member,
                      std::vector<VARIANT> args = {});
    long number(IDispatch *object, const char *interfaceName, const wchar_t *member,
                std::vector<VARIANT> args = {});
    DispIdCache &cache() { return m_cache; }
    InvokeCounter &counter() { return m_counter; }
    /// Non-zero while a tool runs (ComVBE::RunScope): that run's number.
    long run() const { return m_run; }
    void setRun(long run) { m_run = run; }

private:
    DispIdCache &m_cache;
    InvokeCounter &m_counter;
    long m_run = 0;
};

/// VARIANT makers that do not own their contents (the caller keeps the BSTR or object alive).
inline VARIANT vLong(long n)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = n;
    return v;
}
inline VARIANT vBool(bool b)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BOOL;
    v.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}
inline VARIANT vBstr(BSTR b)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = b;
    return v;
}
inline VARIANT vDispatch(IDispatch *d)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_DISPATCH;
    v.pdispVal = d;
    return v;
}
inline VARIANT vRefLong(long *p)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4 | VT_BYREF;
    v.plVal = p;
    return v;
}

} // namespace tolvane::addin
