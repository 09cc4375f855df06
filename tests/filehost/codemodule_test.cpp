// The code module as the IDE shows it: header and hidden attributes, procedures, Find, edits.
#include "filehost/fileproject.h"
#include "filehost/sourcetext.h"
#include "vbide/vberror.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

namespace tolvane {
namespace {

const char *kClass = "VERSION 1.0 CLASS\r\n"
                     "BEGIN\r\n"
                     "  MultiUse = -1  'True\r\n"
                     "END\r\n"
                     "Attribute VB_Name = \"cConta\"\r\n"
                     "Attribute VB_Exposed = False\r\n"
                     "Option Explicit\r\n"                                // 1
                     "Private m_saldo As Currency\r\n"                    // 2
                     "Public Event Mudou()\r\n"                           // 3
                     "Attribute Mudou.VB_MemberFlags = \"200\"\r\n"       // hidden
                     "\r\n"                                               // 4
                     "' Saldo da conta\r\n"                               // 5
                     "Public Property Get Saldo() As Currency\r\n"        // 6
                     "Attribute Saldo.VB_UserMemId = 0\r\n"               // hidden
                     "    Saldo = m_saldo\r\n"                            // 7
                     "End Property\r\n"                                   // 8
                     "Public Property Let Saldo(ByVal v As Currency)\r\n" // 9
                     "    m_saldo = v\r\n"                                // 10
                     "End Property ' fim\r\n"                             // 11
                     "Private Function Calcula(a As Long, _\r\n"          // 12
                     "    b As Long) As Long\r\n"                         // 13
                     "10  Calcula = a + b\r\n"                            // 14
                     "20  End Function\r\n"                               // 15
                     "\r\n";                                              // 16

FileCodeModule &moduleOf(FileVBE &vbe, long index = 1)
{
    return vbe.VBProjects().Item(1).VBComponents().Item(index).CodeModule();
}

TEST(CodeModule, HidesHeaderAndMemberAttributes)
{
    auto vbe = projectFromTexts({{"cConta.cls", kClass}});
    auto &component = vbe->VBProjects().Item(1).VBComponents().Item(1);
    EXPECT_EQ(component.Name(), "cConta");
    auto &m = component.CodeModule();
    ASSERT_EQ(m.CountOfLines(), 16);
    EXPECT_EQ(m.Lines(1, 1), "Option Explicit");
    EXPECT_EQ(m.Lines(4, 1), "");
    EXPECT_EQ(m.Lines(7, 1), "    Saldo = m_saldo");
    EXPECT_EQ(m.Lines(16, 1), "");
    EXPECT_EQ(m.Lines(7, 2), "    Saldo = m_saldo\r\nEnd Property");
    EXPECT_EQ(component.currentBytes(), kClass);
}

TEST(CodeModule, ProcOfLineFollowsTheIdeRules)
{
    auto vbe = projectFromTexts({{"cConta.cls", kClass}});
    auto &m = moduleOf(*vbe);
    struct Case {
        long line;
        const char *name;
        ProcKind kind;
    };
    // Declarations run to the last code line (3); comments and blanks above a procedure belong to
    // it; lines after the last End belong to the last procedure.
    const Case cases[] = {{1, "", ProcKind::Proc},         {3, "", ProcKind::Proc},
                          {4, "Saldo", ProcKind::Get},     {5, "Saldo", ProcKind::Get},
                          {8, "Saldo", ProcKind::Get},     {9, "Saldo", ProcKind::Let},
                          {11, "Saldo", ProcKind::Let},    {12, "Calcula", ProcKind::Proc},
                          {13, "Calcula", ProcKind::Proc}, {15, "Calcula", ProcKind::Proc},
                          {16, "Calcula", ProcKind::Proc}};
    for (const Case &c : cases) {
        ProcKind kind = ProcKind::Set;
        EXPECT_EQ(m.ProcOfLine(c.line, kind), c.name) << "line " << c.line;
        EXPECT_EQ(kind, c.kind) << "line " << c.line;
    }
    EXPECT_EQ(m.ProcBodyLine("Saldo", ProcKind::Get), 6);
    EXPECT_EQ(m.ProcBodyLine("saldo", ProcKind::Let), 9);
    EXPECT_EQ(m.ProcBodyLine("CALCULA", ProcKind::Proc), 12);
    try {
        m.ProcBodyLine("Saldo", ProcKind::Proc);
        FAIL() << "a kind that does not match must raise";
    } catch (const VBError &e) {
        EXPECT_EQ(e.number(), 35);
        EXPECT_EQ(e.description(), "Sub ou Function não definida");
    }
}

TEST(CodeModule, DeclarationsAndProcedureShapes)
{
    // Declare lines are not procedures; a continued declaration ends the section with its last
    // line; a module without procedures is all declarations.
    const char *text = "Attribute VB_Name = \"modApi\"\n"
                       "Private Declare Function GetTickCount Lib \"kernel32\" () As Long\n" // 1
                       "Public Const LISTA = \"a\" & _\n"                                    // 2
                       "    \"b\"\n"                                                         // 3
                       "Rem comentário\n"                                                    // 4
                       "Friend Static Sub Conta()\n"                                         // 5
                       "End Sub\n"                                                           // 6
                       "Function Soma%(x)\n"                                                 // 7
                       "End Function:\n";                                                    // 8
    auto vbe = projectFromTexts({{"modApi.bas", text}, {"modVazio.bas", "Option Explicit\n"}});
    auto &m = moduleOf(*vbe);
    ProcKind kind;
    EXPECT_EQ(m.ProcOfLine(3, kind), "");
    EXPECT_EQ(m.ProcOfLine(4, kind), "Conta");
    EXPECT_EQ(m.ProcOfLine(6, kind), "Conta");
    EXPECT_EQ(m.ProcOfLine(7, kind), "Soma");
    EXPECT_EQ(m.ProcOfLine(8, kind), "Soma");
    EXPECT_EQ(moduleOf(*vbe, 2).ProcOfLine(1, kind), "");
}

TEST(CodeModule, FindMatchesWholeWordsInAnyCase)
{
    const char *text = "Attribute VB_Name = \"modA\"\r\n"
                       "Dim a\xE7\xE3o As Long\r\n"      // 1 (Windows-1252)
                       "Sub X()\r\n"                     // 2
                       "  A\xC7\xC3O = valor_1 + b2\r\n" // 3
                       "  s = \"Total\" ' total\r\n"     // 4
                       "End Sub\r\n";                    // 5
    auto vbe = projectFromTexts({{"modA.bas", text}});
    auto &m = moduleOf(*vbe);
    auto find = [&](std::string_view target, long start) {
        long sc = 0, el = 0, ec = 0;
        return m.Find(target, start, sc, el, ec, true, false, false);
    };
    EXPECT_TRUE(find("a\xE7\xE3o", 1));
    EXPECT_TRUE(find("A\xC7\xE3O", 3));
    EXPECT_FALSE(find("a\xE7\xE3o", 4)) << "only the start line and later count";
    EXPECT_TRUE(find("VALOR_1", 1));
    EXPECT_FALSE(find("valor", 1)) << "part of a longer word";
    EXPECT_FALSE(find("b", 1));
    EXPECT_TRUE(find("total", 4));
    EXPECT_FALSE(find("tota", 1));
    EXPECT_TRUE(find("\"Total\"", 1)) << "a target with other characters is searched line by line";
    // The index follows edits.
    m.ReplaceLine(4, "  s = \"\"");
    EXPECT_FALSE(find("total", 1));
    m.InsertLines(5, "  Novo = 1");
    EXPECT_TRUE(find("novo", 5));
}

// The words' places over all components answer what Find from each line would: a fault in the
// one-pass scan (a word cut at a line's end, an accented letter folded differently, a hidden
// Attribute line or the header taken for code) shows as a line where the two disagree.
TEST(CodeModule, WordPlacesAgreeWithFindOnEveryLine)
{
    auto vbe = projectFromTexts({
        {"modA.bas", "Attribute VB_Name = \"modA\"\r\n"
                     "Dim a\xE7\xE3o As Long\r\n"
                     "Sub X()\r\n"
                     "  A\xC7\xC3O = valor_1 + b2 ' TOTAL\r\n"
                     "  s = \"Total\":total = Valor\r\n"
                     "End Sub"},
        {"cConta.cls", kClass},
        {"modVazio.bas", "Attribute VB_Name = \"modVazio\"\r\n"},
        {"modB.bas", "Attribute VB_Name = \"modB\"\r\nPublic Valor_1 As Long\r\n"
                     "Sub Y()\r\n  x = VALOR_1 + saldo\r\nEnd Sub\r\n"},
    });
    const std::vector<std::string> words = {
        "A\xC7\xC3O", "VALOR_1",      "VALOR",  "TOTAL",    "SALDO", "B2",      "B",
        "MUDOU",      "VB_USERMEMID", "CCONTA", "MULTIUSE", "END",   "VALOR_1", "NENHUMA"};
    auto &components = vbe->VBProjects().Item(1).VBComponents();
    std::vector<std::vector<VBComponents::WordPlace>> places;
    ASSERT_TRUE(components.wordPlaces(words, places));
    ASSERT_EQ(places.size(), words.size());
    // Whether line i alone holds the word, and whether lines i and later do, as Find says.
    auto findFrom = [](const CodeModule &m, const std::string &word, long from) {
        long sc = 0, el = 0, ec = 0;
        return m.Find(word, from, sc, el, ec, true, false, false);
    };
    auto lineHolds = [&](const CodeModule &m, const std::string &word, long i) {
        auto alone = projectFromTexts({{"t.bas", m.Lines(i, 1)}});
        return findFrom(alone->VBProjects().Item(1).VBComponents().Item(1).CodeModule(), word, 1);
    };
    for (std::size_t w = 0; w < words.size(); ++w) {
        std::vector<std::array<long, 3>> expected, got;
        for (long c = 1; c <= components.Count(); ++c) {
            const CodeModule &m = components.Item(c).CodeModule();
            long first = 0, last = 0;
            for (long i = 1; i <= m.CountOfLines(); ++i) {
                if (findFrom(m, words[w], i))
                    last = i;
                if (first == 0 && lineHolds(m, words[w], i))
                    first = i;
            }
            if (last > 0)
                expected.push_back({c, first, last});
        }
        for (const VBComponents::WordPlace &p : places[w])
            got.push_back({p.component, p.firstLine, p.lastLine});
        EXPECT_EQ(got, expected) << words[w];
    }
    EXPECT_FALSE(places[1].empty());
    EXPECT_EQ(places[1].size(), places[12].size()) << "a word asked for twice";
}

TEST(CodeModule, EditsRaiseVbErrorsAndKeepLineEnds)
{
    // Mixed line ends and no line end at the end of the file.
    const char *text = "Attribute VB_Name = \"modA\"\r\nSub A()\nx = 1\r\nEnd Sub";
    auto vbe = projectFromTexts({{"modA.bas", text}});
    auto &component = vbe->VBProjects().Item(1).VBComponents().Item(1);
    auto &m = component.CodeModule();
    auto expectError = [](int number, auto &&fn) {
        try {
            fn();
            ADD_FAILURE() << "expected error " << number;
        } catch (const VBError &e) {
            EXPECT_EQ(e.number(), number);
        }
    };
    expectError(9, [&] { m.Lines(0, 1); });
    expectError(9, [&] { m.Lines(4, 1); });
    expectError(9, [&] { m.ReplaceLine(4, "x"); });
    expectError(9, [&] { m.InsertLines(5, "x"); });
    expectError(5, [&] { m.ReplaceLine(1, "a\r\nb"); });
    expectError(5, [&] { m.InsertLines(1, "a\nb"); });
    expectError(5, [&] { m.ReplaceLine(1, "Sub A()\r"); }); // its line end is a bare LF
    ProcKind kind;
    expectError(9, [&] { m.ProcOfLine(0, kind); });
    EXPECT_FALSE(component.modified());

    m.ReplaceLine(2, "10  x = 1");
    m.InsertLines(2, "' novo"); // takes the file's line end (CRLF, the first line's)
    m.InsertLines(5, "' fim");  // after a last line without line end
    EXPECT_EQ(component.currentBytes(),
              "Attribute VB_Name = \"modA\"\r\nSub A()\n' novo\r\n10  x = 1\r\nEnd Sub\r\n' fim");
    EXPECT_TRUE(component.modified());
    EXPECT_EQ(m.ProcOfLine(5, kind), "A");

    // Replacing a line by itself is not a change.
    auto vbe2 = projectFromTexts({{"modA.bas", text}});
    auto &c2 = vbe2->VBProjects().Item(1).VBComponents().Item(1);
    c2.CodeModule().ReplaceLine(2, "x = 1");
    EXPECT_FALSE(c2.modified());
}

// Whether a module is modified is worked out without rendering its text: the answer must be
// the one a comparison of the bytes gives, also where hidden Attribute lines sit between the
// lines, an edit is undone by another, or the text only grows or shrinks at its end.
TEST(CodeModule, ModifiedAgreesWithTheBytes)
{
    const std::string text = "VERSION 1.0 CLASS\r\nBEGIN\r\n  MultiUse = -1\r\nEND\r\n"
                             "Attribute VB_Name = \"clsA\"\r\n"
                             "Public Property Get Valor() As Long\r\n"
                             "Attribute Valor.VB_UserMemId = 0\r\n"
                             "  Valor = 1\r\n"
                             "End Property\r\n"
                             "Sub B()\nEnd Sub";
    using Edit = std::function<void(CodeModule &)>;
    const std::vector<std::pair<const char *, Edit>> cases = {
        {"a line replaced", [](CodeModule &m) { m.ReplaceLine(2, "  Valor = 2"); }},
        {"a line replaced by itself", [](CodeModule &m) { m.ReplaceLine(2, "  Valor = 1"); }},
        {"a change undone",
         [](CodeModule &m) {
             m.ReplaceLine(1, "Public Property Get Valor() As Integer");
             m.ReplaceLine(1, "Public Property Get Valor() As Long");
         }},
        {"an insert undone",
         [](CodeModule &m) {
             m.InsertLines(2, "' x");
             m.DeleteLines(2, 1);
         }},
        {"the last line grown", [](CodeModule &m) { m.ReplaceLine(5, "End Sub '"); }},
        {"a line added at the end", [](CodeModule &m) { m.InsertLines(6, "' fim"); }},
        {"the last line removed", [](CodeModule &m) { m.DeleteLines(5, 1); }},
        {"the line with hidden attributes removed", [](CodeModule &m) { m.DeleteLines(1, 1); }},
        {"the line with hidden attributes put back",
         [](CodeModule &m) {
             m.DeleteLines(1, 1);
             m.InsertLines(1, "Public Property Get Valor() As Long");
         }},
    };
    for (const auto &[name, edit] : cases) {
        auto vbe = projectFromTexts({{"clsA.cls", text}});
        auto &component = vbe->VBProjects().Item(1).VBComponents().Item(1);
        edit(component.CodeModule());
        EXPECT_EQ(component.modified(), component.currentBytes() != component.originalBytes())
            << name;
    }
}

TEST(CodeModule, ProcedureTableFollowsStructuralEdits)
{
    const char *text = "Attribute VB_Name = \"modA\"\r\n"
                       "Private a As Long\r\n" // 1
                       "' nota\r\n"            // 2
                       "Sub A()\r\n"           // 3
                       "End Sub\r\n"           // 4
                       "Sub B()\r\n"           // 5
                       "  x = 1\r\n"           // 6
                       "End Sub\r\n";          // 7
    auto vbe = projectFromTexts({{"modA.bas", text}});
    auto &m = moduleOf(*vbe);
    ProcKind kind;
    EXPECT_EQ(m.ProcOfLine(2, kind), "A");
    // Commenting out the only declaration moves the start of the first procedure up.
    m.ReplaceLine(1, "'Private a As Long");
    EXPECT_EQ(m.ProcOfLine(1, kind), "A");
    // Lines inserted inside a body shift the procedures below.
    m.InsertLines(6, "  ' banner");
    m.InsertLines(6, "  y = 2");
    EXPECT_EQ(m.ProcOfLine(6, kind), "B");
    EXPECT_EQ(m.ProcBodyLine("B", ProcKind::Proc), 5);
    EXPECT_EQ(m.Lines(9, 1), "End Sub");
    // A procedure added at the end.
    m.InsertLines(10, "Sub C()");
    m.InsertLines(11, "End Sub");
    EXPECT_EQ(m.ProcOfLine(11, kind), "C");
    EXPECT_EQ(m.ProcBodyLine("C", ProcKind::Proc), 10);
    // Turning an End line into a statement merges the procedures.
    m.ReplaceLine(9, "  z = 3");
    EXPECT_EQ(m.ProcOfLine(11, kind), "B");
}

// A procedure written on one line ("...: End Property") ends there; it once ran on to the next
// End line, so the procedures after it were taken as its lines.
TEST(CodeModule, OneLineProceduresEndOnTheirHeader)
{
    const char *text =
        "Attribute VB_Name = \"cCmd\"\r\n"
        "Private mLast As String\r\n"                                                        // 1
        "Public Property Get LastCommand() As String: LastCommand = mLast: End Property\r\n" // 2
        "Public Property Let LastCommand(v As String): mLast = v: End Property ' x\r\n"      // 3
        "Sub Run()\r\n"                                                                      // 4
        "    Dim s As String: s = \": End Sub\"\r\n"                                         // 5
        "End Sub\r\n"                                                                        // 6
        "' ends on a continued header\r\n"                                                   // 7
        "Sub Stop(a As Long, _\r\n"                                                          // 8
        "  b As Long): End Sub\r\n"                                                          // 9
        "Function Last() As Long: Last = 1 ' : End Function\r\n"                             // 10
        "End Function\r\n";                                                                  // 11
    auto vbe = projectFromTexts({{"cCmd.bas", text}});
    auto &m = moduleOf(*vbe);
    struct Case {
        long line;
        const char *name;
        ProcKind kind;
    };
    const Case cases[] = {{1, "", ProcKind::Proc},           {2, "LastCommand", ProcKind::Get},
                          {3, "LastCommand", ProcKind::Let}, {4, "Run", ProcKind::Proc},
                          {5, "Run", ProcKind::Proc},        {6, "Run", ProcKind::Proc},
                          {7, "Stop", ProcKind::Proc},       {9, "Stop", ProcKind::Proc},
                          {10, "Last", ProcKind::Proc},      {11, "Last", ProcKind::Proc}};
    for (const Case &c : cases) {
        ProcKind kind = ProcKind::Set;
        EXPECT_EQ(m.ProcOfLine(c.line, kind), c.name) << "line " << c.line;
        EXPECT_EQ(kind, c.kind) << "line " << c.line;
    }
    EXPECT_EQ(m.ProcBodyLine("Run", ProcKind::Proc), 4);
    // Editing the end off a one-line procedure makes it run to the next End line, and back.
    m.ReplaceLine(3, "Public Property Let LastCommand(v As String): mLast = v");
    ProcKind kind;
    EXPECT_EQ(m.ProcOfLine(5, kind), "LastCommand");
    m.ReplaceLine(3, "Public Property Let LastCommand(v As String): mLast = v: End Property");
    EXPECT_EQ(m.ProcOfLine(5, kind), "Run");
}

TEST(CodeModule, FormHeaderWithNestedDesignerBlock)
{
    const char *form =
        "VERSION 5.00\r\n"
        "Object = \"{831FDD16-0C5C-11D2-A9FC-0000F8754DA1}#2.0#0\"; \"MSCOMCTL.OCX\"\r\n"
        "Begin VB.Form frmPrincipal \r\n"
        "   Caption         =   \"Vendas\"\r\n"
        "   BeginProperty Font \r\n"
        "      Name            =   \"MS Sans Serif\"\r\n"
        "   EndProperty\r\n"
        "   Begin VB.CommandButton cmdOk \r\n"
        "      Caption         =   \"End\"\r\n"
        "   End\r\n"
        "End\r\n"
        "Attribute VB_Name = \"frmPrincipal\"\r\n"
        "Attribute VB_Creatable = False\r\n"
        "Option Explicit\r\n"
        "Private Sub Form_Load()\r\n"
        "End Sub\r\n";
    auto vbe = projectFromTexts({{"frmPrincipal.frm", form}});
    auto &component = vbe->VBProjects().Item(1).VBComponents().Item(1);
    EXPECT_EQ(component.Name(), "frmPrincipal");
    EXPECT_EQ(component.CodeModule().CountOfLines(), 3);
    EXPECT_EQ(component.CodeModule().Lines(1, 1), "Option Explicit");
    EXPECT_EQ(component.currentBytes(), form);
}

TEST(CodeModule, DiffShowsEditedAndInsertedLines)
{
    std::string text = "Attribute VB_Name = \"modA\"\r\n";
    for (int i = 1; i <= 20; ++i)
        text += "' linha " + std::to_string(i) + "\r\n";
    auto vbe = projectFromTexts({{"modA.bas", text}});
    auto &component = vbe->VBProjects().Item(1).VBComponents().Item(1);
    component.CodeModule().ReplaceLine(2, "' dois \xE7");
    component.CodeModule().InsertLines(20, "' nova");
    EXPECT_EQ(component.unifiedDiff("x/modA.bas"), "--- a/x/modA.bas\n+++ b/x/modA.bas\n"
                                                   "@@ -1,6 +1,6 @@\n"
                                                   " Attribute VB_Name = \"modA\"\n"
                                                   " ' linha 1\n"
                                                   "-' linha 2\n"
                                                   "+' dois ç\n"
                                                   " ' linha 3\n"
                                                   " ' linha 4\n"
                                                   " ' linha 5\n"
                                                   "@@ -18,4 +18,5 @@\n"
                                                   " ' linha 17\n"
                                                   " ' linha 18\n"
                                                   " ' linha 19\n"
                                                   "+' nova\n"
                                                   " ' linha 20\n");
}

TEST(CodeModule, ALineEndingInACarriageReturnCanBeWrittenBack)
{
    // "x = 1\r\r\n": an editor doubled the CR. The line reads as "x = 1\r" with a CRLF end, and
    // numbering must be able to rewrite it (the CR stays, as every byte it does not edit).
    const std::string text = "Attribute VB_Name = \"modA\"\r\nSub A()\r\n  x = 1\r\r\nEnd Sub\r\n";
    auto vbe = projectFromTexts({{"modA.bas", text}});
    auto &component = vbe->VBProjects().Item(1).VBComponents().Item(1);
    auto &m = component.CodeModule();
    ASSERT_EQ(m.Lines(2, 1), "  x = 1\r");
    m.ReplaceLine(2, "10    x = 1\r");
    m.InsertLines(3, "' fim\r");
    EXPECT_EQ(component.currentBytes(),
              "Attribute VB_Name = \"modA\"\r\nSub A()\r\n10    x = 1\r\r\n' fim\r\r\nEnd Sub\r\n");
}

} // namespace
} // namespace tolvane

