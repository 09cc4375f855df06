// The result window's logic: tabs, selectors, and the "Deletar" / "Comentar" actions.
#include "fixture.h"

#include "analysis/declline.h"
#include "analysis/resultmodel.h"
#include "vbide/vbide.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>

using namespace tolvane;
using namespace tolvane::test;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

/// Two modules with unused names at every scope, and a few used ones.
std::unique_ptr<Analysed> sample()
{
    // Each trailing number is the 1-based line that analyse gives as the entry's LineIndex, and
    // the tab note says which result tab lists the name (0 public, 1 module, 2 local). modAB
    // starts with "modA", so the selectors must match component names exactly, not by prefix.
    // m_keep and g_used are read in Init, so they stay out of every tab.
    return analyse({
        bas("modA",
            {
                "Public g_unusedA As Long",             //  1 tab 0 var
                "Public Const G_CONST_A = 1",           //  2 tab 0 const
                "Private m_a1 As Long",                 //  3 tab 1 var
                "Private m_a2 As Long, m_keep As Long", //  4 tab 1 var (m_keep is used)
                "Private Const M_CA = 1",               //  5 tab 1 const
                "Public g_used As Long",                //  6
                "Sub Init()",                           //  7
                "    Dim lx As Long",                   //  8 tab 2 var
                "    Const LC = 1",                     //  9 tab 2 const
                "    g_used = m_keep",                  // 10
                "End Sub",                              // 11
                "Sub Other()",                          // 12
                "    Dim ly As Long",                   // 13 tab 2 var
                "End Sub",                              // 14
            }),
        bas("modAB",
            {
                "Private m_b As Long", //  1 tab 1 var
                "Sub Init()",          //  2
                "    Dim lz As Long",  //  3 tab 2 var
                "End Sub",             //  4
            }),
    });
}

// Snapshot of a module's code part, read one line at a time from 1 to CountOfLines(). A module
// with no code lines gives an empty vector, so comparing two snapshots also compares the line
// counts.
std::vector<std::string> lines(CodeModule &m)
{
    std::vector<std::string> result;
    for (long i = 1; i <= m.CountOfLines(); ++i)
        result.push_back(m.Lines(i, 1));
    return result;
}

// Keeps the report's order, so ElementsAre checks which entry was skipped for which reason and in
// what sequence.
std::vector<SkipReason> reasons(const ActionReport &r)
{
    std::vector<SkipReason> result;
    for (const SkippedLine &s : r.skipped)
        result.push_back(s.reason);
    return result;
}

} // namespace

// Building the model fills each tab's variable and constant lists and its selector right away,
// with no selection made (-1).
TEST(ResultModel, LoadFillsTheTabsAndSelectors)
{
    auto a = sample();
    ASSERT_TRUE(a->completed);
    ResultModel model(a->addIn);
    // Tab 0 gets no selector entries below, so its lists can never be narrowed.
    EXPECT_THAT(model.vars(0), ElementsAre("G_UNUSEDA"));
    EXPECT_THAT(model.consts(0), ElementsAre("G_CONST_A"));
    EXPECT_THAT(model.vars(1), ElementsAre("M_A1", "M_A2", "M_B"));
    EXPECT_THAT(model.consts(1), ElementsAre("M_CA"));
    EXPECT_THAT(model.vars(2), ElementsAre("LX", "LY", "LZ"));
    EXPECT_THAT(model.consts(2), ElementsAre("LC"));
    EXPECT_THAT(model.selectorEntries(0), IsEmpty());
    // modA is offered although modAB would match it as a prefix; one entry per component.
    EXPECT_THAT(model.selectorEntries(1), ElementsAre("modA", "modAB"));
    // Local selectors read "routine:module", so the two Init procedures give two separate entries.
    EXPECT_THAT(model.selectorEntries(2), ElementsAre("Init:modA", "Other:modA", "Init:modAB"));
    for (int tab = 0; tab < 3; ++tab)
        EXPECT_EQ(model.selectedIndex(tab), -1);
}

// The only declaration is used, so every unused list is empty. Each tab then has no names and no
// selector entries, not even an entry with nothing under it.
TEST(ResultModel, NothingUnusedGivesEmptyTabs)
{
    auto a = analyse({bas("modA", {"Private m_x As Long", "Sub P()", "    m_x = 1", "End Sub"})});
    ResultModel model(a->addIn);
    for (int tab = 0; tab < 3; ++tab) {
        EXPECT_THAT(model.vars(tab), IsEmpty());
        EXPECT_THAT(model.consts(tab), IsEmpty());
        EXPECT_THAT(model.selectorEntries(tab), IsEmpty());
    }
}

