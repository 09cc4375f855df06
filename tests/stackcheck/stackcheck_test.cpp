// The qvPUSH/qvPOP check over in-memory projects: what it logs, what it repairs, and what it
// leaves alone.
#include "stackcheck/stackcheck.h"

#include "filehost/fileproject.h"
#include "support/recordingrun.h"
#include "vbide/addin.h"
#include "vbide/runconventions.h"
#include "vbide/vberror.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tolvane {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

/// The recording run, also noting whether the pointer was restored before the first box.
class FakeRun : public test::RecordingRun {
public:
    void endBusy() override
    {
        RecordingRun::endBusy();
        busyEndedBeforeBox = boxes.empty();
    }
    bool busyEndedBeforeBox = false;
};

std::string join(const std::vector<std::string> &lines)
{
    std::string text;
    for (const std::string &line : lines)
        text += line + "\r\n";
    return text;
}

/// A .bas file of module `name` with the given code lines.
std::pair<std::string, std::string> bas(const std::string &name,
                                        const std::vector<std::string> &code)
{
    return {name + ".bas", "Attribute VB_Name = \"" + name + "\"\r\n" + join(code)};
}

/// A .frm file of form `name` (a small designer block) with the given code lines.
std::pair<std::string, std::string> frm(const std::string &name,
                                        const std::vector<std::string> &code)
{
    return {name + ".frm", "VERSION 5.00\r\nBegin VB.Form " + name + "\r\n   Caption = \"" + name +
                               "\"\r\nEnd\r\nAttribute VB_Name = \"" + name +
                               "\"\r\nAttribute VB_GlobalNameSpace = False\r\n" + join(code)};
}

struct CheckRun {
    std::unique_ptr<FileVBE> vbe;
    FakeRun run;
    std::vector<StackReport> reports;
    bool ok = false;

    /// The code of a component after the run, one string per line.
    std::vector<std::string> code(const std::string &component)
    {
        CodeModule &module = vbe->VBProjects().Item(1).VBComponents().Item(component).CodeModule();
        std::vector<std::string> lines;
        for (long i = 1; i <= module.CountOfLines(); ++i)
            lines.push_back(module.Lines(i, 1));
        return lines;
    }
    /// The log without the start, "Processando" and end lines: the reports alone.
    std::vector<std::string> reportLines() const
    {
        std::vector<std::string> lines;
        for (const std::string &line : run.log)
            if (line.rfind("Checking Quorvel", 0) != 0 && line.rfind("Processando ", 0) != 0 &&
                line.rfind("Concluído.", 0) != 0)
                lines.push_back(line);
        return lines;
    }
};

/// Checks `selected` (all files, in order, when empty) of a project of `files`.
std::unique_ptr<CheckRun> check(const std::vector<std::pair<std::string, std::string>> &files,
                                std::vector<std::string> selected = {}, bool atOnce = false)
{
    auto r = std::make_unique<CheckRun>();
    r->vbe = projectFromTexts(files);
    r->vbe->allowParallelEdits(atOnce);
    AddIn addIn;
    addIn.CurrentProjectKey = r->vbe->VBProjects().Item(1).KeyText();
    if (selected.empty())
        for (const auto &file : files)
            selected.push_back(file.first.substr(0, file.first.find('.')));
    r->ok = pCheckQuorvelStack(*r->vbe, addIn, selected, r->run, &r->reports);
    return r;
}

const std::string kPush = R"(    qvPUSH "modA", "Load", 0)";
const std::string kPop = R"(    qvPOP "modA", "Load", "")";

std::string missingPop(const std::string &routine, const std::string &file)
{
    return "Verificar rotina " + routine + " em " + file + ". Faltando qvPOP no fim da rotina.";
}
std::string missingPush(const std::string &routine, const std::string &file)
{
    return "Verificar rotina " + routine + " em " + file + ". Faltando qvPUSH no início da rotina.";
}
std::string repaired(const std::string &routine, const std::string &file)
{
    return "ALTERAÇÃO: Rotina '" + routine + "' em '" + file + "'";
}

