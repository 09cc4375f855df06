// The add-in's connection life cycle over the command-bar layer and the settings store.
#include "connect/connect.h"
#include "connect/settings.h"
#include "support/portable.h"
#include "vbide/commandbars.h"
#include "vbide/vberror.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace tolvane;

namespace {

// An empty project collection: Item throws a subscript error for any index or name.
class NoProjects : public VBProjects {
public:
    long Count() const override { return 0; }
    VBProject &Item(long) override { throw VBError(vbErrSubscript); }
    VBProject &Item(std::string_view) override { throw VBError(vbErrSubscript); }
};

// A VBE with only its projects overridden; everything else, command bars included, comes from the
// base.
class ProjectsOnly : public VBE {
public:
    NoProjects projects;
    class VBProjects &VBProjects() override { return projects; }
};

// What happened to the main windows Connect created, in order.
struct WindowLog {
    std::vector<std::string> calls;
    // created counts ports constructed; alive is constructions minus destructions, so 0 means each
    // port has been destroyed.
    int created = 0;
    int alive = 0;
};

class FakeWindow : public MainWindowPort {
public:
    explicit FakeWindow(WindowLog &log) : m_log(log) { ++m_log.created, ++m_log.alive; }
    ~FakeWindow() override { --m_log.alive; }
    void attach(VBE *vbe, Connect *owner) override
    {
        // "attach-null" stands out in the log when either pointer is null; every test here expects
        // "attach".
        m_log.calls.push_back(vbe && owner ? "attach" : "attach-null");
    }
    void show() override { m_log.calls.push_back("show"); }
    void hide() override { m_log.calls.push_back("hide"); }
    void unload() override { m_log.calls.push_back("unload"); }

private:
    WindowLog &m_log;
};

struct Box {
    std::string text, title;
    MsgIcon icon;
};

// Members are initialised in declaration order, so settings and windows exist before connect
// receives the store and the factory; connect is destroyed first, while windows is still there for
// FakeWindow's destructor to update.
struct Host {
    ProjectsOnly projects;
    CommandBarVBE vbe{projects};
    MemorySettingsStore settings;
    WindowLog windows;
    std::vector<Box> boxes;
    // The factory makes a new port on each call, so windows.created reveals whether Connect reuses
    // a loaded window.
    Connect connect{[this] { return std::make_unique<FakeWindow>(windows); }, settings,
                    [this](std::string_view text, std::string_view title, MsgIcon icon) {
                        boxes.push_back({std::string(text), std::string(title), icon});
                    }};

