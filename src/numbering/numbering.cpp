#include "numbering/numbering.h"

#include "numbering/statementnumberer.h"
#include "text/codepage.h"
#include "text/linerules.h"
#include "vbide/addin.h"
#include "vbide/moduleswork.h"
#include "vbide/procedurelines.h"
#include "vbide/runconventions.h"
#include "vbide/vberror.h"
#include "vbide/vbide.h"

#include <exception>
#include <string_view>
#include <vector>

namespace tolvane {

namespace {

CodeModule &codeModuleOf(VBE &vbe, const AddIn &addIn, const std::string &name)
{
    return vbe.VBProjects().Item(addIn.CurrentProjectKey).VBComponents().Item(name).CodeModule();
}

/// The progress text "Processando {routine} em {file}...", rebuilt only when the routine
/// changes: showing the same text again leaves the status line as it is.
class ProgressText {
public:
    ProgressText(RunConventions &run, const std::string &file) : m_run(run), m_file(file) {}

    void show(const std::string &routine)
    {
        if (!m_shown || routine != m_routine) {
            m_routine = routine;
            m_text = "Processando " + cp1252ToUtf8(routine) + " em " + cp1252ToUtf8(m_file) + "...";
            m_shown = true;
            m_run.setStatus(m_text);
        }
    }

private:
    RunConventions &m_run;
    const std::string &m_file;
    std::string m_routine;
    std::string m_text;
    bool m_shown = false;
};

/// Tells, line after line, whether a line goes on from the one above it: VB joins a line to
/// the previous one when that one, in the same procedure, ends with the continuation " _".
class ContinuationTracker {
public:
    bool continuesAbove(const std::string &routine) const
    {
        return m_aboveContinued && routine == m_aboveRoutine;
    }
    /// A line of `routine` was passed; `continued`: it ends with the continuation.
    void passed(const std::string &routine, bool continued)
    {
        if (m_aboveRoutine != routine)
            m_aboveRoutine = routine;
        m_aboveContinued = continued;
    }

private:
    std::string m_aboveRoutine;
    bool m_aboveContinued = false;
};

/// Walks the lines of one component as both tools do: each line inside a procedure but its
/// header lines goes to `visit` with its index, whether it goes on from the line above,
/// whether it stands above its procedure's header, and its text (valid until the line is
/// replaced); the progress text follows
/// the routine, and every line yields once. `routine` keeps the routine last read, which the
/// error trap names.
template <typename Visit>
void forEachProcedureLine(CodeModule &module, const std::string &file, RunConventions &run,
                          std::string &routine, Visit visit)
{
    const long count = module.CountOfLines();
    ContinuationTracker above;
    ProgressText progress(run, file);
    // Where the procedure table sees headers and End lines: a header is never edited, and the
    // lines above a header (after the End line of the procedure before) are told apart. Two
    // procedures of one name read as one routine, so names cannot tell headers apart.
    std::string lastRoutine;
    bool headerSeen = false;
    std::string scratch;
    for (long i = 1; i <= count; ++i) {
        ProcKind kind = ProcKind::Proc;
        if (std::string_view name = module.procOfLine(i, kind, scratch); name != routine)
            routine.assign(name);
        if (!routine.empty()) {
            progress.show(routine);
            if (routine != lastRoutine) {
                lastRoutine = routine;
                headerSeen = false;
            }
            // Read in place: nothing reads the line's text once the line is replaced.
            const std::string_view raw = module.lineText(i, scratch);
            const LineClass structure = classifyLine(raw);
            const bool continued = isContinuedLine(raw);
            // VB reads a header after tabs ("\tPrivate Sub A()") where the line rules, which
            // trim spaces only, see a statement, and a number in front of a header is a
            // syntax error.
            if (structure == LineClass::Header)
                headerSeen = !holdsProcedureEnd(raw); // a one-line procedure ends on its header
            else
                visit(i, above.continuesAbove(routine), !headerSeen, raw);
            if (structure == LineClass::End)
                headerSeen = false;
            above.passed(routine, continued);
        } else {
            above.passed(routine, false);
        }
        run.yield();
    }
}

void finishRun(RunConventions &run)
{
    run.setStatus("");
    run.messageBox(kFilesProcessed, kTitleAttention, MsgIcon::Information);
}

/// The routine of a module's run that has read none yet: a routine name never holds a line
/// break.
constexpr std::string_view kNoneRead = "\n";

/// Runs edit(module, name, run, routine) on each selected module, in the list's order, the
/// routine last read kept from module to module for the error trap; or, where the host lets its
/// modules be edited on several threads at once, on all of them at once, showing no progress.
/// Either way a failure ends the run as a run in order would: the first module that fails, in
/// the list's order, puts its name in `file` and the routine last read in `routine`, and its
/// error is thrown. (Modules after it may have been edited: the host's run ends in its error
/// trap, which writes nothing.)
template <typename Edit>
void forEachModule(VBE &vbe, const AddIn &addIn, const std::vector<std::string> &selected,
                   RunConventions &run, std::string &file, std::string &routine, Edit edit)
{
    if (!vbe.editsModulesInParallel()) {
        for (const std::string &name : selected) {
            file = name;
            edit(codeModuleOf(vbe, addIn, name), name, run, routine);
        }
        return;
    }
    const ModulesLookedUp looked =
        lookUpInOrder(selected.size(), [&](std::size_t k) -> CodeModule & {
            return codeModuleOf(vbe, addIn, selected[k]);
        });
    // A module whose run failed before it read a routine leaves the routine of the module
    // before it, as in a run in order.
    struct Outcome {
        std::exception_ptr failure;
        std::string routine{kNoneRead};
    };
    std::vector<Outcome> outcomes(looked.modules.size());
    vbe.editModulesInParallel(looked.modules.size(), [&](std::size_t k) {
        ModuleRun quiet;
        try {
            edit(*looked.modules[k], selected[k], quiet, outcomes[k].routine);
        } catch (...) {
            outcomes[k].failure = std::current_exception();
        }
    });
    for (std::size_t k = 0; k < outcomes.size(); ++k) {
        file = selected[k];
        if (outcomes[k].routine != kNoneRead)
            routine = outcomes[k].routine;
        if (outcomes[k].failure)
            std::rethrow_exception(outcomes[k].failure);
    }
    if (looked.failure) {
        file = selected[looked.modules.size()];
        std::rethrow_exception(looked.failure);
    }
}

} // namespace

bool pAddLineNumbers(VBE &vbe, const AddIn &addIn, const std::vector<std::string> &selected,
                     RunConventions &run)
{
    std::string routine; // the routine last read, named by the error trap
    std::string file;
    std::exception_ptr failure;
    {
        BusyCursor busy(run);
        try {
            forEachModule(
                vbe, addIn, selected, run, file, routine,
                [](CodeModule &module, const std::string &name, RunConventions &moduleRun,
                   std::string &moduleRoutine) {
                    StatementNumberer numberer;
                    std::string line; // the new text of each line, built in one buffer
                    forEachProcedureLine(
                        module, name, moduleRun, moduleRoutine,
                        [&](long i, bool continuation, bool aboveHeader, std::string_view raw) {
                            // Above its header (and after the last End line) a procedure holds
                            // comments, compiler directives and the lines a continued comment
                            // goes on to; they are re-indented as in a body. Anything else
                            // there (a line of tabs, a Rem) would take a number, and a line
                            // number outside a procedure body does not compile.
                            if (aboveHeader && !continuation) {
                                std::string_view text = trimmedLine(raw);
                                if (!text.starts_with('\'') && !text.starts_with('#'))
                                    return;
                            }
                            if (numberer.numberLine(raw, continuation, line) && line != raw)
                                module.ReplaceLine(i, line);
                        });
                });
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (failure) {
        run.messageBox("Erro processando rotina " + cp1252ToUtf8(routine) + " no arquivo " +
                           cp1252ToUtf8(file) + "\r\nDescrição: " + errorText(failure),
                       kTitleError, MsgIcon::Exclamation);
        return false;
    }
    finishRun(run);
    return true;
}

bool pDelLineNumbers(VBE &vbe, const AddIn &addIn, const std::vector<std::string> &selected,
                     RunConventions &run)
{
    std::exception_ptr failure;
    {
        BusyCursor busy(run);
        try {
            std::string file, routine; // not named by this tool's error trap
            auto unnumberModule = [](CodeModule &module, const std::string &name,
                                     RunConventions &moduleRun, std::string &moduleRoutine) {
                std::string line; // the new text of each line, in one buffer
                auto unnumberLine = [&](long i, bool continuation, bool, std::string_view raw) {
                    // A line that goes on from a continued line holds no line number: what
                    // starts it ("   1, 2, 3)") is part of the statement.
                    if (!continuation && blankLabel(raw, line))
                        module.ReplaceLine(i, line);
                };
                forEachProcedureLine(module, name, moduleRun, moduleRoutine, unnumberLine);
            };
            forEachModule(vbe, addIn, selected, run, file, routine, unnumberModule);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (failure) {
        run.messageBox(errorText(failure), kTitleError, MsgIcon::Exclamation);
        return false;
    }
    finishRun(run);
    return true;
}

} // namespace tolvane