namespace tolvane {
namespace {

// Code lines mapped to the lines of the file as it was read: the six header lines come first and
// each hidden member attribute takes a line of the file; inserted lines have no line there.
TEST(CodeModule, LineNumbersAsReadCountHeaderAndHiddenLines)
{
    auto vbe = projectFromTexts({{"cConta.cls", kClass}});
    auto &m = moduleOf(*vbe);
    std::vector<long> lines = m.text().lineNumbersAsRead();
    ASSERT_EQ(lines.size(), 16u);
    EXPECT_EQ(lines[0], 7); // Option Explicit
    EXPECT_EQ(lines[2], 9); // Public Event Mudou(), its attribute is line 10
    EXPECT_EQ(lines[3], 11);
    EXPECT_EQ(lines[5], 13); // Property Get Saldo, its attribute is line 14
    EXPECT_EQ(lines[6], 15);
    EXPECT_EQ(lines[15], 24);

    m.InsertLines(7, "    ' nova");
    m.ReplaceLine(8, "    Saldo = 0");
    lines = m.text().lineNumbersAsRead();
    ASSERT_EQ(lines.size(), 17u);
    EXPECT_EQ(lines[5], 13);
    EXPECT_EQ(lines[6], 0);  // inserted
    EXPECT_EQ(lines[7], 15); // replaced: still the line read there
    EXPECT_EQ(lines[16], 24);

    // A module whose only header line is its name, with bare LF line ends.
    auto bas = projectFromTexts({{"m.bas", "Attribute VB_Name = \"m\"\nSub A()\nEnd Sub"}});
    EXPECT_EQ(moduleOf(*bas).text().lineNumbersAsRead(), (std::vector<long>{2, 3}));
}

} // namespace
} // namespace tolvane
