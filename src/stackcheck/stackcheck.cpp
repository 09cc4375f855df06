#include "stackcheck/stackcheck.h"

#include "text/codepage.h"
#include "text/linerules.h"
#include "text/numberedstatement.h"
#include "vbide/addin.h"
#include "vbide/moduleswork.h"
#include "vbide/runconventions.h"
#include "vbide/vberror.h"
#include "vbide/vbide.h"

#include <exception>
#include <memory>
#include <string_view>

namespace tolvane {

namespace {

constexpr std::string_view kBanner = "      '*** Atualizado por Tolvane ***";

/// Where the scan stands between lines. It is kept over the whole run, not per component: a
/// routine's pending push is reported when the next routine starts, wherever that is.
struct StackState {
    enum class Phase { ExpectingPush, PushSeen };
    Phase phase = Phase::ExpectingPush;
    std::string currentRoutine;
    std::string routineComponent;
    std::string pushArg1;
    std::string pushArg2;
    long pushLine = 0; ///< line of the pending push in routineComponent (for the reports)
};

/// The first two arguments of a qvPUSH/qvPOP call, as source text (quotes and all), trimmed.
/// The call is taken apart at its commas without regard to quotes: a comma inside a text
/// literal of the first two arguments splits them there.
struct CallArguments {
    std::string first;
    std::string second;
};

CallArguments callArguments(std::string_view text)
{
    CallArguments args;
    std::size_t comma = text.find(',');
    if (comma == std::string_view::npos)
        return args;
    std::size_t space = text.find(' ');
    if (space != std::string_view::npos && space < comma)
        args.first = trimmedLine(text.substr(space + 1, comma - space - 1));
    std::size_t next = text.find(',', comma + 1);
    if (next != std::string_view::npos)
        args.second = trimmedLine(text.substr(comma + 1, next - comma - 1));
    return args;
}

/// A push or pop continued over several lines ("qvPUSH \"modA\", _") is one call: its
/// arguments are read from the lines joined together, without the continuation marks.
std::string joinedCall(CodeModule &module, long line, long count, std::string_view text)
{
    std::string joined(text);
    long k = line;
    while (isContinuedLine(joined) && k < count) {
        std::string_view t = trimmedLine(joined);
        joined.assign(t.substr(0, t.size() - 1));
        joined += ' ';
        joined += trimmedLine(module.Lines(++k, 1));
    }
    return joined;
}

class StackCheck {
public:
    StackCheck(RunConventions &run, std::vector<StackReport> *reports)
        : m_run(run), m_reports(reports)
    {}

    void checkComponent(CodeModule &module, const std::string &file);
    /// A push still pending after the last line of the last component has no pop.
    void finish();

    /// What the error trap names: the routine of the line being processed and its component.
    const std::string &routine() const { return m_routine; }
    const std::string &file() const { return m_file; }

    void beginComponent(const std::string &file)
    {
        m_file = file;
        m_routine.clear();
        m_firstRoutineOfComponent = true;
    }

    /// Takes over a component checked on its own (beginComponent, then checkComponent, by a
    /// check that logged into `log`), as if this check had gone through it: a push pending
    /// from the components before is reported where the component's first routine starts,
    /// before anything the component reported; then its reports, in order; then its state.
    void adopt(const StackCheck &component, const std::vector<std::string> &log,
               const std::vector<StackReport> &reports);

private:
    void report(StackReport::Kind kind, const std::string &routine, const std::string &component,
                long line);
    void repairPop(CodeModule &module, long line, const std::string &raw);
    /// A qvPUSH (push) or qvPOP call at `line`, its statement text past the line number. A
    /// repaired pop inserts two lines above it: `line` then moves to the old pop and `count`
    /// grows by two.
    void checkCall(CodeModule &module, long &line, long &count, const std::string &file,
                   std::string_view raw, bool push, std::string_view text);
    /// The progress text of the line's routine; `changed`: the routine differs from the line
    /// above's.
    void showProgress(bool changed);