// Offering a text adds it unless an entry equal to it, ignoring letter case, is there.
TEST(ResultModel, SelectorsOfferExactMatchesIgnoringCase)
{
    // No project is attached here; loading and selecting read only the unused lists. "MODA" and
    // the second "modA" equal "modA" ignoring case, and "INIT" equals "Init", so each adds no
    // entry.
    AddIn addIn;
    addIn.UnusedModuleVars = {
        {"X", 1, "modAB", ""}, {"Y", 1, "modA", ""}, {"Z", 2, "MODA", ""}, {"W", 3, "modA", ""}};
    addIn.UnusedLocalConsts = {{"K", 2, "modA", "Init"}, {"L", 3, "modA", "INIT"}};
    ResultModel model(addIn);
    EXPECT_THAT(model.selectorEntries(1), ElementsAre("modAB", "modA"));
    EXPECT_THAT(model.selectorEntries(2), ElementsAre("Init:modA"));
    // Lookup ignores letter case but must match the whole entry: "mod" starts both "modA" and
    // "modAB" and still finds neither.
    EXPECT_EQ(model.findSelectorEntry(1, "MODAB"), 0);
    EXPECT_EQ(model.findSelectorEntry(1, "modA"), 1);
    EXPECT_EQ(model.findSelectorEntry(1, "mod"), -1);
    EXPECT_EQ(model.findSelectorEntry(2, "init:moda"), 0);

    // An entry stands for the texts it hid: choosing it reaches their entries too.
    ASSERT_TRUE(model.select(1, 1));
    // Entry 1 ("modA") also stands for "MODA", so Z, declared under "MODA", is listed with Y and
    // W.
    EXPECT_THAT(model.vars(1), ElementsAre("Y", "Z", "W"));
    ASSERT_TRUE(model.select(2, 0));
    EXPECT_THAT(described(model.targetEntries(2)), ElementsAre("K@Init:modA:2", "L@INIT:modA:3"));
}

// Selecting narrows both the names shown and the entries an action would touch. targetEntries
// lists the variables first, then the constants.
TEST(ResultModel, SelectNarrowsTheTabAndItsTargets)
{
    auto a = sample();
    ResultModel model(a->addIn);
    ASSERT_TRUE(model.select(1, 0)); // modA
    EXPECT_THAT(model.vars(1), ElementsAre("M_A1", "M_A2"));
    EXPECT_THAT(model.consts(1), ElementsAre("M_CA"));
    EXPECT_THAT(described(model.targetEntries(1)),
                ElementsAre("M_A1@modA:3", "M_A2@modA:4", "M_CA@modA:5"));
    ASSERT_TRUE(model.select(1, 1)); // modAB
    EXPECT_THAT(model.vars(1), ElementsAre("M_B"));
    EXPECT_THAT(model.consts(1), IsEmpty());

    ASSERT_TRUE(model.select(2, 2)); // Init:modAB
    EXPECT_THAT(model.vars(2), ElementsAre("LZ"));
    ASSERT_TRUE(model.select(2, 0)); // Init:modA
    EXPECT_THAT(model.vars(2), ElementsAre("LX"));
    EXPECT_THAT(model.consts(2), ElementsAre("LC"));
    EXPECT_THAT(described(model.targetEntries(2)), ElementsAre("LX@Init:modA:8", "LC@Init:modA:9"));
    EXPECT_EQ(model.selectedIndex(2), 0);

    // Other tabs are not narrowed; out-of-range and selector-less selections do nothing.
    EXPECT_EQ(model.targetEntries(0).size(), 2u);
    // Tab 0 has no selector, and tab 2 has only entries 0 to 2. Both calls return false and keep
    // the earlier selection.
    EXPECT_FALSE(model.select(0, 0));
    EXPECT_FALSE(model.select(2, 3));
    EXPECT_EQ(model.selectedIndex(2), 0);

    // After the reset, tab 2 targets LX, LY and LZ plus the constant LC, which makes 4.
    model.load(); // reopening the window shows everything again
    EXPECT_EQ(model.selectedIndex(2), -1);
    EXPECT_EQ(model.vars(2).size(), 3u);
    EXPECT_EQ(model.targetEntries(2).size(), 4u);
}