TEST(StackCheck, MatchingPushAndPopRunsCleanWithTheRunConventions)
{
    auto r = check(
        {bas("modA", {"Option Explicit", "", "Sub Load()", kPush, "    x = 1", kPop, "End Sub"})});
    EXPECT_TRUE(r->ok);
    EXPECT_THAT(r->run.log, ElementsAre("Checking Quorvel qvPUSH and qvPOP... (12:34:56)",
                                        "Processando modA...", "Concluído. (12:34:56)"));
    EXPECT_THAT(r->reports, IsEmpty());
    EXPECT_EQ(r->run.busyDepth, 0);
    EXPECT_TRUE(r->run.busyEndedBeforeBox);
    ASSERT_EQ(r->run.boxes.size(), 1u);
    EXPECT_EQ(r->run.boxes[0].text, "Arquivos processados!");
    EXPECT_EQ(r->run.boxes[0].title, "Atenção!");
    EXPECT_EQ(r->run.boxes[0].icon, MsgIcon::Information);
    EXPECT_EQ(r->run.logShown, 1);
    EXPECT_EQ(r->run.status, "");
    EXPECT_EQ(r->run.yields, 7); // one per line, declarations and blank lines included
    EXPECT_FALSE(r->vbe->VBProjects().Item(1).VBComponents().Item("modA").modified());
}

TEST(StackCheck, NothingSelectedStillCompletes)
{
    auto empty = std::make_unique<CheckRun>();
    empty->vbe = projectFromTexts({bas("modA", {"Sub Load()", kPush, "End Sub"})});
    AddIn addIn;
    addIn.CurrentProjectKey = empty->vbe->VBProjects().Item(1).KeyText();
    EXPECT_TRUE(pCheckQuorvelStack(*empty->vbe, addIn, {}, empty->run, &empty->reports));
    EXPECT_THAT(empty->run.log, ElementsAre("Checking Quorvel qvPUSH and qvPOP... (12:34:56)",
                                            "Concluído. (12:34:56)"));
    EXPECT_EQ(empty->run.boxes.size(), 1u);
    EXPECT_EQ(empty->run.logShown, 1);
}

TEST(StackCheck, KeywordsAndArgumentsIgnoreLetterCaseAndSpacing)
{
    struct Case {
        const char *push, *pop;
    } cases[] = {
        {R"(qvPUSH "modA", "Load", 0)", R"(qvPOP "MODA", "load", "")"},
        {R"(QVPUSH "modA", "Load", 0)", R"(QVPOP "modA", "Load", "")"},
        {R"(qvpush "modA", "Load", 0)", R"(qvpop "modA", "Load", "")"},
        {R"(QvPush "modA","Load",0)", R"(qVpOp   "modA"  ,   "Load" , "" ' fim)"},
        {R"(qvPUSH "modA", "Load")", R"(qvPOP "modA", , "")"}, // no second argument either side
        {R"(qvPUSH "modA", "Load", 0)", "qvPOP \"modA\", \"Load\", \"\"\t"}, // tab is kept in arg 3
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.push) + " / " + c.pop);
        auto r = check({bas("modA", {"Sub Load()", std::string("    ") + c.push,
                                     std::string("    ") + c.pop, "End Sub"})});
        EXPECT_THAT(r->reportLines(), IsEmpty());
        EXPECT_FALSE(r->vbe->VBProjects().Item(1).VBComponents().Item("modA").modified());
    }
}

TEST(StackCheck, MismatchedPopIsCommentedOutAndRewrittenAtItsColumn)
{
    auto r = check({bas("modA", {"Sub Load()", kPush, "    If x Then",
                                 R"(        qvPOP "modA", "Save", "")", "    End If", "End Sub"})});
    EXPECT_THAT(r->code("modA"),
                ElementsAre("Sub Load()", kPush, "    If x Then",
                            "      '*** Atualizado por Tolvane ***",
                            R"(        qvPOP "modA", "Load", "")",
                            R"('        qvPOP "modA", "Save", "")", "    End If", "End Sub"));
    EXPECT_THAT(r->reportLines(), ElementsAre(repaired("Load", "modA")));
    ASSERT_EQ(r->reports.size(), 1u);
    EXPECT_EQ(r->reports[0].kind, StackReport::Kind::Repaired);
    EXPECT_EQ(r->reports[0].routine, "Load");
    EXPECT_EQ(r->reports[0].component, "modA");
    EXPECT_EQ(r->reports[0].line, 5);

    // The repaired code checks clean.
    auto again = check({bas("modA", r->code("modA"))});
    EXPECT_THAT(again->reportLines(), IsEmpty());
}

