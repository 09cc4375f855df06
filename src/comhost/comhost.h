/// \file The object model the tools are written against (vbide.h), over the IDE's own objects
/// through late binding: every call is an IDispatch::Invoke with the argument kinds of the
/// IDE's members (ByRef ProcKind of ProcOfLine, ByRef positions of Find), texts converted
/// between the IDE's UTF-16 and the Windows-1252 bytes the tools work on, and the IDE's errors
/// (EXCEPINFO) raised as VBError with their number and description.
///
/// Also the command bars and the click events of the connection, standing for the IDE's.
#pragma once

#include "comhost/cp1252.h"
#include "comhost/dispatch.h"
#include "vbide/commandbars.h"
#include "vbide/vbide.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tolvane::addin {

/// Keeps wrappers of the IDE's objects, one per object (by COM identity), alive as long as
/// their owner; the tools hold references to them.
template <typename W>
class WrapperTable {
public:
    template <typename... A>
    W &get(ComPtr<IDispatch> object, A &...args)
    {
        ComPtr<IUnknown> identity;
        object->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(identity.put()));
        auto it = m_items.find(identity.get());
        if (it != m_items.end())
            return *it->second;
        auto wrapper = std::make_unique<W>(std::move(object), args...);
        W &ref = *wrapper;
        m_identities.push_back(identity);
        m_items.emplace(identity.get(), std::move(wrapper));
        return ref;
    }

private:
    std::vector<ComPtr<IUnknown>> m_identities;
    std::map<IUnknown *, std::unique_ptr<W>> m_items;
};

/// CodeModule.CodePane of the IDE.
class ComCodePane final : public CodePane {
public:
    ComCodePane(IDispatch *module, Late &late) : m_module(module), m_late(late) {}
    void Show() override;
    void SetSelection(long startLine, long startColumn, long endLine, long endColumn) override;

private:
    IDispatch *m_module; // kept alive by the code module
    Late &m_late;
};

class ComCodeModule final : public CodeModule {
public:
    ComCodeModule(ComPtr<IDispatch> module, Late &late);
    long CountOfLines() const override;
    std::string Lines(long startLine, long count) const override;
    void ReplaceLine(long line, std::string_view text) override;
    void InsertLines(long line, std::string_view text) override;
    std::string ProcOfLine(long line, ProcKind &kind) const override;
    long ProcBodyLine(std::string_view procName, ProcKind kind) const override;
    bool Find(std::string_view target, long &startLine, long &startColumn, long &endLine,
              long &endColumn, bool wholeWord, bool matchCase, bool patternSearch) const override;
    class CodePane &CodePane() override;

private:
    /// The UTF-16 of `bytes` for line `line`: characters the code page lacks, read from that
    /// line last time, are put back where the new text still holds them.
    std::wstring toWide(long line, std::string_view bytes) const;
    /// The bytes of line `line` read as `wide`; remembers what the code page cannot hold.
    std::string fromWide(long line, const std::wstring &wide) const;
    /// Line `line` from the run's copy of the module, or nullptr: during a tool's run the whole
    /// module is read at once (one call instead of one per line) on the first line read.
    const std::wstring *cachedLine(long line) const;

    // A line read that held characters outside Windows-1252.
    struct Lossy {
        std::string bytes;
        std::wstring span; // from its first to its last such character, as the IDE gave it
        std::size_t spanStart = 0, spanLength = 0; // in bytes
    };
    ComPtr<IDispatch> m_module;
    Late &m_late;
    std::unique_ptr<ComCodePane> m_pane;
    mutable std::map<long, Lossy> m_lossy;
    // The run's copy of the module: valid for run m_copyRun only; a line edited since is read
    // from the IDE again (m_copyValid false), as the IDE may format the text it was given.
    mutable long m_copyRun = 0;
    mutable bool m_copyFailed = false;
    mutable std::vector<std::wstring> m_copy;
    mutable std::vector<bool> m_copyValid;
};

