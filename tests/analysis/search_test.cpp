// Usage search: what counts as a use of a public, module-level and procedure-level name.
#include "fixture.h"

#include "analysis/resultmodel.h"
#include "analysis/unusedlists.h"
#include "vbide/vberror.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace tolvane;
using namespace tolvane::test;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Public names are looked for in every component, whole word, any letter case; uses in
// declarations sections count (array bounds, other constants, fixed-length strings), the
// declaring line itself does not.
TEST(UsageSearch, PublicNames)
{
    auto a = analyse({
        bas("modGlobals",
            {
                "Public g_usedElsewhere As Long", // used in modB's procedure
                "Public g_unused As Long",
                "Public Const MAX_ROWS = 10", // array bound in modB's declarations
                "Public Const NAME_LEN = 20", // fixed-length string here, after it
                "Public m_name As String * NAME_LEN",
                "Public Const BASE = 1", // in another constant declared before it
                "Public Const UNUSED_CONST = 2",
                "Public Const ONLY_IN_COMMENT = 3", // whole word in a comment still counts
                "Public g_prefix As Long",          // only as part of a longer word
                "Public g_first, g_second As Long", // stored as G_FIRST, not "G_FIRST,"
            }),
        bas("modB",
            {
                "Private m_rows(1 To MAX_ROWS) As Long",
                "Sub Work()",
                "    G_USEDELSEWHERE = m_rows(1) + m_name",
                "    ' see only_in_comment",
                "    g_prefixed = 1",
                "    g_first = 2",
                "End Sub",
            }),
        bas("modC", {"Public Const TOP = BASE + 1", "Sub UseTop()", "    x = TOP", "End Sub"}),
    });
    ASSERT_TRUE(a->completed);
    EXPECT_THAT(identifiers(a->addIn.UnusedPublicVars), ElementsAre("G_UNUSED", "G_PREFIX"));
    EXPECT_THAT(identifiers(a->addIn.UnusedPublicConsts), ElementsAre("UNUSED_CONST"));
}

TEST(UsageSearch, AUseBeforeTheDeclaringLineInItsOwnSectionCounts)
{
    auto a = analyse(
        {bas("modA", {"Private m_a(1 To LATER) As Long", "Private Const LATER = 3",
                      "Private Const LATER2 = 4", "Sub P()", "    m_a(1) = 0", "End Sub"})});
    EXPECT_THAT(identifiers(a->addIn.UnusedModuleConsts), ElementsAre("LATER2"));
    EXPECT_THAT(a->addIn.UnusedModuleVars, IsEmpty());
}

// A component with no procedure: its whole text is a declarations section.
TEST(UsageSearch, ComponentsWithoutProcedures)
{
    auto a = analyse({
        bas("modConsts", {"Public Const A_ONE = 1", "Public Const A_TWO = A_ONE * 2",
                          "Public Const A_UNUSED = 3", "Private Const P_ONE = 1",
                          "Private Const P_TWO = P_ONE"}),
        bas("modB", {"Sub P()", "    x = A_TWO", "End Sub"}),
    });
    EXPECT_THAT(identifiers(a->addIn.UnusedPublicConsts), ElementsAre("A_UNUSED"));
    EXPECT_THAT(identifiers(a->addIn.UnusedModuleConsts), ElementsAre("P_TWO"));
}

// A module-level name is looked for in its own component only.
TEST(UsageSearch, ModuleNamesInTheirOwnComponent)
{
    auto a = analyse({
        bas("modA", {"Private m_x As Long", "Sub P()", "End Sub"}),
        bas("modB", {"Private m_x As Long", "Sub P()", "    m_x = 1", "End Sub"}),
    });
    EXPECT_THAT(described(a->addIn.UnusedModuleVars), ElementsAre("M_X@modA:1"));
}

// Procedure-level names: a substring search of the upper-cased lines of the procedure,
// from its header to its last line, where text after a "'" outside literals is a comment.
TEST(UsageSearch, ProcedureNames)
{
    struct Case {
        std::vector<std::string> body; // after "    Dim x As Long"
        bool used;
    } cases[] = {
        {{"    y = x + 1"}, true},
        {{"    Y = X"}, true}, // any letter case
        {{"    x = 1 ' set X"}, true},
        {{"    ' X is not needed"}, false},
        {{"    y = 1 ' x"}, false},
        {{"    s = \"it's\" & x"}, true}, // the apostrophe is in a literal
        {{"    s = \"it's\" ' & x"}, false},
        {{"    s = \"x\""}, true}, // inside a literal still counts
        {{"    Call Fox"}, true},  // part of a longer word counts
        {{"    y = 1"}, false},
        {{"10      y = x"}, true},
    };
    for (const Case &c : cases) {
        std::vector<std::string> lines = {"Sub P()", "    Dim x As Long"};
        lines.insert(lines.end(), c.body.begin(), c.body.end());
        lines.push_back("End Sub");
        lines.push_back("Sub Q()"); // the next procedure is not searched
        lines.push_back("    Debug.Print x");
        lines.push_back("End Sub");
        auto a = analyse({bas("modA", lines)});
        SCOPED_TRACE(c.body[0]);
        ASSERT_TRUE(a->completed);
        EXPECT_EQ(a->addIn.UnusedLocalVars.empty(), c.used);
    }
}

