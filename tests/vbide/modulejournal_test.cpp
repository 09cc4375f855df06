// A run that does not complete is undone: the tools that edit, failing at every point of their
// run, leave every module byte for byte as it was, with one error box that says so; lines the
// user changed while the run yielded are kept and named.
#include "numbering/numbering_fixture.h"
#include "stackcheck/stackcheck.h"
#include "vbide/modulejournal.h"
#include "vbide/vberror.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tolvane;
using namespace tolvane::testing;

namespace {

// Run conventions whose yield can fail (an error raised by the IDE in the middle of a run) or
// play the user editing the code while the run yields.
class FailingRun : public RecordingRun {
public:
    void yield() override
    {
        RecordingRun::yield();
        if (onYield)
            onYield(yields);
        if (yields == failAt)
            throw VBError(57, "Erro de E/S de dispositivo");
    }
    long failAt = 0;
    std::function<void(long)> onYield;
};

// Two modules: numbered lines to remove, lines to number, and a pop that the stack check
// repairs (two lines inserted, one replaced).
const std::vector<std::pair<std::string, std::string>> kModules = {
    {"modA", lines({"Option Explicit", "Public Sub Load()", "10 qvPUSH \"modA\", \"Load\", 0",
                    "20 If x Then", "30 y = 1", "40 End If", "50 qvPOP \"modA\", \"Save\", \"\"",
                    "End Sub"})},
    {"modB", lines({"Private Sub Go()", "    qvPUSH \"modB\", \"Go\", 0", "    For i = 1 To 2",
                    "        z = i", "    Next", "    qvPOP \"modB\", \"Stop\", \"\"", "End Sub"})},
};

using Tool =
    std::function<bool(VBE &, const AddIn &, const std::vector<std::string> &, RunConventions &)>;

struct ToolCase {
    const char *name;
    Tool tool;
};

const ToolCase kTools[] = {
    {"number", [](VBE &v, const AddIn &a, const std::vector<std::string> &s,
                  RunConventions &r) { return pAddLineNumbers(v, a, s, r); }},
    {"unnumber", [](VBE &v, const AddIn &a, const std::vector<std::string> &s,
                    RunConventions &r) { return pDelLineNumbers(v, a, s, r); }},
    {"stack", [](VBE &v, const AddIn &a, const std::vector<std::string> &s,
                 RunConventions &r) { return pCheckQuorvelStack(v, a, s, r); }},
};

bool runJournaled(MemoryProject &project, const Tool &tool, RunConventions &run,
                  bool userEdits = true)
{
    return runAllOrNothing(
        *project.vbe, run,
        [&](VBE &vbe, RunConventions &r) { return tool(vbe, project.addIn, project.names, r); },
        userEdits);
}

} // namespace

// Catches a run that stops half-way leaving some lines edited: for every yield of each tool's
// run a failure there leaves both modules byte for byte as read, and the one error box says
// the run was undone once it had changed anything; for a run that yields to the user (edited
// lines read back) and one that does not.
TEST(ModuleJournal, EveryFailurePointLeavesTheModulesAsTheyWere)
{
    for (const bool userEdits : {true, false})
        for (const ToolCase &tc : kTools) {
            long yields = 0;
            {
                MemoryProject project(kModules);
                RecordingRun run;
                ASSERT_TRUE(runJournaled(project, tc.tool, run)) << tc.name;
                yields = run.yields;
                EXPECT_FALSE(project.vbe->changedComponents().empty())
                    << tc.name << " changes code";
            }
            for (long n = 1; n <= yields; ++n) {
                MemoryProject project(kModules);
                FailingRun run;
                run.failAt = n;
                bool changedBefore = false;
                run.onYield = [&](long y) {
                    if (y == n)
                        changedBefore = !project.vbe->changedComponents().empty();
                };
                EXPECT_FALSE(runJournaled(project, tc.tool, run, userEdits));
                SCOPED_TRACE(std::string(tc.name) + " failing at yield " + std::to_string(n) +
                             (userEdits ? "" : ", no user edits"));
                EXPECT_TRUE(project.vbe->changedComponents().empty());
                ASSERT_EQ(run.boxes.size(), 1u);
                EXPECT_EQ(run.boxes[0].title, "Erro");
                EXPECT_NE(run.boxes[0].text.find("Erro de E/S de dispositivo"), std::string::npos);
                const bool undone =
                    run.boxes[0].text.find("As alterações desta execução foram desfeitas.") !=
                    std::string::npos;
                EXPECT_EQ(undone, changedBefore) << run.boxes[0].text;
                EXPECT_EQ(run.busyDepth, 0);
                // The next run works.
                RecordingRun again;
                EXPECT_TRUE(runJournaled(project, tc.tool, again));
            }
        }
}