class ComVBComponent final : public VBComponent {
public:
    ComVBComponent(ComPtr<IDispatch> component, Late &late);
    std::string Name() const override;
    class CodeModule &CodeModule() override;

private:
    ComPtr<IDispatch> m_component;
    Late &m_late;
    std::unique_ptr<ComCodeModule> m_module;
};

class ComVBComponents final : public VBComponents {
public:
    ComVBComponents(ComPtr<IDispatch> components, Late &late);
    long Count() const override;
    VBComponent &Item(long index) override;
    VBComponent &Item(std::string_view name) override;

private:
    /// The component a tool's run found at `index` or under `name` before: no component is
    /// added or removed while a tool runs, so each is asked of the IDE once per run (and its
    /// code module keeps the run's copy of its lines, whatever objects the IDE hands out).
    VBComponent *seenThisRun(long index, std::string_view name);
    VBComponent &remember(long index, std::string_view name, VBComponent &component);

    ComPtr<IDispatch> m_components;
    Late &m_late;
    WrapperTable<ComVBComponent> m_items;
    long m_run = 0;
    std::map<long, VBComponent *> m_byIndex;
    std::map<std::string, VBComponent *, std::less<>> m_byName;
};

class ComVBProject final : public VBProject {
public:
    /// `serial`: the project's number among those this connection has seen, for its key in the
    /// VBA editor (0: the key is the name alone, as in VB6).
    ComVBProject(ComPtr<IDispatch> project, Late &late, long serial = 0);
    std::string Name() const override;
    /// The project's name: VBProjects.Item(key) finds the project again by walking the
    /// projects and comparing their names (nothing documents Item matching a name). In the VBA
    /// editor, where every workbook's project is called "VBAProject" unless renamed, the name
    /// followed by kProjectSerialMark and the serial: the very project is found again.
    std::string KeyText() const override;
    long serial() const { return m_serial; }
    /// VBProject.Protection; 0 where the IDE has no such member (VB6).
    int Protection() const override;
    class VBComponents &VBComponents() override;

private:
    ComPtr<IDispatch> m_project;
    Late &m_late;
    long m_serial;
    std::unique_ptr<ComVBComponents> m_components;
};

/// Between a project's name and its serial in a key text (no name holds it).
inline constexpr char kProjectSerialMark = '\x01';

class ComVBE;

class ComVBProjects final : public VBProjects {
public:
    ComVBProjects(ComPtr<IDispatch> projects, Late &late, ComVBE &vbe);
    long Count() const override;
    VBProject &Item(long index) override;
    /// The project of that key: the one its serial names (VBError 9 when it is gone), else the
    /// first project of that name.
    VBProject &Item(std::string_view key) override;
    /// The wrapper of a project object of the IDE.
    VBProject &wrap(ComPtr<IDispatch> project);

private:
    ComPtr<IDispatch> m_projects;
    Late &m_late;
    ComVBE &m_vbe;
    WrapperTable<ComVBProject> m_items;
    std::map<long, ComVBProject *> m_bySerial;
    long m_lastSerial = 0;
};

class ComCommandBar;
class ComCommandBarEvents;

/// A control of the IDE's command bars, as the connection holds it.
class ComCommandBarControl final : public CommandBarControl {
public:
    ComCommandBarControl(CommandBar &bar, int type, ComPtr<IDispatch> control, Late &late);
    ~ComCommandBarControl() override;
    void setCaption(std::string caption) override;
    IDispatch *dispatch() const { return m_control.get(); }
    void bind(const std::shared_ptr<ComCommandBarEvents> &events) { m_bound.push_back(events); }
    /// The popup's CommandBar in the IDE; nullptr for a button.
    CommandBar *PopupBar() override;
    void setTemporary(bool temporary) { m_temporary = temporary; }

protected:
    void deleteInHost() override;

private:
    ComPtr<IDispatch> m_control;
    Late &m_late;
    std::vector<std::weak_ptr<ComCommandBarEvents>> m_bound;
    std::unique_ptr<ComCommandBar> m_popupBar;
    bool m_temporary = false;
};

