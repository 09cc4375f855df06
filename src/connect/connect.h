/// \file The add-in's connection class, as the host creates it: keeps the host's root object,
/// places the "Tolvane..." button on the "Add-Ins" command bar, shows and hides the main
/// window, and persists whether the window was showing when the host disconnected.
///
/// The main window is reached through MainWindowPort so this class stays free of any window
/// toolkit. Every operation runs on the user-interface thread.
#pragma once

#include "vbide/runconventions.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tolvane {

class VBE;
class CommandBarControl;
class CommandBarEvents;
class Connect;
class SettingsStore;

/// Connect modes passed by the host: vbext_ConnectMode of the older interface (0 to 2), and
/// IDTExtensibility2's ext_ConnectMode, which has the same 0 to 2 and adds 3: the IDE runs
/// from the command line without a user interface (a build), so the add-in adds no button
/// and shows nothing.
enum ConnectMode : int {
    vbext_cm_AfterStartup = 0,
    vbext_cm_Startup = 1,
    vbext_cm_External = 2,
    ext_cm_CommandLine = 3,
};

/// Disconnect modes (vbext_DisconnectMode, ext_DisconnectMode): the IDE shuts down, or the
/// user unloaded the add-in in the Add-In Manager. The disconnection does the same for both.
enum DisconnectMode : int {
    vbext_dm_HostShutdown = 0,
    vbext_dm_UserClosed = 1,
};

/// The main window as its owner sees it. The implementation owns the window; unload() ends
/// its use by Connect (the window may be destroyed later, once nothing runs on it).
class MainWindowPort {
public:
    virtual ~MainWindowPort() = default;
    /// Hands the window the host's root object and its owner, before it is shown.
    virtual void attach(VBE *vbInstance, Connect *owner) = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    /// Unloads the window. Unloading a window that is already unloading does nothing more.
    virtual void unload() = 0;
};

/// Message box of the connection: (text, title, icon).
using MessageBoxFn = std::function<void(std::string_view, std::string_view, MsgIcon)>;

/// The persisted setting that reopens the main window on the next connection.
inline constexpr std::string_view kSettingsSection = "Settings";
inline constexpr std::string_view kDisplayOnConnect = "DisplayOnConnect";
inline constexpr std::string_view kButtonCaption = "Tolvane...";
inline constexpr std::string_view kAddInsBar = "Add-Ins";
/// The menu of its own the add-in puts on the VBA editor's menu bar when that has no "Add-Ins"
/// menu (a user removed it).
inline constexpr std::string_view kOwnMenuCaption = "Tolvane";

class Connect {
public:
    using WindowFactory = std::function<std::unique_ptr<MainWindowPort>()>;

    Connect(WindowFactory windowFactory, SettingsStore &settings, MessageBoxFn messageBox);
    ~Connect();
    Connect(const Connect &) = delete;
    Connect &operator=(const Connect &) = delete;

    /// True from Show until Hide or disconnection.
    bool FormDisplayed = false;
    /// The host's root object, kept from connection on (not owned).
    VBE *VBInstance = nullptr;
    /// The event source bound to the button; its Click reaches MenuHandler_Click.
    std::shared_ptr<CommandBarEvents> MenuHandler;

    void Show();
    void Hide();
    /// Appends a plain button captioned sCaption to the "Add-Ins" bar; nullptr when the host has
    /// no such bar or anything fails. In the VBA editor the bar is the menu of the menu bar's
    /// "Add-Ins" menu, found by its control ID (its caption is localised), or, when there is
    /// none, a "Tolvane" menu the add-in adds to the menu bar.
    CommandBarControl *AddToAddInCommandBar(std::string_view sCaption);

    void IDTExtensibility_OnConnection(VBE *VBInst, int ConnectMode, void *AddInInst = nullptr,
                                       void *custom = nullptr);
    void IDTExtensibility_OnDisconnection(int RemoveMode = 0, void *custom = nullptr);
    void IDTExtensibility_OnStartupComplete(void *custom = nullptr);
    void IDTExtensibility_OnAddInsUpdate(void *custom = nullptr);
    void MenuHandler_Click(CommandBarControl *control, bool &handled, bool &CancelDefault);

    /// The button on the "Add-Ins" bar, or nullptr.
    CommandBarControl *button() const { return m_button; }
    /// True while a main window is loaded.
    bool windowLoaded() const { return m_window != nullptr; }

private:
    bool displayOnConnect();

    /// Connected with ext_cm_CommandLine: no user interface until the disconnection.
    bool m_commandLine = false;

    WindowFactory m_windowFactory;
    SettingsStore &m_settings;
    MessageBoxFn m_messageBox;
    CommandBarControl *m_button = nullptr;
    /// The add-in's own menu on the VBA editor's menu bar (holding the button), or nullptr.
    CommandBarControl *m_menu = nullptr;
    std::unique_ptr<MainWindowPort> m_window;
};

} // namespace tolvane