// The box keeps the tool's own text first, in its own format, then what the undo did.
TEST(ModuleJournal, TheErrorBoxKeepsTheToolsTextAndAddsTheUndo)
{
    MemoryProject project(kModules);
    FailingRun run;
    run.failAt = 9;
    runJournaled(project, kTools[0].tool, run);
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0].text, "Erro processando rotina Go no arquivo modB\r\n"
                                 "Descrição: Erro de E/S de dispositivo\r\n\r\n"
                                 "As alterações desta execução foram desfeitas.");
    EXPECT_EQ(run.boxes[0].icon, MsgIcon::Exclamation);
}

// A run that changed nothing before failing shows the tool's box unchanged; a completed run
// keeps its changes.
TEST(ModuleJournal, NothingToUndoAndCompletedRuns)
{
    MemoryProject project(kModules);
    FailingRun run;
    run.failAt = 1;
    runJournaled(project, kTools[1].tool, run);
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0].text, "Erro de E/S de dispositivo");

    MemoryProject direct(kModules), journaled(kModules);
    RecordingRun r1, r2;
    pCheckQuorvelStack(*direct.vbe, direct.addIn, direct.names, r1);
    runJournaled(journaled, kTools[2].tool, r2);
    EXPECT_EQ(journaled.code("modA"), direct.code("modA"));
    EXPECT_EQ(journaled.code("modB"), direct.code("modB"));
    EXPECT_EQ(r2.boxes.size(), r1.boxes.size());
}

// Catches an undo that overwrites the user: a line the run changed and the user then edited
// while the run yielded keeps the user's text, and the box names its module and line; the
// user's inserted line stays too, and every other line goes back.
TEST(ModuleJournal, LinesTheUserChangedDuringTheRunAreKeptAndNamed)
{
    struct Case {
        const char *name;
        bool insertAbove; // the user also inserts a line at the top of modA
        long keptLine;    // where the user's line stands after the undo
    };
    for (const Case c : {Case{"edit", false, 4}, Case{"edit and insert", true, 5}}) {
        SCOPED_TRACE(c.name);
        MemoryProject project(kModules);
        CodeModule &modA =
            project.vbe->VBProjects().Item(1).VBComponents().Item("modA").CodeModule();
        FailingRun run;
        run.failAt = 12; // in modB
        run.onYield = [&](long n) {
            if (n == 10) { // modA numbered: the user rewrites its line 4
                modA.ReplaceLine(4, "    If x Then ' mine");
                if (c.insertAbove)
                    modA.InsertLines(1, "' top");
            }
        };
        runJournaled(project, kTools[0].tool, run);
        std::string expected = kModules[0].second;
        expected.replace(expected.find("20 If x Then"), 12, "    If x Then ' mine");
        if (c.insertAbove)
            expected = "' top\n" + expected;
        EXPECT_EQ(project.code("modA"), expected);
        EXPECT_EQ(project.code("modB"), kModules[1].second);
        ASSERT_EQ(run.boxes.size(), 1u);
        EXPECT_NE(run.boxes[0].text.find("As alterações desta execução foram desfeitas.\r\n"
                                         "Linha " +
                                         std::to_string(c.keptLine) +
                                         " de modA alterada durante a execução: mantida como "
                                         "está."),
                  std::string::npos)
            << run.boxes[0].text;
    }
}