// A push or pop continued over lines is read whole: reading only its first line took the second
// argument as empty and "repaired" a correct pop into qvPOP "modA", , "".
TEST(StackCheck, ContinuedPushAndPopAreReadAsOneCall)
{
    auto clean =
        check({bas("modA", {"Sub Load()", R"(    qvPUSH "modA", _)", R"(        "Load", 0)",
                            R"(    qvPOP "modA", "Load", _)", R"(        "")", "End Sub"})});
    EXPECT_THAT(clean->reportLines(), IsEmpty());
    EXPECT_FALSE(clean->vbe->VBProjects().Item(1).VBComponents().Item("modA").modified());

    // A mismatched continued pop: its first line becomes a comment, which VB continues over the
    // next line, so the old call is commented out whole.
    auto r = check({bas("modA", {"Sub Load()", kPush, R"(    qvPOP "modA", _)",
                                 R"(        "Save", "")", "End Sub"})});
    EXPECT_THAT(r->code("modA"),
                ElementsAre("Sub Load()", kPush, "      '*** Atualizado por Tolvane ***",
                            R"(    qvPOP "modA", "Load", "")", R"('    qvPOP "modA", _)",
                            R"(        "Save", "")", "End Sub"));
    EXPECT_THAT(r->reportLines(), ElementsAre(repaired("Load", "modA")));
}

TEST(StackCheck, APopThatContinuesTheLineAboveIsNoCall)
{
    // "qvPOP" at the start of a continuation line is part of the statement above: repairing it
    // put the banner and a new pop inside that statement.
    auto r = check({bas("modA", {"Sub Load()", kPush, R"(    MsgBox "x" & _)",
                                 R"(    qvPOP "modA", "Save", "")",
                                 R"(    qvPOP "modA", "Load", "")", "End Sub"})});
    EXPECT_THAT(r->reportLines(), IsEmpty());
    EXPECT_FALSE(r->vbe->VBProjects().Item(1).VBComponents().Item("modA").modified());
}

TEST(StackCheck, NumberedPopIsRecognisedAndKeepsItsNumberInTheComment)
{
    auto r = check({bas("modA", {"Sub Load()", R"(10      qvPUSH "modA", "Load", 0)",
                                 R"(20      qvPOP "modA", "Loda", "")", "End Sub"})});
    EXPECT_THAT(r->code("modA"), ElementsAre("Sub Load()", R"(10      qvPUSH "modA", "Load", 0)",
                                             "      '*** Atualizado por Tolvane ***",
                                             R"(        qvPOP "modA", "Load", "")",
                                             R"('20      qvPOP "modA", "Loda", "")", "End Sub"));
    EXPECT_THAT(r->reportLines(), ElementsAre(repaired("Load", "modA")));

    // A numbered push with a matching numbered pop is fine.
    auto ok = check({bas("modA", {"Sub Load()", R"(10      qvPUSH "modA", "Load", 0)",
                                  R"(   20 qvPOP "modA", "Load", "")", "End Sub"})});
    EXPECT_THAT(ok->reportLines(), IsEmpty());
}

TEST(StackCheck, MissingPushAndMissingPopNameTheRoutineAndItsComponent)
{
    // "Atualização" is Windows-1252 in the source; the log is UTF-8.
    auto r = check({bas("modA", {"Sub Load()", kPush, "End Sub", "Sub Atualiza\xE7\xE3o()",
                                 R"(    qvPOP "modA", "Atualização", "")", "End Sub", "Sub Save()",
                                 "End Sub"})});
    EXPECT_THAT(r->reportLines(),
                ElementsAre(missingPop("Load", "modA"), missingPush("Atualização", "modA")));
    ASSERT_EQ(r->reports.size(), 2u);
    EXPECT_EQ(r->reports[0].kind, StackReport::Kind::MissingPop);
    EXPECT_EQ(r->reports[0].line, 2); // the push without a pop
    EXPECT_EQ(r->reports[1].kind, StackReport::Kind::MissingPush);
    EXPECT_EQ(r->reports[1].routine, "Atualiza\xE7\xE3o");
    EXPECT_EQ(r->reports[1].line, 5);
    EXPECT_FALSE(r->vbe->VBProjects().Item(1).VBComponents().Item("modA").modified());
}

// One-line procedures end on their own line: the routine after them is the one blamed.
TEST(StackCheck, OneLineProceduresEndOnTheirLine)
{
    auto r = check({bas(
        "modA", {"Private mLast As String",
                 "Public Property Get LastCommand() As String: LastCommand = mLast: End Property",
                 "Public Property Let LastCommand(v As String): mLast = v: End Property",
                 "Sub Load()", kPush, "End Sub"})});
    EXPECT_THAT(r->reportLines(), ElementsAre(missingPop("Load", "modA")));
}