    RunConventions &m_run;
    std::vector<StackReport> *m_reports;
    StackState m_state;
    std::string m_routine;
    std::string m_file;
    bool m_firstRoutineOfComponent = false;
    std::string m_statusRoutine; ///< routine/file of the status text last built
    std::string m_statusFile;
    std::string m_statusText;
};

void StackCheck::report(StackReport::Kind kind, const std::string &routine,
                        const std::string &component, long line)
{
    std::string text;
    switch (kind) {
    case StackReport::Kind::MissingPop:
        text = "Verificar rotina " + cp1252ToUtf8(routine) + " em " + cp1252ToUtf8(component) +
               ". Faltando qvPOP no fim da rotina.";
        break;
    case StackReport::Kind::MissingPush:
        text = "Verificar rotina " + cp1252ToUtf8(routine) + " em " + cp1252ToUtf8(component) +
               ". Faltando qvPUSH no início da rotina.";
        break;
    case StackReport::Kind::Repaired:
        text = "ALTERAÇÃO: Rotina '" + cp1252ToUtf8(routine) + "' em '" + cp1252ToUtf8(component) +
               "'";
        break;
    }
    m_run.appendLog(text);
    if (m_reports)
        m_reports->push_back({kind, routine, component, line});
}

void StackCheck::showProgress(bool changed)
{
    // The text only changes with the routine; building it once per routine keeps large
    // modules cheap.
    if (m_statusText.empty() ||
        (changed && (m_statusRoutine != m_routine || m_statusFile != m_file))) {
        m_statusRoutine = m_routine;
        m_statusFile = m_file;
        m_statusText =
            "Processando " + cp1252ToUtf8(m_routine) + " em " + cp1252ToUtf8(m_file) + "...";
    }
    m_run.setStatus(m_statusText);
}

// The old pop stays in the code as a comment (with its line number, if it had one); the new
// pop goes above it at the old pop's column, under a banner that marks the change.
void StackCheck::repairPop(CodeModule &module, long line, const std::string &raw)
{
    module.ReplaceLine(line, "'" + raw);

    std::size_t found = upper1252(raw).find("QVPOP");
    std::size_t column = found == std::string::npos ? 1 : found + 1;
    std::string pop(column - 1, ' ');
    pop += "qvPOP ";
    pop += m_state.pushArg1;
    pop += ", ";
    pop += m_state.pushArg2;
    pop += ", \"\"";
    module.InsertLines(line, pop);
    module.InsertLines(line, kBanner);

    report(StackReport::Kind::Repaired, m_routine, m_file, line + 1);
}

void StackCheck::checkComponent(CodeModule &module, const std::string &file)
{
    using Phase = StackState::Phase;
    StackState &s = m_state;

    long count = module.CountOfLines();
    // The line above, in the same routine, ends with " _": the line is part of that statement,
    // and a "qvPOP" at its start is no call (repairing it would split the statement).
    bool aboveContinued = false;
    std::string buffer;
    for (long i = 1; i <= count; ++i) {
        ProcKind kind = ProcKind::Proc;
        std::string_view name;
        try {
            name = module.procOfLine(i, kind, buffer);
        } catch (...) {
            m_routine.clear(); // the error trap names no routine while ProcOfLine fails
            throw;
        }
        // Most lines stay in the routine of the line above: only a change is copied, and only a
        // change can start another routine or another progress text (a component starts with
        // no routine).
        const bool changed = name != m_routine;
        if (changed)
            m_routine.assign(name);
        if (m_routine.empty()) { // declarations section: it neither starts nor ends a routine
            aboveContinued = false;
            m_run.yield();
            continue;
        }

        if (s.currentRoutine.empty()) {
            s.currentRoutine = m_routine;
            s.routineComponent = file;
        }
        // A new routine starts where the name changes, and at the first routine of every
        // component: two forms' Form_Load are two procedures.
        if ((changed && m_routine != s.currentRoutine) || m_firstRoutineOfComponent) {
            if (s.phase == Phase::PushSeen) {
                report(StackReport::Kind::MissingPop, s.currentRoutine, s.routineComponent,
                       s.pushLine);
                s.phase = Phase::ExpectingPush;
            }
            s.currentRoutine = m_routine;
            s.routineComponent = file;
            aboveContinued = false;
        }
        m_firstRoutineOfComponent = false;

        showProgress(changed);

        const std::string_view raw = module.lineText(i, buffer); // valid until the next edit
        const bool continuation = aboveContinued;
        aboveContinued = isContinuedLine(raw);
        std::string_view text = trimmedLine(raw);
        if (text.empty() || continuation) {
            m_run.yield();
            continue;
        }

        // Only a line that starts with "q" or a digit can be a push or pop: the others need
        // no upper-cased head.
        char first = text.front();
        if (first != 'q' && first != 'Q' && (first < '0' || first > '9')) {
            m_run.yield();
            continue;
        }
        NumberedStatement statement(text);
        statement.skipLineNumber();
        text = statement.text();
        const std::string &head = statement.head();

        if (head == "QVPUSH" || head == "QVPOP")
            checkCall(module, i, count, file, raw, head == "QVPUSH", text);
        m_run.yield();
    }
}

void StackCheck::checkCall(CodeModule &module, long &line, long &count, const std::string &file,
                           std::string_view raw, bool push, std::string_view text)
{
    using Phase = StackState::Phase;
    StackState &s = m_state;

    std::string call;
    if (isContinuedLine(text)) {
        call = joinedCall(module, line, count, text);
        text = call;
    }
    if (push) {
        if (s.phase == Phase::ExpectingPush) {
            CallArguments args = callArguments(text);
            s.pushArg1 = std::move(args.first);
            s.pushArg2 = std::move(args.second);
        } else {
            report(StackReport::Kind::MissingPop, s.currentRoutine, file, s.pushLine);
        }
        s.pushLine = line;
        s.phase = Phase::PushSeen;
        return;
    }
    if (s.phase == Phase::PushSeen) {
        CallArguments args = callArguments(text);
        if (!equalsNoCase1252(args.first, s.pushArg1) ||
            !equalsNoCase1252(args.second, s.pushArg2)) {
            repairPop(module, line, std::string(raw)); // a copy: the repair edits the line
            // Banner and new pop stand at line and line + 1, the old pop at line + 2; the
            // lines below moved down by two and are still to be examined.
            line += 2;
            count += 2;
        }
    } else {
        report(StackReport::Kind::MissingPush, m_routine, file, line);
    }
    s.phase = Phase::ExpectingPush;
}

void StackCheck::adopt(const StackCheck &component, const std::vector<std::string> &log,
                       const std::vector<StackReport> &reports)
{
    // A component that reached a routine started from no pending push: on its first routine
    // line a run in order reports the one pending and goes on from there, the same way.
    const bool reachedRoutine = !component.m_firstRoutineOfComponent;
    if (reachedRoutine && m_state.phase == StackState::Phase::PushSeen)
        report(StackReport::Kind::MissingPop, m_state.currentRoutine, m_state.routineComponent,
               m_state.pushLine);
    for (std::size_t k = 0; k < log.size(); ++k) {
        m_run.appendLog(log[k]);
        if (m_reports)
            m_reports->push_back(reports[k]);
    }
    if (reachedRoutine)
        m_state = component.m_state;
    m_routine = component.m_routine;
    m_firstRoutineOfComponent = component.m_firstRoutineOfComponent;
}

void StackCheck::finish()
{
    if (m_state.phase == StackState::Phase::PushSeen) {
        report(StackReport::Kind::MissingPop, m_state.currentRoutine, m_state.routineComponent,
               m_state.pushLine);
        m_state.phase = StackState::Phase::ExpectingPush;
    }
}

CodeModule &codeModuleOf(VBE &vbe, const AddIn &addIn, const std::string &file)
{
    return vbe.VBProjects().Item(addIn.CurrentProjectKey).VBComponents().Item(file).CodeModule();
}

/// The check of every component at once, each on its own from no pending push, then taken
/// over in the list's order (StackCheck::adopt): the log, the reports and the error trap are
/// those of a check in order. No progress line meanwhile.
void checkAtOnce(VBE &vbe, const AddIn &addIn, const std::vector<std::string> &selected,
                 RunConventions &run, StackCheck &check)
{
    const ModulesLookedUp looked =
        lookUpInOrder(selected.size(), [&](std::size_t k) -> CodeModule & {
            return codeModuleOf(vbe, addIn, selected[k]);
        });
    const std::vector<CodeModule *> &modules = looked.modules;
    struct Component {
        ModuleRun log; // what the component's check logs: its reports' texts
        std::vector<StackReport> reports;
        std::unique_ptr<StackCheck> check;
        std::exception_ptr failure;
    };
    std::vector<Component> components(modules.size());
    vbe.editModulesInParallel(modules.size(), [&](std::size_t k) {
        Component &c = components[k];
        try {
            c.check = std::make_unique<StackCheck>(c.log, &c.reports);
            c.check->beginComponent(selected[k]);
            c.check->checkComponent(*modules[k], selected[k]);
        } catch (...) {
            c.failure = std::current_exception();
        }
    });
    for (std::size_t k = 0; k <= modules.size() && k < selected.size(); ++k) {
        check.beginComponent(selected[k]);
        run.appendLog("Processando " + cp1252ToUtf8(selected[k]) + "...");
        if (k == modules.size())
            std::rethrow_exception(looked.failure);
        Component &c = components[k];
        if (c.check)
            check.adopt(*c.check, c.log.log, c.reports);
        if (c.failure)
            std::rethrow_exception(c.failure);
    }
}

} // namespace

bool pCheckQuorvelStack(VBE &vbe, const AddIn &addIn, const std::vector<std::string> &selected,
                        RunConventions &run, std::vector<StackReport> *reports)
{
    StackCheck check(run, reports);
    bool failed = false;
    std::string failure;
    {
        BusyCursor busy(run);
        try {
            run.appendLog("Checking Quorvel qvPUSH and qvPOP... (" + run.timeText() + ")");
            if (vbe.editsModulesInParallel()) {
                checkAtOnce(vbe, addIn, selected, run, check);
            } else {
                for (const std::string &file : selected) {
                    check.beginComponent(file);
                    run.appendLog("Processando " + cp1252ToUtf8(file) + "...");
                    check.checkComponent(codeModuleOf(vbe, addIn, file), file);
                }
            }
            check.finish();
            run.appendLog("Concluído. (" + run.timeText() + ")");
        } catch (const std::exception &error) {
            failed = true;
            failure = errorText(error);
        }
        if (failed) {
            failure = "Erro processando rotina " + cp1252ToUtf8(check.routine()) + " no arquivo " +
                      cp1252ToUtf8(check.file()) + "\r\nDescrição: " + failure;
        }
    }
    if (failed) {
        run.messageBox(failure, kTitleError, MsgIcon::Exclamation);
        return false;
    }
    run.setStatus("");
    run.messageBox(kFilesProcessed, kTitleAttention, MsgIcon::Information);
    run.showLog();
    return true;
}

} // namespace tolvane
