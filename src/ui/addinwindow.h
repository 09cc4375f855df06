/// \file The behaviour of the main window frmAddIn, without any window toolkit: the commands
/// table (menu items, captions, toolbar buttons), Activate refilling lstFiles from the host's
/// first project, the selection the tools work on, Sair and Unload. A front end (the Qt window,
/// the add-in's Win32 window) implements AddInWindowView and forwards its events here.
///
/// Lifetime: a tool run holds the thread but yields once per line, so the user may start
/// another tool or close the window in the middle of a run. Nothing is disabled; instead the
/// view is only told to destroy itself once no run, modal window or handler of this window is
/// on the stack (InUse counts them), and a run goes on working on a hidden, unloaded window.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

struct AddIn;
class Connect;
class RunConventions;
class VBE;

/// The commands of the main window.
enum class AddInCommand {
    AddLineNumbers, ///< pAddLineNumbers on the selection
    DelLineNumbers, ///< pDelLineNumbers on the selection
    Clean,          ///< pCleanProject, then the result window
    CheckQVStack,   ///< pCheckQuorvelStack on the selection
    ViewLog,        ///< frmLog, modally
    LinesOfCode,    ///< fLinesOfCode on every listed component
    Exit,           ///< the owner's Hide
};

/// One row of the commands table. Texts are UTF-8.
struct AddInCommandInfo {
    AddInCommand command;
    std::string_view menuItem; ///< smnAddLineNumbers ...
    std::string_view caption;  ///< the menu item's caption
    int toolbarButton;         ///< 1 to 5; 0: no button
    std::string_view toolTip;  ///< the button's tool tip; empty without a button
};

/// The menu items of "Opções" in menu order, then smnExit (menu "Arquivo").
const std::array<AddInCommandInfo, 7> &addInCommands();

/// What the presenter asks of the window that shows it.
class AddInWindowView {
public:
    virtual ~AddInWindowView() = default;
    /// lstFiles.Clear (the selection is lost) and lstFiles.AddItem of a component name
    /// (Windows-1252).
    virtual void clearComponents() = 0;
    virtual void addComponent(const std::string &name) = 0;
    /// Positions (0-based, ascending) of the selected entries of lstFiles.
    virtual std::vector<std::size_t> selectedPositions() const = 0;
    /// Hides the window (the Unload event).
    virtual void hideWindow() = 0;
    /// Loads frmLog without showing it, unless it is loaded; unloads it (its lines are lost).
    virtual void loadLog() = 0;
    virtual void unloadLog() = 0;
    /// Shows frmLog (loaded when needed) modally; returns when it is hidden or closed.
    virtual void execLogWindow() = 0;
    /// Shows the result window of the last analysis modally; returns when it is closed.
    virtual void execResultWindow() = 0;
    /// Destroys the window once control is back in its event loop.
    virtual void destroyLater() = 0;
    /// A tool run ended: the code may have changed (a host view refreshes what it shows).
    virtual void toolRunEnded() {}
};

class AddInWindow {
public:
    /// `run` is the window's run conventions (status line, busy cursor, boxes, log).
    AddInWindow(AddIn &addIn, RunConventions &run, AddInWindowView &view);
    AddInWindow(const AddInWindow &) = delete;
    AddInWindow &operator=(const AddInWindow &) = delete;

    /// The owner's references, set before the window is shown.
    void setOwner(VBE *vbInstance, Connect *owner);
    VBE *VBInstance() const { return m_vbe; }

    /// Load: frmLog is loaded, hidden. (Placing the window is the view's.)
    void Form_Load();
    /// Activate: empties the status line, keeps the first project's key in CurrentProjectKey
    /// and refills lstFiles with its components' names. A failure shows {error} with an
    /// exclamation icon and the title "Erro"; the list then keeps what it held.
    void Form_Activate();
    /// The toolbar dispatches on the button index (1 to 5); other indexes do nothing.
    void Toolbar1_ButtonClick(int index);
    /// Runs a command of the table.
    void command(AddInCommand command);

    /// Shows frmLog modally, then Activate (back from a window of the add-in).
    void showLogModal();
    /// Shows the result window modally, then Activate.
    void showResultModal();

    /// Unloads the window: Unload event (owner's Hide, log unloaded), hidden, destroyed once
    /// nothing of its own runs any more. Unloading again does nothing.
    void unloadForm();
    bool isUnloading() const { return m_unloading; }
    /// Handlers, runs and modal windows of this window now on the stack.
    int activeUses() const { return m_uses; }

    /// Component names (Windows-1252) of lstFiles, in list order; of its selected entries.
    const std::vector<std::string> &listedComponents() const { return m_listed; }
    std::vector<std::string> selectedComponents() const;

    /// Keeps the window alive while a handler of its own is on the stack.
    class InUse {
    public:
        explicit InUse(AddInWindow &window);
        ~InUse();
        InUse(const InUse &) = delete;
        InUse &operator=(const InUse &) = delete;

    private:
        AddInWindow &m_window;
    };

private:
    void Form_Unload();
    template <typename Fn>
    void runTool(Fn &&tool);
    /// A tool that edits the code, run all or nothing: when it does not complete, what it
    /// changed is put back (vbide/modulejournal.h).
    template <typename Fn>
    void runEditingTool(Fn &&tool);

    AddIn &m_addIn;
    RunConventions &m_run;
    AddInWindowView &m_view;
    VBE *m_vbe = nullptr;
    Connect *m_connect = nullptr;
    std::vector<std::string> m_listed;
    bool m_unloading = false;
    bool m_destroyPending = false;
    int m_uses = 0;
};

} // namespace tolvane
