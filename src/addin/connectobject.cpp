/*
 * Implements the COM object the IDE loads as the add-in, with one reference count (RefCounted)
 * shared by three dual interfaces and an optional table for the older extensibility interface.
 * Each part forwards QueryInterface, AddRef and Release to ConnectObject, and answers IDispatch
 * through type information read from the server's own type library. Connection events wrap the
 * IDE's application object, create a keyboard hook and hand both to tolvane::Connect;
 * disconnection, a repeated connection and destruction all go through teardown. Every entry point
 * that can throw runs inside guarded, which turns exceptions into HRESULTs and COM error
 * information.
 */
#include "addin/connectobject.h"

#include "addin/forms/forms.h"
#include "comhost/legacy.h"
#include "comhost/refcounted.h"
#include "connect/win32/registry.h"
#include "addin/server.h"
#include "addin/tools.h"
#include "comhost/trace.h"
#include "comhost/comhost.h"
#include "comhost/dispatch.h"
#include <initguid.h> // the interface identifiers of tolvane_h.h are defined here
#include "tolvane_h.h"

#include "connect/connect.h"
#include "text/codepage.h"
#include "text/win32/utf16.h"
#include "vbide/addin.h"
#include "vbide/vberror.h"

#include <memory>
#include <new>
#include <string>

namespace tolvane::addin {

namespace {

// The connection's message box: no icon, owned by the IDE's main window when there is one.
void connectionMessageBox(std::string_view text, std::string_view title, MsgIcon icon)
{
    trace("message box: " + std::string(text));
    // Icons other than Information and Exclamation add no icon flag.
    UINT flags = MB_OK | MB_TASKMODAL;
    if (icon == MsgIcon::Information)
        flags |= MB_ICONINFORMATION;
    else if (icon == MsgIcon::Exclamation)
        flags |= MB_ICONEXCLAMATION;
    // The owner passed is null, so the box is task-modal rather than owned; both strings are
    // converted from UTF-8 to UTF-16.
    MessageBoxW(nullptr, utf8ToWide(text).c_str(), utf8ToWide(title).c_str(), flags);
}

ComPtr<ITypeLib> loadOwnTypeLib()
{
    ComPtr<ITypeLib> lib;
    // REGKIND_NONE loads the library from the server file without registering it; on failure the
    // HRESULT is ignored and the pointer stays null.
    LoadTypeLibEx(serverPath().c_str(), REGKIND_NONE, lib.put());
    return lib;
}

ComPtr<ITypeInfo> typeInfoOf(ITypeLib *lib, REFIID iid)
{
    ComPtr<ITypeInfo> info;
    // With no library the part gets no type information, so it reports a count of zero and fails
    // name lookup and Invoke with E_UNEXPECTED.
    if (lib)
        lib->GetTypeInfoOfGuid(iid, info.put());
    return info;
}

// HRESULT of an exception caught at the COM boundary.
HRESULT failure(IUnknown *, const std::exception *error)
{
    ComPtr<ICreateErrorInfo> create;
    // With no exception, or when CreateErrorInfo fails, no error information is set, but E_FAIL is
    // still returned.
    if (error && SUCCEEDED(CreateErrorInfo(create.put()))) {
        std::string text = error->what();
        // A VBError's own description is preferred over what().
        if (auto *vb = dynamic_cast<const VBError *>(error))
            text = vb->description();
        create->SetDescription(const_cast<LPOLESTR>(utf8ToWide(text).c_str()));
        create->SetSource(const_cast<LPOLESTR>(kProgId));
        ComPtr<IErrorInfo> info;
        if (SUCCEEDED(
                create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void **>(info.put()))))
            SetErrorInfo(0, info.get());
    }
    return E_FAIL;
}

class ConnectObject;

// The older IDTExtensibility: a table of entry points laid out as the IDE's library says,
// each forwarding to the object.
struct LegacyPart {
    // Must stay the first member: COM callers use the struct's address as the interface pointer
    // and read the entry table from its first word, and each entry point receives the LegacyPart
    // as its first argument.
    void *const *vtable;
    ConnectObject *outer;
};
const LegacyLayout *legacyLayout();

// IDispatch of one of the class's dual interfaces, through its type information.
template <typename Interface>
class DualPart : public Interface {
public:
    // The type information stays null until setTypeInfo is called from the ConnectObject
    // constructor.
    DualPart(ConnectObject &outer) : m_outer(outer) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *count) override
    {
        if (!count)
            return E_POINTER;
        *count = m_info ? 1 : 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo **info) override
    {
        if (!info)
            return E_POINTER;
        *info = nullptr;
        // Only index 0 exists, and only once type information was loaded.
        if (index != 0 || !m_info)
            return DISP_E_BADINDEX;
        // The reference added here belongs to the caller.
        m_info->AddRef();
        *info = m_info.get();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR *names, UINT count, LCID,
                                            DISPID *ids) override
    {
        if (!m_info)
            return E_UNEXPECTED;
        return DispGetIDsOfNames(m_info.get(), names, count, ids);
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS *params,
                                     VARIANT *result, EXCEPINFO *excep, UINT *argErr) override
    {
        if (!m_info)
            return E_UNEXPECTED;
        // DispInvoke calls through this interface's own vtable using the type information's
        // layout, so the method order of Interface must match the library.
        return DispInvoke(static_cast<Interface *>(this), m_info.get(), id, flags, params, result,
                          excep, argErr);
    }
    void setTypeInfo(ComPtr<ITypeInfo> info) { m_info = std::move(info); }

protected:
    ConnectObject &m_outer;
    ComPtr<ITypeInfo> m_info;
};

