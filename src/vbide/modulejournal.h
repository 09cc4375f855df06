/// \file A tool run that is all or nothing inside the IDE: the run works on the object model
/// through a journal that keeps, before the run first changes a module, what it read of it, and
/// when the run does not complete puts every module it changed back to that text.
///
/// Contracts:
/// - A module is read once, in full, right before the run's first edit of it; modules the run
///   only reads are never copied.
/// - In a run that yields to the user (userEdits), the journal reads each edited line back, so
///   a host that formats what it is given (the IDE lists keywords in its own letter case) is
///   compared with what it holds, not with what the run gave it. A run that holds the thread
///   from start to end sees no user edit: every line that differs at its undo is its own, and
///   nothing is read back.
/// - Undo compares each changed module with what the run left in it. A line the run changed or
///   inserted that still holds the run's text gets its old text back (an inserted line is
///   deleted); a line the user changed while the run yielded is kept, and named in the report.
///   Lines the user inserted or deleted meanwhile are matched by their text around them; an edit
///   the run makes below what the journal read (the user added lines) is not followed.
/// - Undo goes from the last line up, so each put-back line keeps the index it had.
#pragma once

#include "vbide/runconventions.h"
#include "vbide/vbide.h"

#include <memory>
#include <string>
#include <vector>

namespace tolvane {

class JournalCodeModule;

/// What an undo did: the modules put back, the lines kept because the user changed them during
/// the run, and the modules that could not be put back (with the error's text).
struct UndoReport {
    struct KeptLine {
        std::string module; ///< component name, Windows-1252
        long line = 0;      ///< 1-based, in the module as it stands after the undo
    };
    struct Failed {
        std::string module;
        std::string error; ///< UTF-8
    };
    std::vector<std::string> restored;
    std::vector<KeptLine> kept;
    std::vector<Failed> failed;

    /// The lines that tell the user what the undo did (UTF-8, joined by CR LF), to be shown
    /// below the error that ended the run; empty when the run had changed nothing.
    std::string text() const;
};

/// The object model seen through the journal: every project, component and code module handed
/// out wraps the host's own, and the wrappers live as long as the journal.
class ModuleJournal final : public VBE {
public:
    /// `userEdits`: the run yields, and the user may edit the code in the middle of it.
    explicit ModuleJournal(VBE &host, bool userEdits = true);
    /// A journal over collections handed to components() only (VBProjects raises error 91), for
    /// a run that does not yield.
    ModuleJournal();
    ~ModuleJournal() override;
    ModuleJournal(const ModuleJournal &) = delete;
    ModuleJournal &operator=(const ModuleJournal &) = delete;

    class VBProjects &VBProjects() override;
    HostIde Ide() override { return m_host ? m_host->Ide() : HostIde::VB6; }
    VBProject *ActiveVBProject() override;
    class CommandBars *CommandBars() override { return m_host ? m_host->CommandBars() : nullptr; }
    class Events *Events() override { return m_host ? m_host->Events() : nullptr; }
    std::intptr_t MainWindowHandle() override { return m_host ? m_host->MainWindowHandle() : 0; }

    /// True once the run has changed a module (an edit was tried on it).
    bool changedAny() const { return !m_changed.empty(); }
    bool userEdits() const { return m_userEdits; }
    /// Puts every changed module back (see the file comment); then the journal is empty.
    UndoReport undo();
    /// The run completed: what it changed stays, the journal forgets it.
    void keep() { m_changed.clear(); }

    /// The host's own collection behind a wrapper this journal handed out (the run may keep it
    /// for later, when the journal is gone); any other pointer comes back as it is.
    tolvane::VBComponents *hostComponents(tolvane::VBComponents *components) const;
    /// `host` seen through the journal (for a run that was handed a collection, not the VBE).
    tolvane::VBComponents &components(tolvane::VBComponents &host);

private:
    friend class JournalCodeModule;
    void changing(JournalCodeModule &module);

    VBE *m_host;
    bool m_userEdits;
    std::unique_ptr<class JournalProjects> m_projects;
    std::vector<std::unique_ptr<class JournalComponents>> m_collections;
    std::vector<JournalCodeModule *> m_changed; ///< in the order of their first edit
};

/// Run conventions that undo the journal's changes when the tool's error trap shows its box,
/// and add to that box what the undo did: the one box the user sees says what failed and that
/// the run was undone. Everything else goes to the front end's own conventions unchanged.
class UndoingRun final : public RunConventions {
public:
    UndoingRun(RunConventions &front, ModuleJournal &journal) : m_front(front), m_journal(journal)
    {}
    void setStatus(std::string_view text) override { m_front.setStatus(text); }
    void beginBusy() override { m_front.beginBusy(); }
    void endBusy() override { m_front.endBusy(); }
    void yield() override { m_front.yield(); }
    void messageBox(std::string_view text, std::string_view title, MsgIcon icon) override;
    void appendLog(std::string_view line) override { m_front.appendLog(line); }
    void showLog() override { m_front.showLog(); }
    std::string timeText() override { return m_front.timeText(); }

    /// The run ended without its error box (a tool that failed silently): undo now.
    void finish(bool completed);
    bool undone() const { return m_undone; }

private:
    RunConventions &m_front;
    ModuleJournal &m_journal;
    bool m_undone = false;
};

/// Runs `tool(VBE &, RunConventions &)`, which returns whether it completed, all or nothing:
/// over a journal of `host`, its error box telling what was undone. `userEdits`: the run
/// yields to the user.
template <typename Tool>
bool runAllOrNothing(VBE &host, RunConventions &front, Tool &&tool, bool userEdits = true)
{
    ModuleJournal journal(host, userEdits);
    UndoingRun run(front, journal);
    bool completed = false;
    try {
        completed = tool(static_cast<VBE &>(journal), static_cast<RunConventions &>(run));
    } catch (...) {
        run.finish(false);
        throw;
    }
    run.finish(completed);
    return completed;
}

} // namespace tolvane
