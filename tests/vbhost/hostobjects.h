// The test host's objects: the file-based object model exposed through IDispatch with the IDE's
// member names, argument kinds and errors, and the IDE's command bars and click events.
#pragma once

#include "comhost/dispatch.h"
#include "comhost/refcounted.h"
#include "filehost/fileproject.h"

#include <ocidl.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vbhost {

using tolvane::addin::ComPtr;

/// Which IDE the host plays, as its libraries publish it:
/// - vb6: the events object of a control comes back as VT_DISPATCH; its connection point is
///   for _dispCommandBarControlEvents {0002E198}, listed by EnumConnectionPoints; any other IID
///   (the default interface {0002E130} among them) is refused by FindConnectionPoint;
/// - vba: the VBA editor's: the events object comes back as VT_UNKNOWN and answers no
///   IDispatch, its event interface is {0002E131}, EnumConnectionPoints is not implemented;
/// - legacy: vb6's events, and the older connection interface registered under its published
///   identity {0002E151} (the library tests/vbhost/vbext5.idl).
enum class Profile { VB6, VBA, Legacy };

/// The event dispinterfaces of a control's Click: VB's and the VBA editor's.
inline constexpr GUID kDiidVBCommandBarControlEvents = {
    0x0002E198, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr GUID kDiidVBACommandBarControlEvents = {
    0x0002E131, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
/// DISPID of Click in both.
inline constexpr DISPID kClickDispId = 1;

/// The older connection interface as the VB5 extensibility library publishes it: the host's own
/// declaration of that layout (the add-in has its own; they agree through the library alone).
/// Not in an anonymous namespace: nothing in the host implements it, and a compiler may treat
/// calls through an interface no visible class implements as unreachable.
struct IPublishedExtensibility : public IDispatch {
    virtual HRESULT STDMETHODCALLTYPE OnConnection(IDispatch *vbInst, LONG mode,
                                                   IDispatch *addInInst, SAFEARRAY **custom) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnDisconnection(LONG mode, SAFEARRAY **custom) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnAddInsUpdate(SAFEARRAY **custom) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnStartupComplete(SAFEARRAY **custom) = 0;
};
inline constexpr GUID kIidPublishedExtensibility = {
    0x0002E151, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

/// What the host checks and injects.
struct HostState {
    Profile profile = Profile::VB6;
    /// The event interface the profile's command-bar events publish.
    const GUID &clickInterface() const
    {
        return profile == Profile::VBA ? kDiidVBACommandBarControlEvents
                                       : kDiidVBCommandBarControlEvents;
    }
    tolvane::FileVBE *model = nullptr;
    /// VBComponents.Item with a name raises error 9, so the add-in must find the component
    /// by walking the collection.
    bool refuseComponentNames = false;
    long liveObjects = 0;          ///< objects handed out and not yet released
    long advisedSinks = 0;         ///< sinks advised on the click events
    long sinksWithoutDispatch = 0; ///< of those, sinks that refused IDispatch or IUnknown
    long invokes = 0;
    bool hasAddInsBar = true;
    /// Injected failure: "CodeModule.Lines" raises error 57 on this line (0: never).
    long failLinesAt = 0;
    /// Injected failure: CommandBarControls.Add raises error 5.
    bool failControlsAdd = false;
    /// When set, one object per project and per component is handed out, again and again, as
    /// an IDE that keeps its objects does; they are kept here until `kept` is cleared.
    bool stableObjects = false;
    std::map<const void *, ComPtr<IDispatch>> kept;
    /// Lines holding characters outside Windows-1252, by component name (upper case) and line:
    /// the model holds "?" in their place.
    std::map<std::string, std::map<long, std::wstring>> wideLines;
    /// The command bars: name, and the controls on it (the host's reference).
    struct Bar {
        std::wstring name;
        std::vector<ComPtr<IDispatch>> controls;
    };
    std::vector<Bar> bars;
    /// VBE.MainWindow.hWnd: the host's top-level window standing for the IDE's (null: none).
    HWND mainWindow = nullptr;
    /// CodePane calls, in order: "Component Show", "Component SetSelection 12,1,12,1".
    std::vector<std::wstring> codePanes;
    /// The VBA editor: projects listed before the model's (an add-in's, Word's Normal), which
    /// VBProjects(1) gives; VBE.ActiveVBProject is the model's first project. Null: none.
    tolvane::FileVBE *decoy = nullptr;
    /// The VBA editor: the project of this name is locked (Protection 1), and asking for its
    /// VBComponents raises 50289, counted in lockedTouches.
    std::string lockedProject;
    long lockedTouches = 0;
};

/// The VBA editor's command bars, as a pt-BR Office names them: the menu bar "Barra de menus"
/// (CommandBars(1)) holding, with `addInsMenu`, the "Suple&mentos" popup of control ID 30038
/// whose menu is the bar "Suplementos". No bar is called "Add-Ins".
void vbaEditorBars(HostState &state, bool addInsMenu);
/// The controls of the host's bars captioned `caption`, popups and buttons.
long controlCount(HostState &state, const wchar_t *caption);

/// An error the host raises as the IDE does (DISP_E_EXCEPTION, scode 0x800A0000 | number).
struct HostError {
    int number;
    std::wstring description;
};
/// A failure returned as a bare HRESULT (argument count, type mismatch...).
struct HostHresult {
    HRESULT hr;
};

/// The arguments of one Invoke, in parameter order.
class Args {
public:
    explicit Args(DISPPARAMS *params);
    std::size_t count() const { return m_args.size(); }
    void expect(std::size_t min, std::size_t max) const;
    bool missing(std::size_t i) const;
    long asLong(std::size_t i) const;
    bool asBool(std::size_t i) const;
    std::wstring asText(std::size_t i) const;
    bool isText(std::size_t i) const;
    IDispatch *asObject(std::size_t i) const;
    /// A ByRef Long (VT_I4 | VT_BYREF), as the IDE's typed ByRef parameters require.
    long *byRefLong(std::size_t i) const;
    /// The value of a property put.
    const VARIANT &putValue() const { return *m_put; }

private:
    std::vector<VARIANT *> m_args;
    VARIANT *m_put = nullptr;
};

/// Which calls a member accepts.
enum Kind : WORD {
    Method = DISPATCH_METHOD,
    Get = DISPATCH_PROPERTYGET,
    Put = DISPATCH_PROPERTYPUT,
};
struct Member {
    const wchar_t *name;
    DISPID id;
    WORD kinds;
};

class HostObject : public IDispatch, public tolvane::addin::RefCounted {
public:
    HostObject(HostState &state, std::vector<Member> members);
    virtual ~HostObject();
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *count) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo **) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR *names, UINT count, LCID,
                                            DISPID *ids) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS *params,
                                     VARIANT *result, EXCEPINFO *excep, UINT *argErr) override;

protected:
    virtual void call(DISPID id, WORD flags, const Args &args, VARIANT *result) = 0;
    virtual void *extraInterface(REFIID) { return nullptr; }
    HostState &m_state;

private:
    std::vector<Member> m_members;
};

/// Sets *result to a new object (the caller's reference).
void returnObject(VARIANT *result, HostObject *object);
void returnText(VARIANT *result, std::wstring_view text);
void returnLong(VARIANT *result, long n);
void returnBool(VARIANT *result, bool b);

/// The IDE's VBE over the model.
HostObject *makeVBE(HostState &state);

/// Clicks a control (of the host's bars) as the IDE does: every CommandBarEvents object bound
/// to it raises Click to its advised sinks. Returns the number of sinks reached.
int clickControl(IDispatch *control);
std::wstring captionOf(IDispatch *control);

/// Windows-1252 <-> UTF-16 the way Windows converts them (the host's own conversion).
std::wstring toWide(std::string_view bytes);
std::string toBytes(std::wstring_view wide, bool *lossy = nullptr);

} // namespace vbhost