TEST(StackCheck, SecondPushWithoutPopReportsAndKeepsTheFirstPushArguments)
{
    auto r = check({bas("modA", {"Sub Load()", kPush, R"(    qvPUSH "modA", "Other", 0)",
                                 R"(    qvPOP "modA", "Other", "")", "End Sub"})});
    EXPECT_THAT(r->reportLines(),
                ElementsAre(missingPop("Load", "modA"), repaired("Load", "modA")));
    EXPECT_EQ(r->code("modA")[4], kPop);
}

TEST(StackCheck, PropertyProceduresOfOnePropertyAreOneRoutine)
{
    std::vector<std::string> get = {"Property Get Value() As Long",
                                    R"(    qvPUSH "modA", "Value", 0)", "    Value = m",
                                    R"(    qvPOP "modA", "Value", "")", "End Property"};
    std::vector<std::string> let = {"Property Let Value(v As Long)",
                                    R"(    qvPUSH "modA", "Value", 0)", "    m = v",
                                    R"(    qvPOP "modA", "Value", "")", "End Property"};
    std::vector<std::string> both = get;
    both.insert(both.end(), let.begin(), let.end());
    auto clean = check({bas("modA", both)});
    EXPECT_THAT(clean->reportLines(), IsEmpty());

    // Get lacks its pop: no new routine starts at the Let, so the Let's push finds the push
    // still pending; the Let's pop then closes it.
    std::vector<std::string> noPop = get;
    noPop.erase(noPop.begin() + 3);
    noPop.insert(noPop.end(), let.begin(), let.end());
    auto r = check({bas("modA", noPop)});
    EXPECT_THAT(r->reportLines(), ElementsAre(missingPop("Value", "modA")));
    EXPECT_EQ(r->reports.at(0).line, 2);
}

TEST(StackCheck, DeclarationsSectionsDoNotEndARoutine)
{
    // modDecl has no procedures at all, modB opens with declarations: Load's missing pop is
    // only seen when Save starts, and it names Load's own component.
    auto r = check({bas("modA", {"Option Explicit", "Sub Load()", kPush, "End Sub"}),
                    bas("modDecl", {"Option Explicit", "Public Const X = 1", ""}),
                    bas("modB", {"Option Explicit", "Dim y As Long", "", "Sub Save()",
                                 R"(    qvPUSH "modB", "Save", 0)",
                                 R"(    qvPOP "modB", "Save", "")", "End Sub"})});
    EXPECT_THAT(r->run.log,
                ElementsAre("Checking Quorvel qvPUSH and qvPOP... (12:34:56)",
                            "Processando modA...", "Processando modDecl...", "Processando modB...",
                            missingPop("Load", "modA"), "Concluído. (12:34:56)"));
}

TEST(StackCheck, PendingPushIsReportedAtTheEndOfTheRun)
{
    auto r = check({bas("modA", {"Sub Save()", "End Sub", "Sub Load()", kPush, "End Sub"})});
    ASSERT_GE(r->run.log.size(), 2u);
    EXPECT_EQ(r->run.log[r->run.log.size() - 2], missingPop("Load", "modA"));
    EXPECT_EQ(r->run.log.back(), "Concluído. (12:34:56)");
    ASSERT_EQ(r->reports.size(), 1u);
    EXPECT_EQ(r->reports[0].component, "modA");
    EXPECT_EQ(r->reports[0].line, 4);
}

TEST(StackCheck, LinesMovedDownByARepairAreStillExamined)
{
    // Both repairs sit near the end of the component: after the first, Save's push and pop
    // are in the two lines the original count no longer covers.
    auto r = check({bas("modA", {"Sub Load()", kPush, R"(    qvPOP "modA", "Lod", "")", "End Sub",
                                 "Sub Save()", R"(    qvPUSH "modA", "Save", 0)",
                                 R"(    qvPOP "modA", "Sav", "")"})});
    EXPECT_THAT(r->reportLines(), ElementsAre(repaired("Load", "modA"), repaired("Save", "modA")));
    EXPECT_THAT(r->code("modA"),
                ElementsAre("Sub Load()", kPush, "      '*** Atualizado por Tolvane ***", kPop,
                            R"('    qvPOP "modA", "Lod", "")", "End Sub", "Sub Save()",
                            R"(    qvPUSH "modA", "Save", 0)",
                            "      '*** Atualizado por Tolvane ***",
                            R"(    qvPOP "modA", "Save", "")", R"('    qvPOP "modA", "Sav", "")"));
    EXPECT_EQ(r->reports[1].line, 10);

    // A good pop pushed down by a repair is seen: no missing-pop for Save.
    auto fine = check({bas("modA", {"Sub Load()", kPush, R"(    qvPOP "modA", "Lod", "")",
                                    "End Sub", "Sub Save()", R"(    qvPUSH "modA", "Save", 0)",
                                    R"(    qvPOP "modA", "Save", "")", "End Sub"})});
    EXPECT_THAT(fine->reportLines(), ElementsAre(repaired("Load", "modA")));
}

