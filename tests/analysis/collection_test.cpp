// Declaration collection: which lines give which entries, in which list, and the run's
// status texts, error trap and list sizes.
#include "fixture.h"

#include "vbide/vbide.h"

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <algorithm>

using namespace tolvane;
using namespace tolvane::test;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

enum Scope { Declarations, Procedure };

struct CollectCase {
    std::string line;
    Scope scope;
    const char *list; // "" when nothing is collected
    const char *identifier;
};

/// The name of the one non-empty collection list, and the entry in it.
std::pair<std::string, std::vector<DeclEntry>> collected(const AddIn &a)
{
    std::vector<std::pair<std::string, const std::vector<DeclEntry> *>> lists = {
        {"PublicVars", &a.PublicVars},     {"ModuleVars", &a.ModuleVars},
        {"LocalVars", &a.LocalVars},       {"PublicConsts", &a.PublicConsts},
        {"ModuleConsts", &a.ModuleConsts}, {"LocalConsts", &a.LocalConsts}};
    std::pair<std::string, std::vector<DeclEntry>> result;
    for (auto &[name, list] : lists) {
        if (!list->empty()) {
            EXPECT_TRUE(result.first.empty())
                << "two lists filled: " << result.first << ", " << name;
            result = {name, *list};
        }
    }
    return result;
}

} // namespace

TEST(Collection, WhatEachLineGives)
{
    const CollectCase cases[] = {
        // Procedure level: only Dim with " As " and Const with "=".
        {"    Dim a As Long, b As Long", Procedure, "LocalVars", "A"},
        {"    Dim a, b", Procedure, "", ""},
        {"    Dim a, b As Long", Procedure, "LocalVars", "A"},  // not "A,"
        {"    Dim s$, n As Long", Procedure, "LocalVars", "S"}, // no type character
        {"    Const LIMIT = 5", Procedure, "LocalConsts", "LIMIT"},
        {"    Const FLAG% = 1", Procedure, "LocalConsts", "FLAG"},
        {"10      Dim n As Long", Procedure, "LocalVars", "N"}, // numbered statement
        {"120 Const K = 2", Procedure, "LocalConsts", "K"},
        {"    Static kept As Long", Procedure, "", ""},
        {"    ReDim arr(10)", Procedure, "", ""},
        {"\tDim tabbed As Long", Procedure, "", ""}, // first word is "\tDim"
        {"    dim lower As Long", Procedure, "LocalVars", "LOWER"},
        {"    Dim x as Long", Procedure, "", ""}, // " As " with its capital
        // Declarations section.
        {"Private m_list(1 To 10) As String", Declarations, "ModuleVars", "M_LIST"},
        {"Dim m_count As Long", Declarations, "ModuleVars", "M_COUNT"},
        {"Public g_name As String", Declarations, "PublicVars", "G_NAME"},
        {"Global g_total As Long", Declarations, "PublicVars", "G_TOTAL"},
        {"Public Const MAX_ITEMS As Integer = 10", Declarations, "PublicConsts", "MAX_ITEMS"},
        {"Public Const BIG& = 100000", Declarations, "PublicConsts", "BIG"},
        {"Private Const SEP = \",\"", Declarations, "ModuleConsts", "SEP"},
        {"Const LIMIT = 5", Declarations, "ModuleConsts", "LIMIT"},
        {"Public Event Changed(ByVal x As Long)", Declarations, "", ""},
        {"Private WithEvents m_btn As CommandButton", Declarations, "ModuleVars", "M_BTN"},
        {"Public WithEvents g_form As Form", Declarations, "PublicVars", "G_FORM"},
        {"Public Declare Function GetTickCount Lib \"kernel32\" () As Long", Declarations, "", ""},
        {"Private Declare Sub Sleep Lib \"kernel32\" (ByVal ms As Long)", Declarations, "", ""},
        {"Public Type TPoint ' As in geometry", Declarations, "", ""},
        {"    X As Long", Declarations, "", ""},
        {"Public  spaced As Long", Declarations, "", ""}, // empty second word
        {"Option Explicit", Declarations, "", ""},
    };
    for (const CollectCase &c : cases) {
        std::vector<std::string> lines;
        long expectedLine = 0;
        if (c.scope == Declarations) {
            lines = {"Option Explicit", c.line, "Sub P()", "End Sub"};
            expectedLine = 2;
        } else {
            lines = {"Sub P()", c.line, "End Sub"};
            expectedLine = 2;
        }
        auto a = analyse({bas("modA", lines)});
        SCOPED_TRACE(c.line);
        ASSERT_TRUE(a->completed);
        auto [list, entries] = collected(a->addIn);
        EXPECT_EQ(list, c.list);
        if (*c.list) {
            ASSERT_EQ(entries.size(), 1u);
            EXPECT_EQ(entries[0].Identifier, c.identifier);
            EXPECT_EQ(entries[0].LineIndex, expectedLine);
            EXPECT_EQ(entries[0].ModuleName, "modA");
            EXPECT_EQ(entries[0].RoutineName, c.scope == Procedure ? "P" : "");
        }
    }
}