// An action replaces lines only: every module keeps its line count, and every line that is
// not a target keeps its text, so every other declaration stays.
TEST(ResultModel, ActionsChangeOnlyTheirTargetsAndNeverTheLineCount)
{
    // changed lists each (module, 1-based line) the action must edit. Its size must equal
    // report.changedLines, so a line edited twice or left out shows up in the count.
    struct Case {
        int tab;
        int select; // -1: none
        bool comment;
        std::vector<std::pair<std::string, long>> changed; // module, line
    } cases[] = {
        {0, -1, false, {{"modA", 1}, {"modA", 2}}},
        {0, -1, true, {{"modA", 1}, {"modA", 2}}},
        {1, -1, false, {{"modA", 3}, {"modA", 4}, {"modAB", 1}, {"modA", 5}}},
        {1, 0, false, {{"modA", 3}, {"modA", 4}, {"modA", 5}}},
        {1, 1, true, {{"modAB", 1}}},
        {2, -1, true, {{"modA", 8}, {"modA", 13}, {"modAB", 3}, {"modA", 9}}},
        {2, 1, false, {{"modA", 13}}},
    };
    // Each case starts from a fresh sample, so no edit from an earlier case is seen by a later
    // one.
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "tab " << c.tab << " select " << c.select
                                        << (c.comment ? " Comentar" : " Deletar"));
        auto a = sample();
        std::map<std::string, std::vector<std::string>> before = {
            {"modA", lines(a->module("modA"))}, {"modAB", lines(a->module("modAB"))}};
        ResultModel model(a->addIn);
        if (c.select >= 0) {
            ASSERT_TRUE(model.select(c.tab, c.select));
        }
        std::vector<std::string> varsBefore = model.vars(c.tab);
        TracingRun run;
        // "Deletar" turns a line that declares only the target into a single space, "Comentar"
        // puts an apostrophe in front of it. Neither removes a line, so the LineIndex of every
        // entry acted on later still points to its declaration.
        ActionReport report = c.comment ? model.commentDeclarations(c.tab, run)
                                        : model.deleteDeclarations(c.tab, run);
        EXPECT_TRUE(report.completed);
        EXPECT_EQ(run.busyDepth, 0);
        EXPECT_THAT(report.skipped, IsEmpty());
        EXPECT_EQ(report.changedLines, static_cast<int>(c.changed.size()));
        for (auto &[name, old] : before) {
            std::vector<std::string> now = lines(a->module(name));
            ASSERT_EQ(now.size(), old.size()) << name;
            for (std::size_t i = 0; i < old.size(); ++i) {
                bool target =
                    std::find(c.changed.begin(), c.changed.end(),
                              std::pair<std::string, long>(name, long(i + 1))) != c.changed.end();
                if (!target) {
                    EXPECT_EQ(now[i], old[i]) << name << ":" << i + 1;
                } else if (c.comment) {
                    EXPECT_EQ(now[i], "'" + old[i]) << name << ":" << i + 1;
                } else if (name == "modA" && i + 1 == 4) {
                    EXPECT_EQ(now[i], "Private m_keep As Long"); // the used name stays
                } else {
                    EXPECT_EQ(now[i], " ") << name << ":" << i + 1;
                }
            }
        }
        EXPECT_EQ(model.vars(c.tab), varsBefore); // the lists are not updated after an action
    }
}

// A line acted on once no longer declares its name: a second action leaves it alone.
TEST(ResultModel, ASecondActionSkipsLinesThatNoLongerDeclare)
{
    auto a = sample();
    ResultModel model(a->addIn);
    TracingRun run;
    ASSERT_EQ(model.commentDeclarations(0, run).changedLines, 2);
    ActionReport again = model.commentDeclarations(0, run);
    EXPECT_EQ(again.changedLines, 0);
    EXPECT_THAT(reasons(again), ElementsAre(SkipReason::NotDeclared, SkipReason::NotDeclared));
    EXPECT_EQ(a->line("modA", 1), "'Public g_unusedA As Long");

    ASSERT_EQ(model.deleteDeclarations(2, run).changedLines, 4);
    ActionReport comment = model.commentDeclarations(2, run);
    EXPECT_EQ(comment.changedLines, 0);
    EXPECT_EQ(a->line("modA", 8), " ");
    EXPECT_EQ(comment.skipped.at(0).text(),
              "modA, linha 8 (LX): a linha não declara mais LX; nada foi alterado.");
}

