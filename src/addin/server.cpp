// Tolvane.dll's entry points: the class factory of Tolvane.Connect, unloading, and the
// per-user registration.
#include "addin/connectobject.h"
#include "connect/win32/registry.h"
#include "addin/server.h"

#include "addin/forms/win32ui.h"
#include "comhost/refcounted.h"
#include "comhost/trace.h"

#include <ole2.h>
#include <olectl.h>

namespace tolvane::addin {

namespace {

// The DLL-wide state: the instance handle stored in DllMain at process attach, and the count
// DllCanUnloadNow reads.
struct ServerModule {
    HINSTANCE instance = nullptr;
    LONG objects = 0; // live objects and class factories, and LockServer locks
};

// A function-local static, created zeroed on the first call.
ServerModule &module()
{
    static ServerModule state;
    return state;
}

// The factory for the one class DllGetClassObject serves; it counts as a live server object from
// construction to destruction, so DllCanUnloadNow answers S_FALSE while one exists.
class ClassFactory final : public IClassFactory, public RefCounted {
public:
    ClassFactory() { serverObjectCreated(); }
    ~ClassFactory() { serverObjectDestroyed(); }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **out) override
    {
        if (!out)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
            *out = static_cast<IClassFactory *>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return addRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return release(); }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown *outer, REFIID riid, void **out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        // Aggregation is refused; only standalone objects are made.
        if (outer)
            return CLASS_E_NOAGGREGATION;
        return createConnect(riid, out);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override
    {
        // Locks share the object count, so every LockServer(TRUE) needs a LockServer(FALSE) before
        // the DLL can unload.
        if (lock)
            serverObjectCreated();
        else
            serverObjectDestroyed();
        return S_OK;
    }
};

} // namespace

HINSTANCE serverInstance()
{
    return module().instance;
}

std::wstring serverPath()
{
    // Starts at MAX_PATH and doubles while the path is cut: GetModuleFileNameW returns the buffer
    // size when it truncates, so a 260-wide buffer filled to 260 retries at 520.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD n =
            GetModuleFileNameW(serverInstance(), path.data(), static_cast<DWORD>(path.size()));
        // A return of 0 is a failure and gives an empty path.
        if (n == 0)
            return {};
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

void serverObjectCreated()
{
    InterlockedIncrement(&module().objects);
}
void serverObjectDestroyed()
{
    InterlockedDecrement(&module().objects);
}

} // namespace tolvane::addin

using namespace tolvane::addin;

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        module().instance = instance;
        // The DLL needs no thread attach and detach notifications.
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID riid, void **out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // Only the Connect class is served; any other CLSID is refused before anything is created.
    if (!IsEqualCLSID(clsid, kClsidConnect))
        return CLASS_E_CLASSNOTAVAILABLE;
    try {
        auto *factory = new ClassFactory();
        HRESULT hr = factory->QueryInterface(riid, out);
        // QueryInterface took a reference for the caller, so the creating reference is given up
        // here.
        factory->Release();
        return hr;
    } catch (...) {
        // Any exception, including a failed allocation, is reported as out of memory.
        return E_OUTOFMEMORY;
    }
}

HRESULT STDAPICALLTYPE DllCanUnloadNow()
{
    // Any live object, factory or server lock keeps the DLL loaded.
    if (module().objects != 0)
        return S_FALSE;
    // No window of the DLL is left: its window classes go before the DLL does.
    tolvane::addin::forms::unregisterClasses();
    return S_OK;
}

HRESULT STDAPICALLTYPE DllRegisterServer()
{
    try {
        LONG r = registerServer(serverPath());
        trace(r == ERROR_SUCCESS ? "DllRegisterServer done" : "DllRegisterServer failed");
        // A registry error code is turned into an HRESULT; an exception becomes SELFREG_E_CLASS.
        return r == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(r);
    } catch (...) {
        return SELFREG_E_CLASS;
    }
}

HRESULT STDAPICALLTYPE DllUnregisterServer()
{
    try {
        LONG r = unregisterServer();
        // Same mapping as registration: registry error codes as HRESULTs, exceptions as
        // SELFREG_E_CLASS.
        return r == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(r);
    } catch (...) {
        return SELFREG_E_CLASS;
    }
}

} // extern "C"