TEST(UsageSearch, ALocalIUsedByAnyLetterI)
{
    auto a =
        analyse({bas("modA", {"Sub P()", "    Dim i As Integer", "    Print \"Hi\"", "End Sub"})});
    EXPECT_THAT(a->addIn.UnusedLocalVars, IsEmpty());
}

TEST(UsageSearch, LocalConstantsAndTheSelectors)
{
    auto a =
        analyse({bas("modUtil", {"Sub Init()", "    Const UNUSED_K = 1", "    Const USED_K = 2",
                                 "    Dim n As Long", "    n = USED_K", "End Sub"})});
    EXPECT_THAT(described(a->addIn.UnusedLocalConsts), ElementsAre("UNUSED_K@Init:modUtil:2"));
    EXPECT_THAT(a->addIn.UnusedLocalVars, IsEmpty());
    EXPECT_THAT(ResultModel(a->addIn).selectorEntries(2), ElementsAre("Init:modUtil"));
}

// Property procedures of one property share a name; a local of any of them is searched from
// that procedure's own header (a Get followed by a Let: the Let's local is searched in the Let).
TEST(UsageSearch, LocalsInPropertyProcedures)
{
    auto a = analyse({bas("modA", {
                                      "Private m_v As Long",
                                      "Public Property Get Value() As Long",
                                      "    Dim unusedGet As Long",
                                      "    Dim usedGet As Long",
                                      "    Value = m_v + usedGet",
                                      "End Property",
                                      "Public Property Let Value(ByVal v As Long)",
                                      "    Dim unusedLet As Long",
                                      "    Dim usedLet As Long",
                                      "    m_v = v + usedLet",
                                      "End Property",
                                      "Sub P()",
                                      "End Sub",
                                  })});
    ASSERT_TRUE(a->completed) << (a->run.boxes.empty() ? "" : a->run.boxes[0].text);
    EXPECT_THAT(described(a->addIn.UnusedLocalVars),
                ElementsAre("UNUSEDGET@Value:modA:3", "UNUSEDLET@Value:modA:8"));
}

// A one-line procedure ends on its line: a local of the procedure after it is that
// procedure's, and is searched in its body only.
TEST(UsageSearch, LocalsAfterOneLineProcedures)
{
    auto a = analyse(
        {bas("modA",
             {
                 "Private mLast As String",
                 "Public Property Get LastCommand() As String: LastCommand = mLast: End Property",
                 "Public Property Let LastCommand(v As String): mLast = v: End Property",
                 "Sub Run()",
                 "    Dim unused As Long",
                 "    Dim count As Long",
                 "    count = 1",
                 "End Sub",
                 "Function Other() As Long: Other = 2: End Function",
                 "Sub Tail()",
                 "    Dim other2 As Long",
                 "End Sub",
             })});
    ASSERT_TRUE(a->completed) << (a->run.boxes.empty() ? "" : a->run.boxes[0].text);
    EXPECT_THAT(described(a->addIn.UnusedLocalVars),
                ElementsAre("UNUSED@Run:modA:5", "OTHER2@Tail:modA:11"));
    EXPECT_THAT(a->addIn.UnusedModuleVars, ::testing::IsEmpty());
}

// The result lists keep the order of the collection lists and copy the entries whole.
TEST(UsageSearch, ResultListsKeepCollectionOrder)
{
    auto a =
        analyse({bas("modA", {"Private z_last As Long", "Private a_first As Long",
                              "Private m_used As Long", "Sub P()", "    m_used = 1", "End Sub"})});
    EXPECT_THAT(described(a->addIn.UnusedModuleVars),
                ElementsAre("Z_LAST@modA:1", "A_FIRST@modA:2"));
}