// The lines an action edits, and those it leaves alone and reports.
TEST(ResultModel, WhatAnActionDoesToOneLine)
{
    struct Case {
        std::string line;
        const char *identifier;
        bool isConst;
        bool comment;
        std::string expected; // the line afterwards
        // Cases that follow: commas inside parentheses or quotes do not split names, and the
        // separator next to a removed name goes with it. A colon only ends a statement outside
        // comments. Commenting a line that declares several names is skipped, since the apostrophe
        // would hide the others too. An entry's kind must match the keyword: a Const line does not
        // declare a variable entry, and a Dim line does not declare a constant entry.
        std::optional<SkipReason> skipped;
    } cases[] = {
        {"    Dim a As Long", "A", false, false, " ", {}},
        {"    Dim a As Long", "A", false, true, "'    Dim a As Long", {}},
        {"    Dim a As Long ' counter", "A", false, false, " ", {}},
        {"10      Dim a As Long", "A", false, false, " ", {}},
        {"10      Dim a As Long", "A", false, true, "'10      Dim a As Long", {}},
        {"    Dim a As Long, b As Long", "A", false, false, "    Dim b As Long", {}},
        {"    Dim a As Long, b As Long", "B", false, false, "    Dim a As Long", {}},
        {"    Dim a As Long,b As Long, c", "B", false, false, "    Dim a As Long,c", {}},
        {"    Dim a As Long , b As Long ' x", "B", false, false, "    Dim a As Long ' x", {}},
        {"    Dim a(1 To 2, 3 To 4) As Long, b", "A", false, false, "    Dim b", {}},
        {"    Dim s$, t$", "S", false, false, "    Dim t$", {}},
        {"Private Const A = 1, B = \"x, y\"", "A", true, false, "Private Const B = \"x, y\"", {}},
        {"Private Const A = \"x, y\", B = 2", "B", true, false, "Private Const A = \"x, y\"", {}},
        {"Private WithEvents m_a As Form", "M_A", false, false, " ", {}},
        {"Const START = #1/1/2000 10:00:00#", "START", true, false, " ", {}},
        {"Dim d#, e#: e = 1", "D", false, false, "Dim d#, e#: e = 1", SkipReason::MoreStatements},
        {"Dim d#, e#", "D", false, false, "Dim e#", {}},
        {"    dim A as long", "A", false, false, " ", {}},
        // Left alone and reported.
        {"    Dim a As Long, b As Long", "A", false, true, "    Dim a As Long, b As Long",
         SkipReason::SeveralNames},
        {"    Dim a As Long: a = 1", "A", false, false, "    Dim a As Long: a = 1",
         SkipReason::MoreStatements},
        {"    Const S = \"a:b\": x = 1", "S", true, true, "    Const S = \"a:b\": x = 1",
         SkipReason::MoreStatements},
        {"    Dim a As Long, _", "A", false, false, "    Dim a As Long, _", SkipReason::Continued},
        {"    Dim ab As Long", "A", false, false, "    Dim ab As Long", SkipReason::NotDeclared},
        {"    Dim b As Long", "A", false, false, "    Dim b As Long", SkipReason::NotDeclared},
        {"    x = a", "A", false, false, "    x = a", SkipReason::NotDeclared},
        {"    ' Dim a As Long", "A", false, false, "    ' Dim a As Long", SkipReason::NotDeclared},
        {" ", "A", false, true, " ", SkipReason::NotDeclared},
        {"Const A = 1", "A", false, false, "Const A = 1", SkipReason::NotDeclared},
        {"Dim A As Long", "A", true, false, "Dim A As Long", SkipReason::NotDeclared},
        {"    Dim a As Long ' x: y", "A", false, false, " ", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line + (c.comment ? " (Comentar)" : " (Deletar)"));
        auto vbe = projectFromTexts({bas("modA", {"Sub P()", c.line, "End Sub"})});
        AddIn addIn;
        addIn.ProjectComponents = &vbe->VBProjects().Item(1).VBComponents();
        // The fields in order: identifier, 1-based line, module, routine.
        DeclEntry entry{c.identifier, 2, "modA", "P"};
        (c.isConst ? addIn.UnusedLocalConsts : addIn.UnusedLocalVars).push_back(entry);
        ResultModel model(addIn);
        TracingRun run;
        // Tab 2 is the local tab, which is where both local lists appear.
        ActionReport report =
            c.comment ? model.commentDeclarations(2, run) : model.deleteDeclarations(2, run);
        CodeModule &m = addIn.ProjectComponents->Item("modA").CodeModule();
        // The line count stays 3 in every case, because an action never removes a line.
        EXPECT_EQ(m.CountOfLines(), 3);
        EXPECT_EQ(m.Lines(2, 1), c.expected);
        EXPECT_EQ(m.Lines(1, 1), "Sub P()");
        EXPECT_EQ(m.Lines(3, 1), "End Sub");
        if (c.skipped) {
            EXPECT_THAT(reasons(report), ElementsAre(*c.skipped));
            EXPECT_EQ(report.changedLines, 0);
        } else {
            EXPECT_THAT(report.skipped, IsEmpty());
            EXPECT_EQ(report.changedLines, 1);
        }
    }
}

