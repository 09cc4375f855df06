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
template <typename W> class WrapperTable {
public:
    template <typename... A> W &get(ComPtr<IDispatch> object, A &...args)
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
    ComVBProject(ComPtr<IDispatch> project, Late &late);
    std::string Name() const override;
    /// The project's name: VBProjects.Item takes it.
    std::string KeyText() const override { return Name(); }
    class VBComponents &VBComponents() override;

private:
    ComPtr<IDispatch> m_project;
    Late &m_late;
    std::unique_ptr<ComVBComponents> m_components;
};

class ComVBProjects final : public VBProjects {
public:
    ComVBProjects(ComPtr<IDispatch> projects, Late &late);
    long Count() const override;
    VBProject &Item(long index) override;
    VBProject &Item(std::string_view key) override;

private:
    ComPtr<IDispatch> m_projects;
    Late &m_late;
    WrapperTable<ComVBProject> m_items;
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

protected:
    void deleteInHost() override;

private:
    ComPtr<IDispatch> m_control;
    Late &m_late;
    std::vector<std::weak_ptr<ComCommandBarEvents>> m_bound;
};

class ComCommandBar final : public CommandBar {
public:
    ComCommandBar(std::string name, ComPtr<IDispatch> bar, Late &late);

protected:
    std::unique_ptr<CommandBarControl> makeControl(int type) override;

private:
    ComPtr<IDispatch> m_bar;
    Late &m_late;
};

class ComCommandBars final : public CommandBars {
public:
    ComCommandBars(IDispatch *vbe, Late &late) : m_vbe(vbe), m_late(late) {}
    /// VBE.CommandBars.Item(name); nullptr when the IDE has no such bar (Nothing or an error).
    CommandBar *Item(std::string_view name) override;

private:
    IDispatch *m_vbe;
    Late &m_late;
    std::map<std::string, std::unique_ptr<ComCommandBar>> m_bars;
};

/// The IDE's CommandBarEvents of one control, listened to through its connection point.
class ComCommandBarEvents final : public tolvane::CommandBarEvents {
public:
    ComCommandBarEvents(ComPtr<IDispatch> source, ComCommandBarControl &control);
    ~ComCommandBarEvents() override;
    /// Advises the connection point; throws VBError.
    void listen();
    IDispatch *dispatch() const { return m_source.get(); }
    /// From the sink: a Click arrived.
    void clicked(bool &handled, bool &cancelDefault);
    /// The control was deleted: clicks no longer reach anybody.
    void controlGone() { m_control = nullptr; }

private:
    ComPtr<IDispatch> m_source;
    ComCommandBarControl *m_control;
    ComPtr<IConnectionPoint> m_point;
    ComPtr<IDispatch> m_sink;
    DWORD m_cookie = 0;
};

class ComEvents final : public Events {
public:
    ComEvents(IDispatch *vbe, Late &late) : m_vbe(vbe), m_late(late) {}
    /// VBE.Events.CommandBarEvents(control), listened to. Throws VBError.
    std::shared_ptr<tolvane::CommandBarEvents> CommandBarEvents(CommandBarControl &control) override;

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
    ComCommandBars m_bars{m_vbe.get(), m_late};
    ComEvents m_events{m_vbe.get(), m_late};
    std::unique_ptr<ComVBProjects> m_projects;
};

/// The DISPID of Click in the IDE's _CommandBarControlEvents, found in the event source's type
/// information where it has one; 1 otherwise.
DISPID clickDispId(IDispatch *eventSource);

/// _CommandBarControlEvents.
inline constexpr GUID kDiidCommandBarControlEvents = {
    0x0002E130, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

} // namespace tolvane::addin