TEST(Collection, EveryComponentInCollectionOrderAndWindowRules)
{
    auto a = analyse({bas("modA", {"Public g_a As Long", "Sub One()", "    Dim x As Long",
                                   "End Sub", "Sub Two()", "    Dim y As Long", "End Sub"}),
                      bas("modEmpty", {}), bas("modB", {"Private m_b As Long", "Const C_B = 1"})});
    ASSERT_TRUE(a->completed);
    EXPECT_THAT(described(a->addIn.PublicVars), ElementsAre("G_A@modA:1"));
    EXPECT_THAT(described(a->addIn.LocalVars), ElementsAre("X@One:modA:3", "Y@Two:modA:6"));
    EXPECT_THAT(described(a->addIn.ModuleVars), ElementsAre("M_B@modB:1"));
    EXPECT_THAT(described(a->addIn.ModuleConsts), ElementsAre("C_B@modB:2"));
    EXPECT_EQ(a->addIn.ProjectComponents, &a->vbe->VBProjects().Item(1).VBComponents());

    // Status texts of both phases, in order; the status line is emptied at the end.
    const auto &s = a->run.statuses;
    ASSERT_GE(s.size(), 5u);
    EXPECT_EQ(s[0], "Verificando variáveis e constantes existentes...");
    EXPECT_EQ(s[1], "Coletando variáveis e constantes - módulo modA ...");
    EXPECT_EQ(s[2], "Coletando variáveis e constantes - módulo modEmpty ...");
    EXPECT_EQ(s[3], "Coletando variáveis e constantes - módulo modB ...");
    EXPECT_EQ(s[4], "Verificando utilização das variáveis públicas - módulo modA ...");
    EXPECT_NE(std::find(s.begin(), s.end(),
                        "Verificando utilização das variáveis de módulo - módulo modB ..."),
              s.end());
    EXPECT_NE(std::find(s.begin(), s.end(),
                        "Verificando utilização das constantes de módulo - módulo modB ..."),
              s.end());
    EXPECT_NE(std::find(s.begin(), s.end(),
                        "Verificando utilização das variáveis locais - módulo modA ..."),
              s.end());
    EXPECT_EQ(s.back(), "");
    EXPECT_EQ(a->run.yields, 9); // once per line of the collection, none in the search
    EXPECT_EQ(a->run.busyDepth, 0);
    EXPECT_TRUE(a->resultShown);
    EXPECT_THAT(a->run.boxes, IsEmpty());
}

TEST(Collection, ModulesCollectedAtOnceGiveTheCollectionInOrder)
{
    // Where the host lets modules be read on several threads, the lists, the status texts and
    // the results are those of a collection in order.
    const std::vector<std::pair<std::string, std::string>> files = {
        bas("modA", {"Public g_a As Long", "Public Const G_K = 1", "Sub One()", "    Dim x As Long",
                     "10      Const L = 2", "End Sub"}),
        bas("modEmpty", {}),
        bas("modB", {"Private m_b As Long", "Dim m_c As String", "Const C_B = 1", "Sub Two()",
                     "    Dim y As Long", "    y = g_a + m_b", "End Sub"})};
    std::vector<std::string> outcomes;
    for (bool atOnce : {false, true}) {
        auto a = analyse(files, atOnce);
        std::string outcome = a->completed ? "completed|" : "failed|";
        for (const auto *list : {&a->addIn.PublicVars, &a->addIn.PublicConsts, &a->addIn.ModuleVars,
                                 &a->addIn.ModuleConsts, &a->addIn.LocalVars, &a->addIn.LocalConsts,
                                 &a->addIn.UnusedPublicVars, &a->addIn.UnusedLocalVars})
            for (const std::string &entry : described(*list))
                outcome += entry + "|";
        for (const std::string &status : a->run.statuses)
            outcome += status + "|";
        outcomes.push_back(outcome);
        EXPECT_EQ(a->run.busyDepth, 0);
    }
    EXPECT_EQ(outcomes[0], outcomes[1]);
}

TEST(Collection, NamesInStatusTextsAreUtf8)
{
    auto a = analyse({bas("modA\xE7\xE3o", {"Sub P()", "End Sub"})}); // modAção, Windows-1252
    EXPECT_EQ(a->run.statuses.at(1), "Coletando variáveis e constantes - módulo modAção ...");
}

TEST(Collection, ASecondRunStartsFromEmptyLists)
{
    auto a = analyse({bas("modA", {"Private m_x As Long", "Sub P()", "End Sub"})});
    ASSERT_EQ(a->addIn.ModuleVars.size(), 1u);
    ASSERT_TRUE(pCleanProject(*a->vbe, a->addIn, a->run));
    EXPECT_EQ(a->addIn.ModuleVars.size(), 1u);
    EXPECT_EQ(a->addIn.UnusedModuleVars.size(), 1u);
}