class ExtensibilityPart final : public DualPart<IDTExtensibility2> {
public:
    using DualPart::DualPart;
    HRESULT STDMETHODCALLTYPE OnConnection(IDispatch *application, LONG mode, IDispatch *addInInst,
                                           SAFEARRAY **custom) override;
    HRESULT STDMETHODCALLTYPE OnDisconnection(LONG mode, SAFEARRAY **custom) override;
    HRESULT STDMETHODCALLTYPE OnAddInsUpdate(SAFEARRAY **custom) override;
    HRESULT STDMETHODCALLTYPE OnStartupComplete(SAFEARRAY **custom) override;
    HRESULT STDMETHODCALLTYPE OnBeginShutdown(SAFEARRAY **custom) override;
};

class ToolsPart final : public DualPart<_ConnectTools> {
public:
    using DualPart::DualPart;
    HRESULT STDMETHODCALLTYPE RunTool(BSTR tool, BSTR components, BSTR *report) override;
};

// Passes itself as its own outer part, so all parts share one count and one queryInterface.
class ConnectObject final : public DualPart<_Connect>, public RefCounted {
public:
    // Members are built in declaration order, so m_settings is ready before m_connect takes it;
    // the lambda reads m_addIn and m_vbe only when the main window is made later.
    ConnectObject()
        : DualPart(*this), m_extensibility(*this), m_tools(*this),
          m_connect([this] { return forms::makeMainWindow(m_addIn, m_vbe, ownerWindow()); },
                    m_settings, connectionMessageBox)
    {
        // Paired with serverObjectDestroyed in the destructor.
        serverObjectCreated();
        ComPtr<ITypeLib> lib = loadOwnTypeLib();
        setTypeInfo(typeInfoOf(lib.get(), IID__Connect));
        m_extensibility.setTypeInfo(typeInfoOf(lib.get(), IID_IDTExtensibility2));
        m_tools.setTypeInfo(typeInfoOf(lib.get(), IID__ConnectTools));
        // Without a readable layout m_legacy.vtable stays null and queryInterface refuses the
        // older interface.
        if (const LegacyLayout *legacy = legacyLayout())
            m_legacy.vtable = legacy->vtable.data();
        trace("Tolvane.Connect created");
    }
    ~ConnectObject()
    {
        // teardown may already have run on disconnection; running it again is harmless.
        teardown();
        trace("Tolvane.Connect destroyed");
        serverObjectDestroyed();
    }