class ComCommandBar final : public CommandBar {
public:
    /// `temporary`: controls are added with Temporary:=True (the VBA editor keeps its command
    /// bars between sessions; a temporary control is not kept should the add-in not remove it).
    ComCommandBar(std::string name, ComPtr<IDispatch> bar, Late &late, bool temporary = false);

protected:
    std::unique_ptr<CommandBarControl> makeControl(int type) override;

private:
    ComPtr<IDispatch> m_bar;
    Late &m_late;
    bool m_temporary;
};

class ComCommandBars final : public CommandBars {
public:
    ComCommandBars(IDispatch *vbe, Late &late) : m_vbe(vbe), m_late(late) {}
    /// VBE.CommandBars.Item(name); nullptr when the IDE has no such bar (Nothing or an error).
    CommandBar *Item(std::string_view name) override;
    /// VBE.CommandBars.FindControl(type, id); nullptr when it finds Nothing or raises.
    CommandBarControl *FindControl(int type, long id) override;
    /// VBE.CommandBars.Item(1).
    CommandBar *MenuBar() override;
    /// Controls added from here on are temporary ones (the VBA editor).
    void setTemporaryControls(bool temporary) { m_temporary = temporary; }

private:
    IDispatch *m_vbe;
    Late &m_late;
    bool m_temporary = false;
    std::map<std::string, std::unique_ptr<ComCommandBar>> m_bars;
    std::unique_ptr<ComCommandBar> m_menuBar;
    /// Controls found, by ID; held by a bar of their own that stands for "somewhere".
    std::unique_ptr<CommandBar> m_found;
    std::vector<std::unique_ptr<ComCommandBarControl>> m_foundOwned;
    std::map<long, ComCommandBarControl *> m_foundControls;
};

/// The IDE's CommandBarEvents of one control, listened to through its connection point.
///
/// The events object is held as IUnknown: the VBA editor's library types it as an IUnknown
/// interface, so it may come back as VT_UNKNOWN and answer no IDispatch. Its connection point
/// is the one for the event dispinterface, whose IID differs between the IDE's libraries; it
/// is found as the object publishes it (see listen()).
class ComCommandBarEvents final : public tolvane::CommandBarEvents {
public:
    ComCommandBarEvents(ComPtr<IUnknown> source, ComCommandBarControl &control);
    ~ComCommandBarEvents() override;
    /// Advises the connection point: the one EnumConnectionPoints lists for a known event
    /// interface (or its only one), else FindConnectionPoint with each known event IID in
    /// turn. Throws VBError with the last refusal when none takes the sink.
    void listen();
    IUnknown *source() const { return m_source.get(); }
    /// The event interface advised (valid after listen()).
    const IID &eventInterface() const { return m_iid; }
    /// From the sink: a Click arrived.
    void clicked(bool &handled, bool &cancelDefault);
    /// The control was deleted: clicks no longer reach anybody.
    void controlGone() { m_control = nullptr; }

private:
    ComPtr<IUnknown> m_source;
    ComCommandBarControl *m_control;
    ComPtr<IConnectionPoint> m_point;
    ComPtr<IDispatch> m_sink;
    IID m_iid = IID_NULL;
    DWORD m_cookie = 0;
};

class ComEvents final : public Events {
public:
    ComEvents(IDispatch *vbe, Late &late) : m_vbe(vbe), m_late(late) {}
    /// VBE.Events.CommandBarEvents(control), listened to. Throws VBError.
    std::shared_ptr<tolvane::CommandBarEvents>
    CommandBarEvents(CommandBarControl &control) override;

private:
    IDispatch *m_vbe;
    Late &m_late;
};

/// The IDE's root object (VBE) as the tools and the connection see it. Owns every wrapper it
/// hands out; dropping it releases every reference taken on the IDE's objects.
class ComVBE final : public VBE {
public:
    explicit ComVBE(ComPtr<IDispatch> vbe);
    ~ComVBE() override;
    class VBProjects &VBProjects() override;
    class CommandBars *CommandBars() override { return &m_bars; }
    class Events *Events() override { return &m_events; }
    /// VBE.MainWindow.hWnd (a Long, or in 64-bit Office a LongPtr: VT_I4 or VT_I8); 0 when
    /// the IDE does not answer or the window is gone.
    std::intptr_t MainWindowHandle() override;
    /// The VBA editor when the VBE's type information comes from the VBA editor's library
    /// (LIBID {0002E157-...}); VB6 otherwise. Asked once.
    HostIde Ide() override;
    /// VBE.ActiveVBProject; nullptr when it is Nothing.
    VBProject *ActiveVBProject() override;
    IDispatch *dispatch() const { return m_vbe.get(); }
    /// Invoke calls made so far.
    long invokeCalls() const { return m_counter.calls; }

