/// \file The host's command bars and their click events, as the add-in connection uses them:
/// the "Add-Ins" bar, plain buttons added to it, and the event source bound to a button.
///
/// Ownership: a bar owns its controls; CommandBarControl::Delete destroys the control, so a
/// holder must drop its pointer after calling it. An event source outlives its control
/// harmlessly: it simply receives no more clicks.
#pragma once

#include "vbide/vbide.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

class CommandBar;
class CommandBarEvents;

/// Control types of Controls().Add: a plain button, a popup menu.
inline constexpr int msoControlButton = 1;
inline constexpr int msoControlPopup = 10;
/// The control ID of the VBA editor's "Add-Ins" menu on its menu bar. Captions and bar names
/// are localised ("Suplementos" in a pt-BR Office); control IDs are not.
inline constexpr long kAddInsMenuId = 30038;

class CommandBarControl {
public:
    CommandBarControl(CommandBar &bar, int type) : m_bar(&bar), m_type(type) {}
    virtual ~CommandBarControl();
    CommandBarControl(const CommandBarControl &) = delete;
    CommandBarControl &operator=(const CommandBarControl &) = delete;

    const std::string &Caption() const { return m_caption; }
    /// A control that stands for another host's control (the IDE's, through COM) sets the
    /// caption there too; it throws VBError when the host refuses.
    virtual void setCaption(std::string caption) { m_caption = std::move(caption); }
    int Type() const { return m_type; }

    /// Removes the control from its bar and destroys it.
    void Delete();

    /// The menu of a popup control (msoControlPopup), which owns it; nullptr for a button.
    virtual CommandBar *PopupBar();

    /// What the host does when the user clicks the control: every event source bound to it
    /// receives Click, in the order they were bound.
    void Execute();

protected:
    /// Called by Delete before the control leaves its bar: a control standing for another
    /// host's control deletes that one here. An error ends Delete with the control kept.
    virtual void deleteInHost() {}

private:
    friend class Events;
    CommandBar *m_bar;
    int m_type;
    std::string m_caption;
    std::vector<std::weak_ptr<CommandBarEvents>> m_listeners;
    std::unique_ptr<CommandBar> m_popup;
};

class CommandBarControls {
public:
    /// Appends a control of `type` (msoControlButton: a plain button) and returns it.
    CommandBarControl *Add(int type);
    long Count() const { return static_cast<long>(m_items.size()); }
    /// 1 to Count(); VBError 9 otherwise.
    CommandBarControl &Item(long index);

private:
    friend class CommandBarControl;
    friend class CommandBar;
    CommandBar *m_bar = nullptr;
    std::vector<std::unique_ptr<CommandBarControl>> m_items;
};

class CommandBar {
public:
    explicit CommandBar(std::string name) : m_name(std::move(name)) { m_controls.m_bar = this; }
    virtual ~CommandBar() = default;
    CommandBar(const CommandBar &) = delete;
    CommandBar &operator=(const CommandBar &) = delete;

    const std::string &Name() const { return m_name; }
    CommandBarControls &Controls() { return m_controls; }

protected:
    /// Makes the control Controls().Add appends. A bar standing for another host's bar adds
    /// the control there first; an error (VBError) ends Add with nothing added.
    virtual std::unique_ptr<CommandBarControl> makeControl(int type)
    {
        return std::make_unique<CommandBarControl>(*this, type);
    }

private:
    friend class CommandBarControl;
    friend class CommandBarControls;
    std::string m_name;
    CommandBarControls m_controls;
};

class CommandBars {
public:
    virtual ~CommandBars() = default;
    /// The bar of that name (letter case ignored), or nullptr when there is none.
    virtual CommandBar *Item(std::string_view name);
    /// The first control of `type` with the control ID `id` on any bar (FindControl), or nullptr.
    /// The host keeps it; this model has no built-in controls.
    virtual CommandBarControl *FindControl(int type, long id);
    /// The menu bar (CommandBars(1)), or nullptr when there are no bars.
    virtual CommandBar *MenuBar();
    /// Adds a bar (the host creates its bars at start).
    CommandBar &add(std::string name);
    long Count() const { return static_cast<long>(m_bars.size()); }

private:
    std::vector<std::unique_ptr<CommandBar>> m_bars;
};

/// The event source bound to one control (VBIDE's CommandBarEvents): its Click reaches the
/// handler with the control and the two in/out flags of the IDE's event.
class CommandBarEvents {
public:
    virtual ~CommandBarEvents() = default;
    using ClickHandler =
        std::function<void(CommandBarControl &control, bool &handled, bool &cancelDefault)>;
    ClickHandler Click;
};

/// VBE.Events: hands out event sources for controls.
class Events {
public:
    virtual ~Events() = default;
    /// A new event source bound to `control`. The caller keeps it as long as it wants clicks.
    virtual std::shared_ptr<class CommandBarEvents> CommandBarEvents(CommandBarControl &control);
};

/// A VBE that adds command bars (with the "Add-Ins" bar) and events to another VBE's projects:
/// what the desktop host hands to the add-in.
class CommandBarVBE : public VBE {
public:
    explicit CommandBarVBE(VBE &projects);
    class VBProjects &VBProjects() override { return m_projects.VBProjects(); }
    class CommandBars *CommandBars() override { return &m_bars; }
    class Events *Events() override { return &m_events; }

private:
    VBE &m_projects;
    class CommandBars m_bars;
    class Events m_events;
};

} // namespace tolvane