TEST(StackCheck, SameRoutineNameInTheNextComponentIsANewRoutine)
{
    // frmA's Form_Load lacks its pop, frmB's lacks its push. Were they one routine, frmB's pop
    // would be "repaired" with frmA's arguments.
    auto r = check({frm("frmA", {"Private Sub Form_Load()", R"(    qvPUSH "frmA", "Form_Load", 0)",
                                 "End Sub"}),
                    frm("frmB", {"Option Explicit", "Private Sub Form_Load()",
                                 R"(    qvPOP "frmB", "Form_Load", "")", "End Sub"})});
    EXPECT_THAT(r->reportLines(),
                ElementsAre(missingPop("Form_Load", "frmA"), missingPush("Form_Load", "frmB")));
    EXPECT_FALSE(r->vbe->VBProjects().Item(1).VBComponents().Item("frmB").modified());

    // Each with its own push and pop: clean.
    auto clean =
        check({frm("frmA", {"Private Sub Form_Load()", R"(    qvPUSH "frmA", "Form_Load", 0)",
                            R"(    qvPOP "frmA", "Form_Load", "")", "End Sub"}),
               frm("frmB", {"Private Sub Form_Load()", R"(    qvPUSH "frmB", "Form_Load", 0)",
                            R"(    qvPOP "frmB", "Form_Load", "")", "End Sub"})});
    EXPECT_THAT(clean->reportLines(), IsEmpty());
    EXPECT_EQ(clean->code("frmA").front(), "Private Sub Form_Load()"); // designer block not code
}

TEST(StackCheck, OnlySelectedComponentsInTheGivenOrder)
{
    auto r = check({bas("modA", {"Sub Load()", kPush, "End Sub"}),
                    bas("modB", {"Sub Save()", R"(    qvPOP "modB", "Save", "")", "End Sub"})},
                   {"modB"});
    EXPECT_THAT(r->run.log, ElementsAre("Checking Quorvel qvPUSH and qvPOP... (12:34:56)",
                                        "Processando modB...", missingPush("Save", "modB"),
                                        "Concluído. (12:34:56)"));
}

TEST(StackCheck, UnknownComponentEndsInTheErrorTrap)
{
    auto r = check({bas("modA", {"Sub Load()", kPush, "End Sub"})}, {"modA", "modX"});
    EXPECT_FALSE(r->ok);
    ASSERT_EQ(r->run.boxes.size(), 1u);
    EXPECT_EQ(r->run.boxes[0].text,
              "Erro processando rotina  no arquivo modX\r\nDescrição: " + vbErrorText(9));
    EXPECT_EQ(r->run.boxes[0].title, "Erro");
    EXPECT_EQ(r->run.boxes[0].icon, MsgIcon::Exclamation);
    EXPECT_EQ(r->run.busyDepth, 0);
    EXPECT_TRUE(r->run.busyEndedBeforeBox);
    EXPECT_EQ(r->run.logShown, 0);
    EXPECT_EQ(r->run.log.back(), "Processando modX...");
}