    /// While one lives, a tool runs: the IDE's code changes only through this model, so a code
    /// module's lines are read in one call and kept until the scope ends. Outside a scope every
    /// read goes to the IDE (the user may have edited the code since). Runs from the add-in's
    /// window yield to the IDE between lines, so they run without a scope.
    class RunScope {
    public:
        explicit RunScope(ComVBE &vbe) : m_late(vbe.m_late) { m_late.setRun(++vbe.m_runs); }
        ~RunScope() { m_late.setRun(0); }
        RunScope(const RunScope &) = delete;
        RunScope &operator=(const RunScope &) = delete;

    private:
        Late &m_late;
    };
    long nameLookups() const { return m_cache.lookups(); }

private:
    ComPtr<IDispatch> m_vbe;
    DispIdCache m_cache;
    InvokeCounter m_counter;
    Late m_late{m_cache, m_counter};
    long m_runs = 0;
    int m_ide = -1; // HostIde once asked
    ComCommandBars m_bars{m_vbe.get(), m_late};
    ComEvents m_events{m_vbe.get(), m_late};
    std::unique_ptr<ComVBProjects> m_projects;
};

/// The event dispinterfaces a command-bar control's events object is known to publish, in the
/// order they are tried: _dispCommandBarControlEvents of VB's extensibility library
/// {0002E198}, the same of the VBA editor's library {0002E131}, then {0002E130}
/// (_CommandBarControlEvents, the events object's own default interface in the VBA editor's
/// library, which an older library might still use as its source).
inline constexpr GUID kDiidVBCommandBarControlEvents = {
    0x0002E198, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr GUID kDiidVBACommandBarControlEvents = {
    0x0002E131, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr GUID kIidCommandBarControlEvents = {
    0x0002E130, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr const GUID *kClickEventInterfaces[] = {&kDiidVBCommandBarControlEvents,
                                                        &kDiidVBACommandBarControlEvents,
                                                        &kIidCommandBarControlEvents};

/// The IDE's extensibility libraries: VB's (also the older connection interface's) and the VBA
/// editor's, both version 5.3.
inline constexpr GUID kLibidVBIDE = {
    0xEF404E00, 0xEDA6, 0x101A, {0x8D, 0xAF, 0x00, 0xDD, 0x01, 0x0F, 0x7E, 0xBB}};
inline constexpr GUID kLibidVBAIDE = {
    0x0002E157, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

/// The DISPID of Click in the event interface `eventIid`, read from type information: the
/// events object's own (through IDispatch or IProvideClassInfo) or the IDE's registered
/// libraries. 1 when none describes it. `how` (optional) says where it came from.
DISPID clickDispId(IUnknown *eventSource, const IID &eventIid, std::string *how = nullptr);

/// The `VBProjects` item whose Name is `name`, letter case ignored, walking Item(1..Count):
/// nothing documents Item matching a project by its name. Throws VBError 9 when none is.
ComPtr<IDispatch> projectByName(Late &late, IDispatch *projects, std::string_view name);
/// VBComponents.Item(name), or when that raises, the item whose Name is `name` (letter case
/// ignored) walking Item(1..Count); the first error when none is.
ComPtr<IDispatch> componentByName(Late &late, IDispatch *components, std::string_view name);

/// The IDE's control behind `control` (a control the connection added through ComCommandBars),
/// or null for a control of another host.
IDispatch *dispatchOf(CommandBarControl *control);
/// The IDE's events object behind `events` (from ComEvents), or null for another host's.
IUnknown *eventSourceOf(tolvane::CommandBarEvents *events);

} // namespace tolvane::addin