    CommandBar &addIns() { return *vbe.CommandBars()->Item("Add-Ins"); }
    std::string setting()
    {
        // The default "?" tells a key that was never written from a stored "0" or "1".
        return settings.GetSetting("Tolvane", "Settings", "DisplayOnConnect", "?");
    }
};

TEST(Connect, StartupConnectionAddsButtonWhoseClickShowsTheWindow)
{
    Host host;
    // Connecting at startup adds the button but creates no window; the stored setting is still the
    // default.
    host.connect.IDTExtensibility_OnConnection(&host.vbe, vbext_cm_Startup);
    host.connect.IDTExtensibility_OnStartupComplete();
    ASSERT_EQ(host.addIns().Controls().Count(), 1);
    EXPECT_EQ(host.addIns().Controls().Item(1).Caption(), "Tolvane...");
    EXPECT_EQ(host.connect.VBInstance, &host.vbe);
    EXPECT_EQ(host.windows.created, 0);
    EXPECT_FALSE(host.connect.FormDisplayed);

    // Executing the control stands in for a click; the port is attached before it is shown.
    host.addIns().Controls().Item(1).Execute();
    EXPECT_TRUE(host.connect.FormDisplayed);
    EXPECT_EQ(host.windows.calls, (std::vector<std::string>{"attach", "show"}));

    // A second click reuses the loaded window.
    host.addIns().Controls().Item(1).Execute();
    EXPECT_EQ(host.windows.created, 1);

    // Hide unloads and destroys the port rather than just hiding it.
    host.connect.Hide();
    EXPECT_FALSE(host.connect.FormDisplayed);
    EXPECT_EQ(host.windows.alive, 0);
    EXPECT_EQ(host.windows.calls.back(), "unload");
    EXPECT_TRUE(host.boxes.empty());
}

TEST(Connect, ExternalModeShowsTheWindowAndAddsNoButton)
{
    Host host;
    // External mode shows the window at once and installs no button.
    host.connect.IDTExtensibility_OnConnection(&host.vbe, vbext_cm_External);
    EXPECT_EQ(host.addIns().Controls().Count(), 0);
    EXPECT_EQ(host.connect.button(), nullptr);
    EXPECT_TRUE(host.connect.FormDisplayed);
    EXPECT_EQ(host.windows.created, 1);
}

// The IDE run from the command line (a build) has no user interface: a button or a window
// there, or the setting rewritten at its disconnection, would be faults.
TEST(Connect, CommandLineModeAddsNoButtonShowsNothingAndKeepsTheSetting)
{
    Host host;
    // In a session with a user interface, this "1" would show the window at startup completion;
    // command-line mode must ignore it.
    host.settings.SaveSetting("Tolvane", "Settings", "DisplayOnConnect", "1");
    host.connect.IDTExtensibility_OnConnection(&host.vbe, ext_cm_CommandLine);
    host.connect.IDTExtensibility_OnStartupComplete();
    EXPECT_EQ(host.addIns().Controls().Count(), 0);
    EXPECT_EQ(host.connect.MenuHandler, nullptr);
    EXPECT_EQ(host.connect.VBInstance, &host.vbe);
    EXPECT_EQ(host.windows.created, 0);
    EXPECT_TRUE(host.boxes.empty());
    host.connect.IDTExtensibility_OnDisconnection(vbext_dm_HostShutdown);
    EXPECT_EQ(host.setting(), "1");

    // The next session with a user interface behaves as usual.
    host.connect.IDTExtensibility_OnConnection(&host.vbe, vbext_cm_Startup);
    host.connect.IDTExtensibility_OnStartupComplete();
    EXPECT_TRUE(host.connect.FormDisplayed);
    EXPECT_EQ(host.addIns().Controls().Count(), 1);
    host.connect.Hide();
    // Disconnecting after Hide stores "0".
    host.connect.IDTExtensibility_OnDisconnection(vbext_dm_UserClosed);
    EXPECT_EQ(host.setting(), "0");
}

TEST(Connect, DisconnectionStoresWhetherTheWindowShowedAndTheNextConnectionObeysIt)
{
    Host host;
    host.connect.IDTExtensibility_OnConnection(&host.vbe, vbext_cm_Startup);
    host.connect.IDTExtensibility_OnStartupComplete();
    EXPECT_EQ(host.windows.created, 0); // the setting reads "0" by default
    host.addIns().Controls().Item(1).Execute();
    // Disconnecting while the window shows stores "1", removes the button and destroys the port.
    host.connect.IDTExtensibility_OnDisconnection();
    EXPECT_EQ(host.setting(), "1");
    EXPECT_FALSE(host.connect.FormDisplayed);
    EXPECT_EQ(host.addIns().Controls().Count(), 0);
    EXPECT_EQ(host.windows.alive, 0);

    // Connected again after startup: the window shows at once.
    host.connect.IDTExtensibility_OnConnection(&host.vbe, vbext_cm_AfterStartup);
    // After-startup mode reads the stored "1" and shows the window at once, without waiting for
    // OnStartupComplete.
    EXPECT_TRUE(host.connect.FormDisplayed);
    EXPECT_EQ(host.windows.created, 2);
    EXPECT_EQ(host.addIns().Controls().Count(), 1);

    // Hidden, then disconnected: "0", and the next startup leaves the window closed.
    host.connect.Hide();
    host.connect.IDTExtensibility_OnDisconnection();
    EXPECT_EQ(host.setting(), "0");
    host.connect.IDTExtensibility_OnConnection(&host.vbe, vbext_cm_Startup);
    host.connect.IDTExtensibility_OnStartupComplete();
    EXPECT_FALSE(host.connect.FormDisplayed);
    // Still 2: with "0" stored, startup completion creates no window.
    EXPECT_EQ(host.windows.created, 2);
}

TEST(Connect, StartupCompletionShowsTheWindowWhenTheSettingSaysSo)
{
    Host host;
    host.settings.SaveSetting("Tolvane", "Settings", "DisplayOnConnect", "1");
    host.connect.IDTExtensibility_OnConnection(&host.vbe, vbext_cm_Startup);
    EXPECT_FALSE(host.connect.FormDisplayed); // mode 1 waits for the startup to complete
    host.connect.IDTExtensibility_OnStartupComplete();
    EXPECT_TRUE(host.connect.FormDisplayed);
    // The add-ins update creates no second window.
    host.connect.IDTExtensibility_OnAddInsUpdate();
    EXPECT_EQ(host.windows.created, 1);
}

TEST(Connect, HostWithoutAddInsBarReportsTheErrorWithTheApplicationTitle)
{
    ProjectsOnly bare; // VBE without command bars
    MemorySettingsStore settings;
    std::vector<Box> boxes;
    // The factory returns an empty port; no window is ever requested, because connecting fails.
    Connect connect([] { return std::unique_ptr<MainWindowPort>(); }, settings,
                    [&](std::string_view text, std::string_view title, MsgIcon icon) {
                        boxes.push_back({std::string(text), std::string(title), icon});
                    });
    // With no VBE connected yet, no control can be added.
    EXPECT_EQ(connect.AddToAddInCommandBar("x"), nullptr);
    connect.IDTExtensibility_OnConnection(&bare, vbext_cm_Startup);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Tolvane");
    EXPECT_EQ(boxes[0].icon, MsgIcon::None);
    // The failure is shown as the text of error 91, titled with the application name and with no
    // icon.
    EXPECT_EQ(boxes[0].text, vbErrorText(91));
    // Disconnecting after the failed connection still stores the setting.
    connect.IDTExtensibility_OnDisconnection();
    EXPECT_EQ(settings.GetSetting("Tolvane", "Settings", "DisplayOnConnect", "?"), "0");
}

// The VBA editor's command bars: its "Add-Ins" menu is found by control ID only (its caption
// is localised and no bar is called "Add-Ins").
class VbaEditorBars : public CommandBars {
public:
    // Builds a menu bar whose localised Add-Ins popup exists only when asked for.
    explicit VbaEditorBars(bool addInsMenu)
    {
        CommandBar &menuBar = add("Barra de menus");
        if (addInsMenu) {
            m_addIns = menuBar.Controls().Add(msoControlPopup);
            m_addIns->setCaption("Suple&mentos");
        }
    }
    // Only a popup with kAddInsMenuId is found; every other type or id yields null, as it would in
    // an editor without that menu.
    CommandBarControl *FindControl(int type, long id) override
    {
        return type == msoControlPopup && id == kAddInsMenuId ? m_addIns : nullptr;
    }

private:
    CommandBarControl *m_addIns = nullptr;
};

// Reporting HostIde::VbaEditor makes Connect use the editor's menus instead of a bar named
// Add-Ins.
class VbaEditor : public VBE {
public:
    explicit VbaEditor(bool addInsMenu) : m_bars(addInsMenu) {}
    class VBProjects &VBProjects() override { return m_projects; }
    HostIde Ide() override { return HostIde::VbaEditor; }
    class CommandBars *CommandBars() override { return &m_bars; }
    class Events *Events() override { return &m_events; }

private:
    NoProjects m_projects;
    VbaEditorBars m_bars;
    class Events m_events;
};

// Faults caught: the button looked up by the caption "Add-Ins" (none in a localised editor),
// no menu at all where the user removed Add-Ins, the add-in's own menu left behind.
TEST(Connect, VbaEditorPutsTheButtonOnTheAddInsMenuFoundByIdElseOnAMenuOfItsOwn)
{
    // Both layouts run in one test; SCOPED_TRACE labels any failure with the case it came from.
    for (bool addInsMenu : {true, false}) {
        SCOPED_TRACE(addInsMenu ? "Add-Ins menu" : "no Add-Ins menu");
        VbaEditor vbe(addInsMenu);
        MemorySettingsStore settings;
        WindowLog windows;
        std::vector<std::string> boxes;
        Connect connect(
            [&] { return std::make_unique<FakeWindow>(windows); }, settings,
            [&](std::string_view text, std::string_view, MsgIcon) { boxes.emplace_back(text); });
        connect.IDTExtensibility_OnConnection(&vbe, vbext_cm_AfterStartup);
        EXPECT_TRUE(boxes.empty());
        CommandBar &menuBar = *vbe.CommandBars()->MenuBar();
        ASSERT_EQ(menuBar.Controls().Count(), 1);
        CommandBarControl &menu = menuBar.Controls().Item(1);
        // The button goes into the editor's existing menu, or else into a new menu captioned with
        // the application name.
        EXPECT_EQ(menu.Caption(), addInsMenu ? "Suple&mentos" : "Tolvane");
        ASSERT_EQ(menu.PopupBar()->Controls().Count(), 1);
        CommandBarControl &button = menu.PopupBar()->Controls().Item(1);
        // button() returns the same control that was placed in the popup.
        EXPECT_EQ(&button, connect.button());
        EXPECT_EQ(button.Caption(), "Tolvane...");
        button.Execute();
        EXPECT_TRUE(connect.FormDisplayed);

        connect.IDTExtensibility_OnDisconnection();
        // The editor's own menu stays; the add-in's own goes with its button.
        EXPECT_EQ(menuBar.Controls().Count(), addInsMenu ? 1 : 0);
        if (addInsMenu)
            EXPECT_EQ(menuBar.Controls().Item(1).PopupBar()->Controls().Count(), 0);
    }
}

// The window's own Unload calls Hide while Connect is unloading it: nothing runs twice and
// the port is destroyed once.
TEST(Connect, HideReachedFromTheWindowsOwnUnloadDoesNothingMore)
{
    struct ReentrantWindow : FakeWindow {
        using FakeWindow::FakeWindow;
        Connect *owner = nullptr;
        // The comma operator runs the logging attach and then records the owner for unload to call
        // back.
        void attach(VBE *vbe, Connect *c) override { FakeWindow::attach(vbe, c), owner = c; }
        void unload() override
        {
            FakeWindow::unload();
            // Calls Hide on the Connect that is already unloading this window.
            owner->Hide();
        }
    };
    ProjectsOnly projects;
    CommandBarVBE vbe(projects);
    MemorySettingsStore settings;
    WindowLog log;
    // The message callback is left empty; nothing in this test shows a message.
    Connect connect([&] { return std::make_unique<ReentrantWindow>(log); }, settings, {});
    connect.IDTExtensibility_OnConnection(&vbe, vbext_cm_External);
    connect.Hide();
    // Exactly one hide and one unload: the nested Hide adds no second pass.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"attach", "show", "hide", "unload"}));
    EXPECT_EQ(log.alive, 0);
}

TEST(CommandBars, DeletedControlLeavesItsEventSourceHarmless)
{
    ProjectsOnly projects;
    CommandBarVBE vbe(projects);
    // The lower-case name still finds the Add-Ins bar, while "Standard" does not exist.
    CommandBar *bar = vbe.CommandBars()->Item("add-ins");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(vbe.CommandBars()->Item("Standard"), nullptr);
    CommandBarControl *first = bar->Controls().Add(msoControlButton);
    CommandBarControl *second = bar->Controls().Add(msoControlButton);
    int clicks = 0;
    // The source is bound to the first control only, so executing the second one does not count a
    // click.
    auto source = vbe.Events()->CommandBarEvents(*first);
    source->Click = [&](CommandBarControl &, bool &, bool &) { ++clicks; };
    second->Execute();
    first->Execute();
    EXPECT_EQ(clicks, 1);
    // After Delete the remaining controls close up: the second becomes item 1, and item 2 throws.
    first->Delete();
    EXPECT_EQ(bar->Controls().Count(), 1);
    EXPECT_EQ(&bar->Controls().Item(1), second);
    EXPECT_THROW(bar->Controls().Item(2), VBError);
    bool handled = false, cancelDefault = false;
    // The event source outlives its deleted control and can still be invoked without effect.
    source->Click(*second, handled, cancelDefault); // still callable, bound to nothing
}

TEST(IniSettingsStore, StoresUnderTheConfigFolderAndReadsBackKeepingOtherKeys)
{
    // googletest's random seed goes into the folder name, keeping it apart from the connection
    // tests' stores.
    auto folder =
        std::filesystem::temp_directory_path() /
        ("tolvane-settings-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::remove_all(folder);
    IniSettingsStore store(folder);
    EXPECT_EQ(store.GetSetting("Tolvane", "Settings", "DisplayOnConnect", "0"), "0");
    // A different section is written first, so reading it back shows that a later save keeps other
    // keys.
    store.SaveSetting("Tolvane", "Other", "Key", "x");
    store.SaveSetting("Tolvane", "Settings", "DisplayOnConnect", "1");
    // A new store instance has to read from disk, not from memory held by the first one.
    IniSettingsStore again(folder);
    EXPECT_EQ(again.GetSetting("Tolvane", "Settings", "DisplayOnConnect", "0"), "1");
    EXPECT_EQ(again.GetSetting("Tolvane", "Other", "Key", ""), "x");
    // The application name is used both as the subfolder and as the file's base name.
    EXPECT_TRUE(std::filesystem::exists(folder / "Tolvane" / "Tolvane.ini"));

    // The connection reads and writes through the store.
    ProjectsOnly projects;
    CommandBarVBE vbe(projects);
    WindowLog log;
    Connect connect([&] { return std::make_unique<FakeWindow>(log); }, again, {});
    connect.IDTExtensibility_OnConnection(&vbe, vbext_cm_Startup);
    connect.IDTExtensibility_OnStartupComplete();
    EXPECT_TRUE(connect.FormDisplayed);
    connect.Hide();
    connect.IDTExtensibility_OnDisconnection();
    // A fresh instance again, so the "0" is read from the file.
    EXPECT_EQ(IniSettingsStore(folder).GetSetting("Tolvane", "Settings", "DisplayOnConnect", "?"),
              "0");
    std::filesystem::remove_all(folder);
}

TEST(IniSettingsStore, DefaultFolderFollowsXdgConfigHome)
{
#ifdef _WIN32
    GTEST_SKIP() << "the XDG folders are the Linux front end's";
#endif
    // Both values are copied before setEnv runs, because a later change to the environment can
    // invalidate the pointer getenv returned.
    const char *old = std::getenv("XDG_CONFIG_HOME");
    std::string saved = old ? old : "";
    std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    test::setEnv("XDG_CONFIG_HOME", "/tmp/xdg-here");
    EXPECT_EQ(userConfigFolder(), std::filesystem::path("/tmp/xdg-here"));
    // A relative path is ignored, so the folder falls back to HOME plus ".config".
    test::setEnv("XDG_CONFIG_HOME", "relative"); // not absolute: ignored
    test::setEnv("HOME", "/home/someone");
    EXPECT_EQ(userConfigFolder(), std::filesystem::path("/home/someone/.config"));
    test::setEnv("HOME", home);
    // The variable is restored only if it existed before; otherwise it is removed again.
    if (old)
        test::setEnv("XDG_CONFIG_HOME", saved);
    else
        test::unsetEnv("XDG_CONFIG_HOME");
}

} // namespace