TEST(StackCheck, ComponentsCheckedAtOnceGiveTheCheckInOrder)
{
    // Where the host lets components be checked on several threads, each is checked on its
    // own and taken over in order: a pending push carried over components without routines,
    // repairs, reports and the error trap are those of a check in order.
    const auto modA = bas("modA", {"Option Explicit", "Sub Load()", kPush, "End Sub"});
    const auto modDecl = bas("modDecl", {"Option Explicit", "Public Const X = 1", ""});
    const auto modB = bas("modB", {"Dim y As Long", "Sub Load()", R"(    qvPUSH "modB", "Load", 0)",
                                   R"(    qvPOP "modB", "Lod", "")", "End Sub", "Sub Save()",
                                   R"(    qvPOP "modB", "Save", "")", "End Sub"});
    const auto modC = bas("modC", {"Sub Run()", R"(    qvPUSH "modC", "Run", 0)", "End Sub"});
    const std::vector<std::vector<std::string>> lists = {{"modA", "modDecl", "modB", "modC"},
                                                         {"modC", "modDecl", "modA"},
                                                         {"modA", "modX", "modB"},
                                                         {"modB", "modC", "modX"},
                                                         {"modDecl", "modC"}};
    for (const auto &selected : lists) {
        std::vector<std::string> outcomes;
        for (bool atOnce : {false, true}) {
            auto r = check({modA, modDecl, modB, modC}, selected, atOnce);
            std::string outcome = r->ok ? "ok|" : "failed|";
            for (const std::string &line : r->run.log)
                outcome += line + "|";
            for (const auto &box : r->run.boxes)
                outcome += box.text + "|";
            for (const StackReport &report : r->reports)
                outcome += std::to_string(static_cast<int>(report.kind)) + report.routine +
                           report.component + std::to_string(report.line) + "|";
            for (const char *name : {"modA", "modB", "modC"})
                for (const std::string &line : r->code(name))
                    outcome += line + "|";
            outcomes.push_back(outcome);
            EXPECT_EQ(r->run.busyDepth, 0);
        }
        EXPECT_EQ(outcomes[0], outcomes[1]) << selected.front();
    }
}

/// A code module that fails on InsertLines, as a read-only module would; everything else is
/// the real module's.
class FailingInsertModule : public CodeModule {
public:
    explicit FailingInsertModule(CodeModule &real) : m_real(real) {}
    long CountOfLines() const override { return m_real.CountOfLines(); }
    std::string Lines(long s, long c) const override { return m_real.Lines(s, c); }
    void ReplaceLine(long l, std::string_view t) override { m_real.ReplaceLine(l, t); }
    void InsertLines(long, std::string_view) override { throw VBError(vbErrInvalidCall); }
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
    CodeModule &m_real;
};

/// A host of one project "P" holding one component around a given code module.
class OneComponentHost : public VBE {
    struct Component : VBComponent {
        std::string name;
        class CodeModule *module;
        std::string Name() const override { return name; }
        class CodeModule &CodeModule() override { return *module; }
    };
    struct Components : VBComponents {
        Component component;
        long Count() const override { return 1; }
        VBComponent &Item(long index) override
        {
            if (index != 1)
                throw VBError(vbErrSubscript);
            return component;
        }
        VBComponent &Item(std::string_view name) override
        {
            if (name != component.name)
                throw VBError(vbErrSubscript);
            return component;
        }
    };
    struct Project : VBProject {
        Components components;
        std::string Name() const override { return "P"; }
        std::string KeyText() const override { return "P"; }
        class VBComponents &VBComponents() override { return components; }
    };
    struct Projects : VBProjects {
        Project project;
        long Count() const override { return 1; }
        VBProject &Item(long) override { return project; }
        VBProject &Item(std::string_view) override { return project; }
    };
    Projects m_projects;

public:
    OneComponentHost(std::string name, CodeModule &module)
    {
        m_projects.project.components.component.name = std::move(name);
        m_projects.project.components.component.module = &module;
    }
    class VBProjects &VBProjects() override { return m_projects; }
};

TEST(StackCheck, FailureMidRepairNamesRoutineAndFileAndKeepsEarlierEdits)
{
    auto vbe = projectFromTexts(
        {bas("modA", {"Sub Load()", kPush, R"(    qvPOP "modA", "Save", "")", "End Sub"})});
    CodeModule &real = vbe->VBProjects().Item(1).VBComponents().Item("modA").CodeModule();
    FailingInsertModule failing(real);
    OneComponentHost host("modA", failing);
    AddIn addIn;
    addIn.CurrentProjectKey = "P";
    FakeRun run;
    EXPECT_FALSE(pCheckQuorvelStack(host, addIn, {"modA"}, run));
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0].text, "Erro processando rotina Load no arquivo modA\r\nDescrição: " +
                                     vbErrorText(vbErrInvalidCall));
    EXPECT_EQ(run.boxes[0].title, "Erro");
    EXPECT_EQ(run.status, "Processando Load em modA..."); // the last progress text stays
    EXPECT_EQ(run.logShown, 0);
    EXPECT_EQ(real.Lines(3, 1), R"('    qvPOP "modA", "Save", "")");
}

} // namespace
} // namespace tolvane