// VBA 7 code: one name declared in each branch of "#If VBA7" or "#If Win64" (only one branch is
// compiled) is not reported when the code uses it; "Declare PtrSafe" lines, "Implements",
// members of enumerations and user types in a class, and "Dim x^" (no " As ") are no entries;
// LongPtr and LongLong variables are, and locals of a Friend procedure are searched there.
TEST(UsageSearch, VbaSevenDeclarations)
{
    auto a = analyse({
        bas("modApi",
            {
                "#If VBA7 Then",
                "    Private Declare PtrSafe Function GetTickCount Lib \"kernel32\" () As Long",
                "    Private m_handle As LongPtr",
                "#Else",
                "    Private Declare Function GetTickCount Lib \"kernel32\" () As Long",
                "    Private m_handle As Long",
                "#End If",
                "#If Win64 Then",
                "    Public Const PTR_SIZE As Integer = 8",
                "#Else",
                "    Public Const PTR_SIZE As Integer = 4",
                "#End If",
                "Public g_total As LongLong",
                "Private m_spare As LongPtr",
                "Sub Work()",
                "    Dim big^",
                "    Dim ticks As LongLong",
                "    m_handle = PTR_SIZE + GetTickCount()",
                "End Sub",
            }),
        {"clsItem.cls",
         "VERSION 1.0 CLASS\r\nBEGIN\r\n  MultiUse = -1  'True\r\nEND\r\n"
         "Attribute VB_Name = \"clsItem\"\r\n"
         "Option Explicit\r\n"
         "Implements IItem\r\n"
         "Public Enum Estado\r\n    esNovo = 0\r\n    esPago = 1\r\nEnd Enum\r\n"
         "Private Type Dados\r\n    Valor As Currency\r\n    Peso As LongLong\r\nEnd Type\r\n"
         "Private m_dados As Dados\r\n"
         "Friend Function Valor() As Currency\r\n"
         "    Dim sobra As LongPtr\r\n"
         "    Valor = m_dados.Valor\r\n"
         "End Function\r\n"},
    });
    ASSERT_TRUE(a->completed);
    EXPECT_THAT(identifiers(a->addIn.UnusedPublicVars), ElementsAre("G_TOTAL"));
    EXPECT_THAT(a->addIn.UnusedPublicConsts, IsEmpty());
    EXPECT_THAT(described(a->addIn.UnusedModuleVars), ElementsAre("M_SPARE@modApi:14"));
    EXPECT_THAT(described(a->addIn.UnusedLocalVars),
                ElementsAre("TICKS@Work:modApi:17", "SOBRA@Valor:clsItem:13"));
    EXPECT_THAT(identifiers(a->addIn.ModuleVars),
                ElementsAre("M_HANDLE", "M_HANDLE", "M_SPARE", "M_DADOS"));
}

namespace {

/// The file host seen as a host that keeps no index of words, as the IDE's objects: the
/// analysis then asks Find for every name in every component.
class FindOnlyComponents final : public VBComponents {
public:
    explicit FindOnlyComponents(VBComponents &inner) : m_inner(inner) {}
    long Count() const override { return m_inner.Count(); }
    VBComponent &Item(long index) override { return m_inner.Item(index); }
    VBComponent &Item(std::string_view name) override { return m_inner.Item(name); }

private:
    VBComponents &m_inner;
};

class FindOnlyProject final : public VBProject {
public:
    explicit FindOnlyProject(VBProject &inner) : m_inner(inner), m_components(inner.VBComponents())
    {}
    std::string Name() const override { return m_inner.Name(); }
    std::string KeyText() const override { return m_inner.KeyText(); }
    class VBComponents &VBComponents() override { return m_components; }

private:
    VBProject &m_inner;
    FindOnlyComponents m_components;
};

class FindOnlyVBE final : public VBE, public VBProjects {
public:
    explicit FindOnlyVBE(VBE &inner) : m_project(inner.VBProjects().Item(1)) {}
    class VBProjects &VBProjects() override { return *this; }
    long Count() const override { return 1; }
    VBProject &Item(long index) override
    {
        if (index != 1)
            throw VBError(vbErrSubscript);
        return m_project;
    }
    VBProject &Item(std::string_view key) override
    {
        if (key != m_project.KeyText())
            throw VBError(vbErrSubscript);
        return m_project;
    }

private:
    FindOnlyProject m_project;
};

} // namespace

// A host that locates every name in one pass and a host searched with Find name by name and
// component by component must agree: the same unused entries in the same order, and the same
// status texts (the components named while public names are searched). A fault in either
// search path shows as a difference here.
TEST(UsageSearch, LocatedNamesAndNamesSearchedWithFindAgree)
{
    const std::vector<std::pair<std::string, std::string>> files = {
        bas("modGlobals", {"Public g_late As Long", "Public g_none As Long", "Public g_own As Long",
                           "Public Const K_TOP = K_BASE + 1", "Public Const K_BASE = 1",
                           "Public Const K_NONE = 2", "Public Const K$ = 3",
                           "Private m_a(1 To LATER) As Long", "Private Const LATER = 3",
                           "Private m_unused As Long", "Sub P()", "    g_own = m_a(1)", "End Sub"}),
        bas("modEmpty", {"Option Explicit", "Public g_decl_only As Long"}),
        bas("modB",
            {"Public g_other As Long", "Private m_b As Long", "Sub Q()", "    Dim i As Integer",
             "    Dim unused_local As Long", "    i = K_TOP + G_OTHER", "End Sub"}),
        bas("modC", {"Sub R()", "    g_late = k + 1 ' k_none_x", "End Sub"}),
    };
    auto located = analyse(files);
    ASSERT_TRUE(located->completed);

    auto searched = std::make_unique<Analysed>();
    searched->vbe = projectFromTexts(files);
    FindOnlyVBE findOnly(*searched->vbe);
    searched->addIn.CurrentProjectKey = findOnly.VBProjects().Item(1).KeyText();
    ASSERT_TRUE(pCleanProject(findOnly, searched->addIn, searched->run));

    for (const UnusedList &list : kUnusedLists)
        EXPECT_EQ(described(located->addIn.*list.unused), described(searched->addIn.*list.unused));
    EXPECT_EQ(located->run.statuses, searched->run.statuses);
    EXPECT_THAT(identifiers(located->addIn.UnusedPublicVars), ElementsAre("G_NONE", "G_DECL_ONLY"));
}
