/// \file The reference count every COM class of Tolvane shares (the add-in's objects and the
/// test host's): one reference at birth, the object deleted at the last release. A class
/// derives from it and answers AddRef and Release with addRef() and release().
#pragma once

#include <windows.h>

namespace tolvane::addin {

class RefCounted {
public:
    RefCounted(const RefCounted &) = delete;
    RefCounted &operator=(const RefCounted &) = delete;

    ULONG addRef() { return static_cast<ULONG>(InterlockedIncrement(&m_refs)); }
    ULONG release()
    {
        const LONG n = InterlockedDecrement(&m_refs);
        if (n == 0)
            delete this;
        return static_cast<ULONG>(n);
    }

protected:
    RefCounted() = default;
    virtual ~RefCounted() = default;

private:
    LONG m_refs = 1;
};

} // namespace tolvane::addin