    HRESULT queryInterface(REFIID riid, void **out)
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        // IUnknown and IDispatch resolve to the same _Connect pointer, which gives the object one
        // identity.
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
            IsEqualIID(riid, IID__Connect))
            *out = static_cast<_Connect *>(this);
        else if (IsEqualIID(riid, IID_IDTExtensibility2))
            *out = static_cast<IDTExtensibility2 *>(&m_extensibility);
        else if (IsEqualIID(riid, IID__ConnectTools))
            *out = static_cast<_ConnectTools *>(&m_tools);
        else if (m_legacy.vtable && IsEqualIID(riid, legacyLayout()->iid))
            *out = &m_legacy;
        traceQueryInterface(riid, *out != nullptr);
        if (!*out)
            return E_NOINTERFACE;
        // Each successful query adds one reference to the shared count.
        addRef();
        return S_OK;
    }

    // _Connect
    HRESULT STDMETHODCALLTYPE get_FormDisplayed(VARIANT_BOOL *value) override
    {
        if (!value)
            return E_POINTER;
        *value = m_connect.FormDisplayed ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_FormDisplayed(VARIANT_BOOL value) override
    {
        m_connect.FormDisplayed = value != VARIANT_FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_VBInstance(IDispatch **value) override
    {
        if (!value)
            return E_POINTER;
        *value = m_vbe ? m_vbe->dispatch() : nullptr;
        if (*value)
            (*value)->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_MenuHandler(IUnknown **value) override
    {
        if (!value)
            return E_POINTER;
        *value = eventSourceOf(m_connect.MenuHandler.get());
        if (*value)
            (*value)->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Show() override
    {
        return guarded([&] { m_connect.Show(); });
    }
    HRESULT STDMETHODCALLTYPE Hide() override
    {
        return guarded([&] { m_connect.Hide(); });
    }
    HRESULT STDMETHODCALLTYPE AddToAddInCommandBar(BSTR caption, IDispatch **control) override
    {
        if (!control)
            return E_POINTER;
        *control = nullptr;
        // dispatchOf's result gets a reference for the caller only when non-null.
        return guarded([&] {
            *control = dispatchOf(m_connect.AddToAddInCommandBar(wideToUtf8(bstrView(caption))));
            if (*control)
                (*control)->AddRef();
        });
    }

    // IDTExtensibility2
    HRESULT onConnection(IDispatch *application, LONG mode)
    {
        trace("OnConnection mode " + std::to_string(mode));
        return guarded([&] {
            // A connection arriving while one is active disconnects the old one first with mode 0.
            if (m_vbe) // a second connection without a disconnection: disconnect first
                m_connect.IDTExtensibility_OnDisconnection(0);
            teardown();
            // A null application leaves m_vbe null, and Connect receives null.
            if (application)
                m_vbe = std::make_shared<ComVBE>(ComPtr<IDispatch>::share(application));
            // Each connection gets a new hook; teardown drops the previous one.
            m_keyboard = std::make_unique<forms::KeyboardHook>();
            m_connect.IDTExtensibility_OnConnection(m_vbe.get(), static_cast<int>(mode));
        });
    }
    HRESULT onDisconnection(LONG mode)
    {
        trace("OnDisconnection mode " + std::to_string(mode));
        return guarded([&] {
            // The connection's own disconnection runs only when connected, but teardown always
            // runs.
            if (m_vbe)
                m_connect.IDTExtensibility_OnDisconnection(static_cast<int>(mode));
            teardown();
        });
    }
    HRESULT onStartupComplete()
    {
        trace("OnStartupComplete");
        return guarded([&] { m_connect.IDTExtensibility_OnStartupComplete(); });
    }

    // _ConnectTools
    HRESULT runTool(BSTR tool, BSTR components, BSTR *report)
    {
        if (!report)
            return E_POINTER;
        *report = nullptr;
        std::string text;
        HRESULT hr = guarded([&] {
            // Error 91 when the add-in is not connected.
            if (!m_vbe)
                throw VBError(91);
            // The run keeps its own references: the IDE may disconnect the add-in while the run
            // is inside one of its calls, and the run then completes on them.
            std::shared_ptr<ComVBE> vbe = m_vbe;
            std::shared_ptr<AddIn> addIn = m_addIn;
            // The tool name is converted to UTF-8 and the component list to Windows-1252, the code
            // page of the IDE's code text.
            text = runToolReport(*vbe, *addIn, wideToUtf8(bstrView(tool)),
                                 wideToCp1252(bstrView(components)));
        });
        // On failure *report stays null; on success the caller owns the new BSTR.
        if (SUCCEEDED(hr)) {
            std::wstring wide = utf8ToWide(text);
            *report = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
        }
        return hr;
    }

private:
    // The IDE's main window, which owns the add-in's windows (null when the IDE does not tell).
    HWND ownerWindow()
    {
        return m_vbe ? reinterpret_cast<HWND>(m_vbe->MainWindowHandle()) : nullptr;
    }

    // Reverse order of connection: the event source and the button (through the connection's
    // own disconnection), then the wrappers of the IDE's objects. Safe to run twice.
    void teardown() noexcept
    {
        // Exceptions are swallowed so the destructor and the disconnection path cannot throw.
        try {
            m_connect.MenuHandler.reset();
            m_connect.VBInstance = nullptr;
            m_keyboard.reset();
            // A window still running a tool keeps its own references to both.
            m_addIn = std::make_shared<AddIn>();
            m_vbe.reset();
        } catch (...) {
        }
    }

    // Runs f and maps its exceptions: bad_alloc to E_OUTOFMEMORY, other standard exceptions to
    // E_FAIL with their text, and anything else to E_FAIL with no error information.
    template <typename F>
    HRESULT guarded(F &&f)
    {
        try {
            f();
            return S_OK;
        } catch (const std::bad_alloc &) {
            return E_OUTOFMEMORY;
        } catch (const std::exception &error) {
            return failure(static_cast<_Connect *>(this), &error);
        } catch (...) {
            return failure(static_cast<_Connect *>(this), nullptr);
        }
    }

    friend class ExtensibilityPart;
    friend class ToolsPart;
    // The entry table is filled in by the constructor when a layout was read.
    LegacyPart m_legacy{nullptr, this};
    ExtensibilityPart m_extensibility;
    ToolsPart m_tools;
    RegistrySettingsStore m_settings;
    tolvane::Connect m_connect;
    std::shared_ptr<ComVBE> m_vbe;
    // Starts non-null and is only ever replaced, never reset.
    std::shared_ptr<AddIn> m_addIn = std::make_shared<AddIn>();
    std::unique_ptr<forms::KeyboardHook> m_keyboard;
};

template <typename I>
HRESULT STDMETHODCALLTYPE DualPart<I>::QueryInterface(REFIID riid, void **out)
{
    // All three parts answer queries as the whole object, so any interface leads to any other.
    return m_outer.queryInterface(riid, out);
}
template <typename I>
ULONG STDMETHODCALLTYPE DualPart<I>::AddRef()
{
    return m_outer.addRef();
}
template <typename I>
ULONG STDMETHODCALLTYPE DualPart<I>::Release()
{
    return m_outer.release();
}

// The add-in instance and custom arguments are not used.
HRESULT ExtensibilityPart::OnConnection(IDispatch *application, LONG mode, IDispatch *,
                                        SAFEARRAY **)
{
    return m_outer.onConnection(application, mode);
}
HRESULT ExtensibilityPart::OnDisconnection(LONG mode, SAFEARRAY **)
{
    return m_outer.onDisconnection(mode);
}
// No work on add-in list updates or on shutdown beginning; both report success.
HRESULT ExtensibilityPart::OnAddInsUpdate(SAFEARRAY **)
{
    return S_OK;
}
HRESULT ExtensibilityPart::OnStartupComplete(SAFEARRAY **)
{
    return m_outer.onStartupComplete();
}
HRESULT ExtensibilityPart::OnBeginShutdown(SAFEARRAY **)
{
    return S_OK;
}

// Entry points of the older interface. Its parameters are one word each (checked against the
// library's description before the table is made): objects arrive as interface pointers.
ComPtr<IDispatch> asDispatch(IUnknown *object)
{
    ComPtr<IDispatch> d;
    // A null object or a failed query gives a null pointer, which onConnection treats as no
    // application.
    if (object)
        object->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(d.put()));
    return d;
}
HRESULT STDMETHODCALLTYPE legacyQueryInterface(LegacyPart *self, REFIID riid, void **out)
{
    return self->outer->queryInterface(riid, out);
}
ULONG STDMETHODCALLTYPE legacyAddRef(LegacyPart *self)
{
    return self->outer->addRef();
}
ULONG STDMETHODCALLTYPE legacyRelease(LegacyPart *self)
{
    return self->outer->release();
}
// Reached only through the table, which exists only when the layout and its type information were
// read, so the count is always 1 here.
HRESULT STDMETHODCALLTYPE legacyGetTypeInfoCount(LegacyPart *, UINT *count)
{
    if (!count)
        return E_POINTER;
    *count = 1;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE legacyGetTypeInfo(LegacyPart *, UINT index, LCID, ITypeInfo **info)
{
    if (!info)
        return E_POINTER;
    *info = nullptr;
    if (index != 0)
        return DISP_E_BADINDEX;
    *info = legacyLayout()->typeInfo.get();
    (*info)->AddRef();
    return S_OK;
}
HRESULT STDMETHODCALLTYPE legacyGetIDsOfNames(LegacyPart *, REFIID, LPOLESTR *names, UINT count,
                                              LCID, DISPID *ids)
{
    return DispGetIDsOfNames(legacyLayout()->typeInfo.get(), names, count, ids);
}
HRESULT STDMETHODCALLTYPE legacyInvoke(LegacyPart *self, DISPID id, REFIID, LCID, WORD flags,
                                       DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                                       UINT *argErr)
{
    // The legacy table is the vtable DispInvoke calls through, so its slot order must match the
    // type information read for it.
    return DispInvoke(self, legacyLayout()->typeInfo.get(), id, flags, params, result, excep,
                      argErr);
}
HRESULT STDMETHODCALLTYPE legacyOnConnection(LegacyPart *self, IUnknown *vbInst, LONG mode,
                                             IUnknown *, SAFEARRAY **)
{
    // Catches what asDispatch may throw; onConnection guards its own work.
    try {
        ComPtr<IDispatch> vbe = asDispatch(vbInst);
        return self->outer->onConnection(vbe.get(), mode);
    } catch (...) {
        return E_FAIL;
    }
}
HRESULT STDMETHODCALLTYPE legacyOnDisconnection(LegacyPart *self, LONG mode, SAFEARRAY **)
{
    return self->outer->onDisconnection(mode);
}
HRESULT STDMETHODCALLTYPE legacyOnStartupComplete(LegacyPart *self, SAFEARRAY **)
{
    return self->outer->onStartupComplete();
}
HRESULT STDMETHODCALLTYPE legacyOnAddInsUpdate(LegacyPart *, SAFEARRAY **)
{
    return S_OK;
}

// Read once, when the first object is made; null when there is nothing to answer for.
const LegacyLayout *legacyLayout()
{
    // A function-local static, built by the first call and thread-safe by the language rules, then
    // reused for every object.
    static const std::unique_ptr<const LegacyLayout> layout = [] {
        // Entry points handed to readLegacyLayout, which places them in the table as the library
        // describes the interface.
        auto entries = LegacyEntryPoints{reinterpret_cast<void *>(&legacyQueryInterface),
                                         reinterpret_cast<void *>(&legacyAddRef),
                                         reinterpret_cast<void *>(&legacyRelease),
                                         reinterpret_cast<void *>(&legacyGetTypeInfoCount),
                                         reinterpret_cast<void *>(&legacyGetTypeInfo),
                                         reinterpret_cast<void *>(&legacyGetIDsOfNames),
                                         reinterpret_cast<void *>(&legacyInvoke),
                                         reinterpret_cast<void *>(&legacyOnConnection),
                                         reinterpret_cast<void *>(&legacyOnDisconnection),
                                         reinterpret_cast<void *>(&legacyOnStartupComplete),
                                         reinterpret_cast<void *>(&legacyOnAddInsUpdate)};
        auto made = std::make_unique<LegacyLayout>();
        bool found = false;
        try {
            // An exception or a false result leaves the layout null, and the older interface is
            // then never offered.
            found = readLegacyLayout(entries, loadOwnTypeLib().get(), *made);
        } catch (...) {
        }
        return found ? std::unique_ptr<const LegacyLayout>(std::move(made)) : nullptr;
    }();
    return layout.get();
}

HRESULT ToolsPart::RunTool(BSTR tool, BSTR components, BSTR *report)
{
    return m_outer.runTool(tool, components, report);
}

} // namespace

HRESULT createConnect(REFIID iid, void **out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    ConnectObject *object = nullptr;
    try {
        // Any exception from construction, not only an allocation failure, is reported as
        // E_OUTOFMEMORY.
        object = new ConnectObject();
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    // On success the caller's pointer carries the reference that queryInterface adds; the release
    // that follows runs whatever the query returned.
    HRESULT hr = object->queryInterface(iid, out);
    object->release();
    return hr;
}

} // namespace tolvane::addin
