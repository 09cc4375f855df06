/*
 * Drives the add-in through the host's connection events. Connecting places the button, or for an
 * external start shows the window at once; a click or startup completion shows the main window.
 * Disconnecting removes the button and menu, stores whether the window was showing and unloads it.
 * Each step runs under ignoringErrors, so one failing step doesn't stop the rest.
 */
#include "connect/connect.h"

#include "connect/settings.h"
#include "vbide/commandbars.h"
#include "vbide/vberror.h"

#include <exception>
#include <utility>

namespace tolvane {

namespace {

// Runs one step of an operation whose steps continue past errors.
template <typename Step>
void ignoringErrors(Step &&step)
{
    try {
        step();
    } catch (...) {
    }
}

} // namespace

Connect::Connect(WindowFactory windowFactory, SettingsStore &settings, MessageBoxFn messageBox)
    : m_windowFactory(std::move(windowFactory)), m_settings(settings),
      m_messageBox(std::move(messageBox))
{}

Connect::~Connect() = default;

bool Connect::displayOnConnect()
{
    // Only a stored "1" shows the window; a missing setting reads as "0".
    return m_settings.GetSetting(kAppTitle, kSettingsSection, kDisplayOnConnect, "0") == "1";
}

void Connect::Show()
{
    ignoringErrors([&] {
        if (!m_window)
            m_window = m_windowFactory();
    });
    ignoringErrors([&] {
        if (m_window)
            m_window->attach(VBInstance, this);
    });
    // Set even when creating or attaching the window failed, so disconnection still records that
    // the window was asked for.
    FormDisplayed = true;
    ignoringErrors([&] {
        if (m_window)
            m_window->show();
    });
}

void Connect::Hide()
{
    FormDisplayed = false;
    // The window may be the caller (its own Unload): take it out of m_window first, so a
    // Hide reached again from inside unload() finds nothing left to do.
    std::unique_ptr<MainWindowPort> window = std::move(m_window);
    if (!window)
        return;
    ignoringErrors([&] { window->hide(); });
    ignoringErrors([&] { window->unload(); });
}

CommandBarControl *Connect::AddToAddInCommandBar(std::string_view sCaption)
{
    try {
        if (!VBInstance || !VBInstance->CommandBars())
            return nullptr;
        CommandBars &bars = *VBInstance->CommandBars();
        CommandBar *bar = nullptr;
        if (VBInstance->Ide() == HostIde::VbaEditor) {
            if (CommandBarControl *menu = bars.FindControl(msoControlPopup, kAddInsMenuId))
                bar = menu->PopupBar();
            // m_menu is created at most once, and later buttons go onto that same menu.
            if (!bar && !m_menu)
                if (CommandBar *menuBar = bars.MenuBar()) {
                    m_menu = menuBar->Controls().Add(msoControlPopup);
                    m_menu->setCaption(std::string(kOwnMenuCaption));
                }
            if (!bar && m_menu)
                bar = m_menu->PopupBar();
        } else {
            bar = bars.Item(kAddInsBar);
        }
        if (!bar)
            return nullptr;
        CommandBarControl *control = bar->Controls().Add(msoControlButton);
        control->setCaption(std::string(sCaption));
        return control;
    } catch (...) {
        return nullptr;
    }
}

void Connect::IDTExtensibility_OnConnection(VBE *VBInst, int ConnectMode, void *, void *)
{
    try {
        // A command-line session keeps only VBInstance. A missing button or event source raises
        // error 91 for the catch below to report in a message box.
        VBInstance = VBInst;
        m_commandLine = ConnectMode == ext_cm_CommandLine;
        if (m_commandLine)
            return;
        if (ConnectMode == vbext_cm_External) {
            Show();
        } else {
            m_button = AddToAddInCommandBar(kButtonCaption);
            if (!m_button || !VBInstance->Events())
                throw VBError(91);
            MenuHandler = VBInstance->Events()->CommandBarEvents(*m_button);
            MenuHandler->Click = [this](CommandBarControl &control, bool &handled,
                                        bool &cancelDefault) {
                MenuHandler_Click(&control, handled, cancelDefault);
            };
        }
        if (ConnectMode == vbext_cm_AfterStartup && displayOnConnect())
            Show();
    } catch (const std::exception &error) {
        if (m_messageBox)
            m_messageBox(errorText(error), kAppTitle, MsgIcon::None);
    }
}

void Connect::IDTExtensibility_OnDisconnection(int, void *)
{
    ignoringErrors([&] {
        // The handler, whose Click captures this, is dropped before the button is deleted, and
        // std::exchange has cleared m_button even if Delete throws.
        CommandBarControl *button = std::exchange(m_button, nullptr);
        MenuHandler.reset();
        if (button)
            button->Delete();
    });
    ignoringErrors([&] {
        if (CommandBarControl *menu = std::exchange(m_menu, nullptr))
            menu->Delete();
    });
    // A command-line session showed nothing: the setting stays as the last session with a
    // user interface left it.
    const bool storeSetting = !std::exchange(m_commandLine, false) || FormDisplayed;
    // A session with a user interface stores FormDisplayed as "1" or "0". A command-line session
    // stores "1" only if the window was shown, and m_commandLine is reset for the next connection.
    ignoringErrors([&] {
        if (!storeSetting)
            return;
        if (FormDisplayed) {
            FormDisplayed = false;
            m_settings.SaveSetting(kAppTitle, kSettingsSection, kDisplayOnConnect, "1");
        } else {
            m_settings.SaveSetting(kAppTitle, kSettingsSection, kDisplayOnConnect, "0");
        }
    });
    ignoringErrors([&] {
        // The window leaves m_window before unload(), as in Hide, so a Hide reached from inside
        // unload finds nothing to do.
        std::unique_ptr<MainWindowPort> window = std::move(m_window);
        if (window)
            window->unload();
    });
}

void Connect::IDTExtensibility_OnStartupComplete(void *)
{
    // Shows the window once startup completes if the setting asks for it, but never in a
    // command-line session.
    if (!m_commandLine && displayOnConnect())
        Show();
}

void Connect::IDTExtensibility_OnAddInsUpdate(void *)
{}

void Connect::MenuHandler_Click(CommandBarControl *, bool &, bool &)
{
    Show();
}

} // namespace tolvane