TEST(ResultModel, ALineAfterAContinuedLineIsLeftAlone)
{
    auto vbe = projectFromTexts(
        {bas("modA", {"Private Const A = 1, _", "    B = 2", "' note _", "Private m_c As Long"})});
    AddIn addIn;
    addIn.ProjectComponents = &vbe->VBProjects().Item(1).VBComponents();
    addIn.UnusedModuleVars = {{"M_C", 4, "modA", ""}};
    addIn.UnusedModuleConsts = {{"A", 1, "modA", ""}};
    ResultModel model(addIn);
    TracingRun run;
    ActionReport report = model.deleteDeclarations(1, run);
    EXPECT_THAT(reasons(report), ElementsAre(SkipReason::Continued, SkipReason::Continued));
    EXPECT_EQ(report.skipped[1].text(),
              "modA, linha 1 (A): a declaração continua em outra linha; nada foi alterado.");
}

TEST(ResultModel, ALineBeyondTheModuleIsReported)
{
    auto vbe = projectFromTexts({bas("modA", {"Private m_a As Long"})});
    AddIn addIn;
    addIn.ProjectComponents = &vbe->VBProjects().Item(1).VBComponents();
    addIn.UnusedModuleVars = {{"M_A", 5, "modA", ""}, {"M_A", 1, "modA", ""}};
    ResultModel model(addIn);
    TracingRun run;
    ActionReport report = model.deleteDeclarations(1, run);
    EXPECT_THAT(reasons(report), ElementsAre(SkipReason::LineMissing));
    EXPECT_EQ(report.changedLines, 1); // the next entry is still acted on
}

// The error trap: a component that is not there ends the action with {error} in an
// exclamation box titled "Erro", and the lines it had changed are put back.
TEST(ResultModel, AMissingComponentEndsTheActionInItsErrorTrap)
{
    // M_A is commented first. Then Item("modGone") raises VBError 9, which the action's error trap
    // catches.
    auto vbe = projectFromTexts({bas("modA", {"Private m_a As Long"})});
    AddIn addIn;
    addIn.ProjectComponents = &vbe->VBProjects().Item(1).VBComponents();
    addIn.UnusedModuleVars = {{"M_A", 1, "modA", ""}, {"M_B", 1, "modGone", ""}};
    ResultModel model(addIn);
    TracingRun run;
    ActionReport report = model.commentDeclarations(1, run);
    EXPECT_FALSE(report.completed);
    // The line commented before the failure is put back: the action is all or nothing.
    EXPECT_EQ(report.changedLines, 0);
    EXPECT_EQ(addIn.ProjectComponents->Item("modA").CodeModule().Lines(1, 1),
              "Private m_a As Long");
    // The undo also leaves no component marked as changed.
    EXPECT_TRUE(vbe->changedComponents().empty());
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0].text, "Subscrito fora do intervalo\r\n\r\n"
                                 "As alterações desta execução foram desfeitas.");
    EXPECT_EQ(run.boxes[0].title, "Erro");
    EXPECT_EQ(run.boxes[0].icon, MsgIcon::Exclamation);
    EXPECT_EQ(run.busyDepth, 0);
}

// commentStart gives the index of the apostrophe that opens a comment, or npos when there is none.
// An apostrophe inside a double-quoted literal does not count, and a doubled quote inside a
// literal does not end it. For example, in "s = \"it's\" ' c" the literal spans indexes 4 to 9, so
// the comment starts at 11.
TEST(DeclarationLine, CommentStartOutsideLiterals)
{
    const std::pair<std::string, std::size_t> cases[] = {
        {"x = 1 ' c", 6},
        {"s = \"it's\" & x", std::string::npos},
        {"s = \"it's\" ' c", 11},
        {"s = \"say \"\"it's\"\"\" ' c", 19},
        {"' all", 0},
        {"", std::string::npos},
    };
    for (const auto &[text, at] : cases)
        EXPECT_EQ(commentStart(text), at) << text;
}
