/*
 * Bars own their controls, a popup control builds its menu bar on first request, and Events binds
 * each new event source to a control through a weak pointer. Execute takes strong references to
 * the sources still alive and calls each one's Click. CommandBarVBE gives another VBE's projects
 * one "Add-Ins" bar.
 */
#include "vbide/commandbars.h"

#include "text/codepage.h"
#include "vbide/vberror.h"

#include <algorithm>

namespace tolvane {

CommandBarControl::~CommandBarControl() = default;

CommandBar *CommandBarControl::PopupBar()
{
    if (m_type != msoControlPopup)
        return nullptr;
    // The bar is made on the first call and named after the caption at that moment; later caption
    // changes do not rename it.
    if (!m_popup)
        m_popup = std::make_unique<CommandBar>(m_caption);
    return m_popup.get();
}

void CommandBarControl::Delete()
{
    CommandBar *bar = m_bar;
    auto &items = bar->m_controls.m_items;
    auto it = std::find_if(items.begin(), items.end(),
                           [this](const auto &item) { return item.get() == this; });
    if (it == items.end())
        return;
    // The host's copy goes first: if deleteInHost throws, the control stays in its bar.
    deleteInHost();
    std::unique_ptr<CommandBarControl> doomed = std::move(*it);
    items.erase(it);
    doomed.reset(); // `this` is gone from here on
}

void CommandBarControl::Execute()
{
    // Copy first: a handler may delete this control or bind new sources.
    std::vector<std::shared_ptr<CommandBarEvents>> sources;
    for (const auto &weak : m_listeners)
        if (auto source = weak.lock())
            sources.push_back(std::move(source));
    for (const auto &source : sources) {
        if (!source->Click)
            continue;
        // Each source gets fresh flags; what a handler sets in them is not read back.
        bool handled = false;
        bool cancelDefault = false;
        source->Click(*this, handled, cancelDefault);
    }
}

CommandBarControl *CommandBarControls::Add(int type)
{
    m_items.push_back(m_bar->makeControl(type));
    return m_items.back().get();
}

CommandBarControl &CommandBarControls::Item(long index)
{
    // The index is 1-based, as in the host: with three controls, 1 to 3 are valid, and 0 or 4
    // throw error 9.
    if (index < 1 || index > Count())
        throw VBError(vbErrSubscript);
    return *m_items[static_cast<std::size_t>(index - 1)];
}

CommandBar *CommandBars::Item(std::string_view name)
{
    for (const auto &bar : m_bars)
        if (equalsNoCase1252(bar->Name(), name))
            return bar.get();
    return nullptr;
}

CommandBarControl *CommandBars::FindControl(int, long)
{
    return nullptr;
}

CommandBar *CommandBars::MenuBar()
{
    return m_bars.empty() ? nullptr : m_bars.front().get();
}

CommandBar &CommandBars::add(std::string name)
{
    m_bars.push_back(std::make_unique<CommandBar>(std::move(name)));
    return *m_bars.back();
}

std::shared_ptr<CommandBarEvents> Events::CommandBarEvents(CommandBarControl &control)
{
    auto source = std::make_shared<class CommandBarEvents>();
    // Released sources are dropped first, so the list holds only live sources plus the new one.
    std::erase_if(control.m_listeners, [](const auto &weak) { return weak.expired(); });
    control.m_listeners.push_back(source);
    return source;
}

CommandBarVBE::CommandBarVBE(VBE &projects) : m_projects(projects)
{
    m_bars.add("Add-Ins");
}

} // namespace tolvane