// Lines the run inserted at the end of a module without a final line end go again, and the
// file's bytes are those read.
TEST(ModuleJournal, InsertedLastLineGoesWithItsLineEnd)
{
    auto vbe =
        projectFromTexts({{"modC.bas", "Attribute VB_Name = \"modC\"\r\nSub A()\r\nEnd Sub"}});
    ModuleJournal journal(*vbe);
    CodeModule &m = journal.VBProjects().Item(1).VBComponents().Item("modC").CodeModule();
    m.InsertLines(3, "' x");
    m.InsertLines(4, "' y");
    m.ReplaceLine(1, "Sub B()");
    UndoReport report = journal.undo();
    EXPECT_TRUE(vbe->changedComponents().empty());
    EXPECT_EQ(report.text(), "As alterações desta execução foram desfeitas.");
    EXPECT_THROW(m.DeleteLines(3, 1), VBError);
}

namespace {

// A module whose Nth edit fails, after the host did it or before: the IDE may raise an error
// either way.
class FailingEditModule : public CodeModule {
public:
    FailingEditModule(CodeModule &real, int failAt, bool applied)
        : m_real(real), m_failAt(failAt), m_applied(applied)
    {}
    long CountOfLines() const override { return m_real.CountOfLines(); }
    std::string Lines(long s, long c) const override { return m_real.Lines(s, c); }
    void ReplaceLine(long l, std::string_view t) override
    {
        edit([&] { m_real.ReplaceLine(l, t); });
    }
    void InsertLines(long l, std::string_view t) override
    {
        edit([&] { m_real.InsertLines(l, t); });
    }
    void DeleteLines(long s, long c) override { m_real.DeleteLines(s, c); }
    std::string ProcOfLine(long l, ProcKind &k) const override { return m_real.ProcOfLine(l, k); }
    long ProcBodyLine(std::string_view n, ProcKind k) const override
    {
        return m_real.ProcBodyLine(n, k);
    }
    bool Find(std::string_view t, long &sl, long &sc, long &el, long &ec, bool w, bool m,
              bool p) const override
    {
        return m_real.Find(t, sl, sc, el, ec, w, m, p);
    }
    class CodePane &CodePane() override { return m_real.CodePane(); }

private:
    template <typename F>
    void edit(F &&f)
    {
        const bool fails = ++m_edits == m_failAt;
        if (!fails || m_applied)
            f();
        if (fails)
            throw VBError(440, "Erro de automação");
    }
    CodeModule &m_real;
    int m_failAt, m_edits = 0;
    bool m_applied;
};

struct OneComponent : VBComponents, VBComponent {
    OneComponent(VBComponent &real, class CodeModule &module) : m_real(real), m_module(module) {}
    long Count() const override { return 1; }
    VBComponent &Item(long) override { return *this; }
    VBComponent &Item(std::string_view) override { return *this; }
    std::string Name() const override { return m_real.Name(); }
    class CodeModule &CodeModule() override { return m_module; }
    VBComponent &m_real;
    class CodeModule &m_module;
};

} // namespace

// Catches an undo that trusts a failed call: a ReplaceLine or InsertLines that raised an error
// after the host did it, or before, is undone either way (an inserted line deleted only when it
// is there), for a run that yields and one that does not.
TEST(ModuleJournal, EditsThatFailedAfterOrBeforeTheHostDidThemAreUndone)
{
    const std::string code = lines({"Sub A()", "    x = 1", "End Sub"});
    for (const bool applied : {true, false})
        for (const bool userEdits : {true, false})
            for (const int failAt : {1, 2, 3}) {
                SCOPED_TRACE(std::to_string(failAt) + (applied ? " applied" : " not applied") +
                             (userEdits ? "" : ", no user edits"));
                MemoryProject project({{"modA", code}});
                VBComponent &real = project.vbe->VBProjects().Item(1).VBComponents().Item("modA");
                FailingEditModule failing(real.CodeModule(), failAt, applied);
                OneComponent host(real, failing);
                ModuleJournal journal(*project.vbe, userEdits);
                CodeModule &m = journal.components(host).Item("modA").CodeModule();
                try {
                    m.ReplaceLine(2, "10      x = 1"); // edit 1
                    m.InsertLines(2, "' banner");      // edit 2
                    m.InsertLines(4, "' tail");        // edit 3
                } catch (const VBError &) {
                }
                UndoReport report = journal.undo();
                EXPECT_EQ(project.code("modA"), code);
                EXPECT_TRUE(project.vbe->changedComponents().empty());
                EXPECT_TRUE(report.kept.empty()) << report.text();
            }
}