// Lists, component positions and first procedure lines are not held to 16-bit positions:
// large projects went past 32767 and the whole run ended in an overflow. Each case runs the
// same kinds of lines at a small and a large size and must give the same results.
/// Module modK declaring mK_v0 ... as many variables as given, of which a procedure uses
/// the second and the last, and two constants around them: mK_c0 (unused) on line 1 names
/// mK_c1, declared last, so mK_c1 is used only above its declaring line.
std::pair<std::string, std::string> moduleWithDeclarations(int k, int count)
{
    const std::string prefix = "m" + std::to_string(k) + "_v";
    const std::string constant = "m" + std::to_string(k) + "_c";
    std::vector<std::string> lines = {"Private Const " + constant + "0 = " + constant + "1 + 1"};
    for (int i = 0; i < count; ++i)
        lines.push_back("Private " + prefix + std::to_string(i) + " As Long");
    lines.push_back("Private Const " + constant + "1 = 1");
    lines.push_back("Sub P()");
    lines.push_back("    " + prefix + "1 = " + prefix + std::to_string(count - 1));
    lines.push_back("End Sub");
    return bas("mod" + std::to_string(k), lines);
}

TEST(Collection, ListsPast32767EntriesGiveTheSameResultsAsSmallOnes)
{
    struct Size {
        int modules, perModule;
    };
    // One module declaring them all reads its top lines once, not once per name.
    for (Size size : {Size{2, 4}, Size{33, 1000}, Size{1, 33000}}) {
        SCOPED_TRACE(size.modules);
        std::vector<std::pair<std::string, std::string>> files;
        for (int k = 1; k <= size.modules; ++k)
            files.push_back(moduleWithDeclarations(k, size.perModule));
        auto a = analyse(files);
        ASSERT_TRUE(a->completed);
        EXPECT_TRUE(a->resultShown);
        EXPECT_THAT(a->run.boxes, IsEmpty());
        ASSERT_EQ(a->addIn.ModuleVars.size(),
                  static_cast<std::size_t>(size.modules * size.perModule));
        const auto &unused = a->addIn.UnusedModuleVars;
        ASSERT_EQ(unused.size(), static_cast<std::size_t>(size.modules * (size.perModule - 2)));
        const std::string last = std::to_string(size.modules);
        const std::string beforeLast = std::to_string(size.perModule - 2);
        EXPECT_EQ(described({unused[0], unused[1], unused.back()}),
                  (std::vector<std::string>{"M1_V0@mod1:2", "M1_V2@mod1:4",
                                            "M" + last + "_V" + beforeLast + "@mod" + last + ":" +
                                                std::to_string(size.perModule)}));
        ASSERT_EQ(a->addIn.UnusedModuleConsts.size(), static_cast<std::size_t>(size.modules));
        EXPECT_EQ(described({a->addIn.UnusedModuleConsts.back()}),
                  std::vector<std::string>{"M" + last + "_C0@mod" + last + ":1"});
    }
}

TEST(Collection, AFirstProcedurePastLine32767GivesTheSameResultsAsAnEarlyOne)
{
    for (int filler : {2, 32767}) {
        SCOPED_TRACE(filler);
        std::vector<std::string> lines = {"Private m_used As Long", "Private m_unused As Long"};
        lines.insert(lines.end(), filler,
                     "Option Explicit"); // statements: comments would belong to P
        lines.push_back("Sub P()");
        lines.push_back("    Dim loose As Long");
        lines.push_back("    m_used = 1");
        lines.push_back("End Sub");
        auto a = analyse({bas("modA", lines)});
        ASSERT_TRUE(a->completed);
        EXPECT_THAT(identifiers(a->addIn.UnusedModuleVars), ElementsAre("M_UNUSED"));
        const std::string dimLine = std::to_string(filler + 4);
        EXPECT_THAT(described(a->addIn.UnusedLocalVars), ElementsAre("LOOSE@P:modA:" + dimLine));
    }
}

TEST(Collection, AMissingProjectEndsInTheErrorTrap)
{
    auto a = std::make_unique<Analysed>();
    a->vbe = projectFromTexts({bas("modA", {})});
    a->addIn.CurrentProjectKey = "no such project";
    a->addIn.PublicVars.push_back({"OLD", 1, "modX", ""});
    EXPECT_FALSE(pCleanProject(*a->vbe, a->addIn, a->run));
    EXPECT_THAT(a->addIn.PublicVars, IsEmpty()); // emptied when the analysis starts
    ASSERT_EQ(a->run.boxes.size(), 1u);
    EXPECT_EQ(a->run.boxes[0].text, "Subscrito fora do intervalo");
}
