// Adding line numbers: layouts, block levels, the lines left alone, the error trap and the run
// conventions. Every expected text is also checked to be numbered already (number twice = once).
#include "numbering_fixture.h"
#include "numbering/statementnumberer.h"

#include <gtest/gtest.h>

namespace tolvane::testing {
namespace {

void verifyNumbering(const std::string &expected, const std::string &code)
{
    EXPECT_EQ(expected, numbered(code)) << "numbering:\n" << code;
    EXPECT_EQ(expected, numbered(expected)) << "numbering again changed:\n" << expected;
}

// The cases are laid out a line of VB code per line of C++.
// clang-format off
TEST(AddLineNumbers, Blocks)
{
    // The number field is eight columns; each open block indents four more.
    verifyNumbering(lines({"Sub A()",
                           "10      If x > 0 Then",
                           "20          x = 1",
                           "30      End If",
                           "End Sub"}),
                    lines({"Sub A()", "    If x > 0 Then", "x = 1", "    End If", "End Sub"}));

    // A one-line If opens nothing; a Then followed by a comment opens a block.
    verifyNumbering(lines({"Sub A()",
                           "10      If a = 1 Then b = 2",
                           "20      If a = 1 Then ' test",
                           "30          b = 3",
                           "40      ElseIf a = 2 Then",
                           "50          b = 4",
                           "60      Else",
                           "70          b = 5",
                           "80      End If",
                           "End Sub"}),
                    lines({"Sub A()", "If a = 1 Then b = 2", "If a = 1 Then ' test", "b = 3",
                           "ElseIf a = 2 Then", "b = 4", "Else", "b = 5", "End If", "End Sub"}));

    // Every loop and With opens a block that its closing keyword ends; "End" alone ends the
    // program and closes nothing.
    verifyNumbering(lines({"Sub A()",
                           "10      For i = 1 To 2",
                           "20          Do While x",
                           "30              While y",
                           "40                  With z",
                           "50                      End",
                           "60                  End With",
                           "70              Wend",
                           "80          Loop",
                           "90      Next i",
                           "End Sub"}),
                    lines({"Sub A()", "For i = 1 To 2", "Do While x", "While y", "With z", "End",
                           "End With", "Wend", "Loop", "Next i", "End Sub"}));

    // The first Case cannot carry a number and stands at the level of the Select; the other
    // Case lines are numbered at that level; comments before the first Case take no part.
    verifyNumbering(lines({"Sub A()",
                           "10      Select Case x",
                           "        ' first",
                           "        Case 1",
                           "20          y = 1",
                           "30      Case Else",
                           "40          y = 2",
                           "50      End Select",
                           "60      z = 3",
                           "End Sub"}),
                    lines({"Sub A()", "Select Case x", "' first", "Case 1", "y = 1", "Case Else",
                           "y = 2", "End Select", "z = 3", "End Sub"}));
}

TEST(AddLineNumbers, ContinuedStatements)
{
    // A continued If gets its number; its block opens on the line that shows the Then, and
    // that line already stands at the new level.
    verifyNumbering(lines({"Sub A()",
                           "10      If a = 1 And _",
                           "        b = 2 And _",
                           "            c = 3 Then",
                           "20          d = 4",
                           "30      End If",
                           "End Sub"}),
                    lines({"Sub A()", "If a = 1 And _", "   b = 2 And _", "c = 3 Then", "d = 4",
                           "End If", "End Sub"}));

    // A continuation that starts with a numeric literal keeps it.
    verifyNumbering(lines({"Sub A()", "10      x = Array( _", "        1, 2, 3)", "20      y = a + _",
                           "        16 * b", "End Sub"}),
                    lines({"Sub A()", "x = Array( _", "1, 2, 3)", "y = a + _", "16 * b",
                           "End Sub"}));

    // A statement whose trailing comment ends with " _" goes on over the next line in VB.
    verifyNumbering(lines({"Sub A()", "10      x = 1 ' a _", "        y", "20      z = 2", "End Sub"}),
                    lines({"Sub A()", "x = 1 ' a _", "y", "z = 2", "End Sub"}));

    // A first Case line that is continued: its continuation gets no number.
    verifyNumbering(lines({"Sub A()",
                           "10      Select Case x",
                           "        Case 1, _",
                           "            2",
                           "20          y = 1",
                           "30      End Select",
                           "End Sub"}),
                    lines({"Sub A()", "Select Case x", "Case 1, _", "2", "y = 1", "End Select",
                           "End Sub"}));
}

TEST(AddLineNumbers, ContinuationIsDecidedByTheLineAbove)
{
    // A continued Property header: the rest of the header is not a statement.
    verifyNumbering(lines({"Public Property Get Value( _",
                           "        ByVal i As Long) As Long",
                           "10      Value = i",
                           "End Property",
                           "Property Let Value( _",
                           "        ByVal i As Long, ByVal v As Long)",
                           "20      m = v",
                           "End Property",
                           "Private Sub B(a As Long, _",
                           "        b As Long)",
                           "30      x = a",
                           "End Sub"}),
                    lines({"Public Property Get Value( _", "  ByVal i As Long) As Long",
                           "Value = i", "End Property", "Property Let Value( _",
                           "ByVal i As Long, ByVal v As Long)", "m = v", "End Property",
                           "Private Sub B(a As Long, _", "b As Long)", "x = a", "End Sub"}));

    // A continued compiler directive and a comment that goes on over the next line.
    verifyNumbering(lines({"Sub A()",
                           "        #If A And _",
                           "        B Then",
                           "10      x = 1",
                           "        #End If",
                           "        ' note _",
                           "        goes on",
                           "20      y = 2",
                           "End Sub"}),
                    lines({"Sub A()", "#If A And _", "B Then", "x = 1", "#End If", "' note _",
                           "goes on", "y = 2", "End Sub"}));

    // A name that ends in "_" does not continue the line: the If after it opens its block.
    verifyNumbering(lines({"Sub A()",
                           "10      Set m = New cMngAvisos_",
                           "20      If m Is Nothing Then",
                           "30          x = 1",
                           "40      End If",
                           "End Sub"}),
                    lines({"Sub A()", "Set m = New cMngAvisos_", "If m Is Nothing Then", "x = 1",
                           "End If", "End Sub"}));

}

TEST(AddLineNumbers, OldNumbers)
{
    // An old number is dropped wherever it starts; one in front of a line the tool leaves
    // alone makes it a statement ("On", a comment, "End Sub").
    verifyNumbering(lines({"Sub A()",
                           "10      x = 1",
                           "20      y = 2",
                           "30      On Error GoTo Fail",
                           "40      ' note",
                           "50      If x Then",
                           "60      " "    ",
                           "70      End If",
                           "End Sub"}),
                    lines({"Sub A()", "120 x = 1", "   130     y = 2", "120 On Error GoTo Fail",
                           "120 ' note", "If x Then", "30", "End If", "End Sub"}));

    // Behind an unnumbered layout (continuation, first Case) a leading number is part of
    // the statement and stays.
    verifyNumbering(lines({"Sub A()",
                           "10      Select Case x",
                           "        120 Case 1",
                           "20      End Select",
                           "End Sub"}),
                    lines({"Sub A()", "Select Case x", "120 Case 1", "End Select", "End Sub"}));
}

TEST(AddLineNumbers, LinesLeftAsTheyAre)
{
    // Declarations section, headers, Static declarations, "On ..." lines, blank lines (with
    // or without blanks) and the lines that end a procedure, with or without a comment.
    verifyNumbering(lines({"Option Explicit",
                           "Dim m As Long",
                           "",
                           "Public Sub A()",
                           "   Static s As Long",
                           "  On Error GoTo Fail",
                           "    ",
                           "10      x = 1",
                           "20      Fail:",
                           "30      Rem done",
                           "End Sub ' done",
                           "Private Function B() As Long",
                           "40      B = 1",
                           "End Function 'x",
                           "Friend Property Get C() As Long",
                           "End Property ' y",
                           "",
                           "        ' about D",
                           "Sub D()",
                           "50      y = 2",
                           "End Sub"}),
                    lines({"Option Explicit", "Dim m As Long", "", "Public Sub A()",
                           "   Static s As Long", "  On Error GoTo Fail", "    ", "x = 1",
                           "Fail:", "Rem done", "End Sub ' done", "Private Function B() As Long",
                           "B = 1", "End Function 'x", "Friend Property Get C() As Long",
                           "End Property ' y", "", "' about D", "Sub D()", "y = 2", "End Sub"}));
}

TEST(AddLineNumbers, NoNumberAtOrAboveAHeader)
{
    // VB reads "\tPrivate Sub T()" as a header and a line of tabs as blank; the line rules trim
    // spaces only and would take both for statements. A number on a header, or on a line
    // above it (where a procedure holds only blank lines and comments), does not compile.
    verifyNumbering(lines({"\tPrivate Sub T()", "10      x = 1", "End Sub", "\t", "Rem about U",
                           "        ' about U", "Sub U()", "20      y = 2", "End Sub"}),
                    lines({"\tPrivate Sub T()", "x = 1", "End Sub", "\t", "Rem about U", "' about U",
                           "Sub U()", "y = 2", "End Sub"}));
    // Two procedures of one name (VB would refuse them, the tool must not break them further):
    // the second header is found by its line, not by its name.
    verifyNumbering(lines({"Sub T()", "10      x = 1", "End Sub", "\t", " \tSub T()", "20      y = 2", "End Sub"}),
                    lines({"Sub T()", "x = 1", "End Sub", "\t", " \tSub T()", "y = 2", "End Sub"}));
}

// VB gives the lines between a procedure's End line and the next header to the next
// procedure, and the lines after the last procedure to the last one: directives and the lines
// a continued comment goes on to are re-indented there as in a body (they were once left as
// they were), and still take no number. Removing the numbers again leaves them as numbered.
TEST(AddLineNumbers, LinesBetweenProceduresAreReindentedAsInABody)
{
    const std::string code = lines({"Option Explicit", "#Const DEBUGGING = 1", "#If DEBUGGING Then",
                                    "Private Sub A()", "x = 1", "End Sub", "#Else", "Private Sub B()",
                                    "x = 2", "End Sub", "  #End If", "' Private Sub Old(a As Long, _",
                                    "     b As Long)", "Sub C()", "y = 1", "End Sub", "#If X Then",
                                    "#Const Y = 2", "#End If"});
    const std::string expected =
        lines({"Option Explicit", "#Const DEBUGGING = 1", "#If DEBUGGING Then", "Private Sub A()",
               "10      x = 1", "End Sub", "        #Else", "Private Sub B()", "20      x = 2", "End Sub",
               "        #End If", "        ' Private Sub Old(a As Long, _", "        b As Long)",
               "Sub C()", "30      y = 1", "End Sub", "        #If X Then", "        #Const Y = 2",
               "        #End If"});
    verifyNumbering(expected, code);
    EXPECT_EQ(unnumbered(expected),
              lines({"Option Explicit", "#Const DEBUGGING = 1", "#If DEBUGGING Then", "Private Sub A()",
                     "        x = 1", "End Sub", "        #Else", "Private Sub B()", "        x = 2",
                     "End Sub", "        #End If", "        ' Private Sub Old(a As Long, _",
                     "        b As Long)", "Sub C()", "        y = 1", "End Sub", "        #If X Then",
                     "        #Const Y = 2", "        #End If"}));
}

// VBA 7 declarations: "Declare PtrSafe Function" is no procedure header (taken for one, the
// declarations after it would be numbered as its body); LongPtr and LongLong variables, the
// "^" suffix and the "#If VBA7"/"#If Win64" branches inside a procedure.
TEST(AddLineNumbers, VbaSevenDeclarations)
{
    verifyNumbering(lines({"#If VBA7 Then",
                           "    Private Declare PtrSafe Function GetTickCount Lib \"kernel32\" () As Long",
                           "    Private m_h As LongPtr",
                           "#Else",
                           "    Private Declare Function GetTickCount Lib \"kernel32\" () As Long",
                           "#End If",
                           "Private Const BIG = 5^",
                           "Friend Function Ticks() As LongLong",
                           "        #If Win64 Then",
                           "10      Dim h As LongPtr",
                           "        #Else",
                           "20      Dim h As Long",
                           "        #End If",
                           "30      Ticks = GetTickCount() + 2^",
                           "End Function"}),
                    lines({"#If VBA7 Then",
                           "    Private Declare PtrSafe Function GetTickCount Lib \"kernel32\" () As Long",
                           "    Private m_h As LongPtr", "#Else",
                           "    Private Declare Function GetTickCount Lib \"kernel32\" () As Long", "#End If",
                           "Private Const BIG = 5^", "Friend Function Ticks() As LongLong", "#If Win64 Then",
                           "    Dim h As LongPtr", "#Else", "    Dim h As Long", "#End If",
                           "    Ticks = GetTickCount() + 2^", "End Function"}));
}

// "Property Get X() As Long: X = m_x: End Property" is a whole procedure: the lines after it
// belong to the next one, whose statements are numbered, and its own line is never edited.
TEST(AddLineNumbers, OneLineProcedures)
{
    verifyNumbering(lines({"Private m_x As Long", "Public Property Get X() As Long: X = m_x: End Property",
                           "Public Property Let X(v As Long): m_x = v: End Property", "        ' about A",
                           "Sub A()", "10      y = 1", "End Sub"}),
                    lines({"Private m_x As Long", "Public Property Get X() As Long: X = m_x: End Property",
                           "Public Property Let X(v As Long): m_x = v: End Property", "' about A",
                           "Sub A()", "y = 1", "End Sub"}));
}

TEST(AddLineNumbers, NumberField)
{
    EXPECT_EQ("10      ", numberField(10));
    EXPECT_EQ("12345678", numberField(123456789));
    EXPECT_TRUE(isProcedureEndLine("End Sub"));
    EXPECT_TRUE(isProcedureEndLine("End Function   '  x"));
    EXPECT_TRUE(isProcedureEndLine("End Property'x"));
    EXPECT_FALSE(isProcedureEndLine("End Subx"));
    EXPECT_FALSE(isProcedureEndLine("End Sub x"));
    EXPECT_FALSE(isProcedureEndLine("End If ' x"));
    EXPECT_FALSE(isProcedureEndLine("end sub"));
}

TEST(AddLineNumbers, NumbersRunThroughEachComponent)
{
    MemoryProject project({{"modA", lines({"Sub A()", "x = 1", "End Sub", "Sub B()", "y = 2",
                                           "End Sub"})},
                           {"modB", lines({"Sub C()", "z = 3", "End Sub"})}});
    RecordingRun run;
    EXPECT_TRUE(project.number(run));
    EXPECT_EQ(lines({"Sub A()", "10      x = 1", "End Sub", "Sub B()", "20      y = 2",
                     "End Sub"}),
              project.code("modA"));
    EXPECT_EQ(lines({"Sub C()", "10      z = 3", "End Sub"}), project.code("modB"));

    // Run conventions: progress per routine, one yield per line, the busy cursor restored
    // before the completion box, an empty status line at the end.
    EXPECT_EQ((std::vector<std::string>{"Processando A em modA...", "Processando B em modA...",
                                        "Processando C em modB...", ""}),
              run.statuses);
    EXPECT_EQ(9, run.yields);
    EXPECT_EQ(0, run.busyDepth);
    EXPECT_TRUE(run.busyEndedBeforeBox);
    ASSERT_EQ(1u, run.boxes.size());
    EXPECT_EQ("Arquivos processados!", run.boxes[0].text);
    EXPECT_EQ("Atenção!", run.boxes[0].title);
    EXPECT_EQ(MsgIcon::Information, run.boxes[0].icon);
}

TEST(AddLineNumbers, OnlySelectedComponentsAreNumbered)
{
    MemoryProject project({{"modA", lines({"Sub A()", "x = 1", "End Sub"})},
                           {"modB", lines({"Sub B()", "y = 2", "End Sub"})}});
    RecordingRun run;
    EXPECT_TRUE(pAddLineNumbers(*project.vbe, project.addIn, {"modB"}, run));
    EXPECT_EQ(lines({"Sub A()", "x = 1", "End Sub"}), project.code("modA"));
    EXPECT_EQ(lines({"Sub B()", "10      y = 2", "End Sub"}), project.code("modB"));

    RecordingRun none;
    EXPECT_TRUE(pAddLineNumbers(*project.vbe, project.addIn, {}, none));
    ASSERT_EQ(1u, none.boxes.size());
    EXPECT_EQ("Arquivos processados!", none.boxes[0].text);
}

TEST(AddLineNumbers, NegativeIndentationEndsTheRun)
{
    // A closing keyword with no block open: the lines before stay rewritten, nothing after
    // is touched, and the trap names the routine and the component.
    struct Case {
        std::string code, expected;
    } cases[] = {
        {lines({"Sub A()", "x = 1", "End If", "y = 2", "End Sub"}),
         lines({"Sub A()", "10      x = 1", "End If", "y = 2", "End Sub"})},
        {lines({"Sub A()", "Else", "End Sub"}), lines({"Sub A()", "Else", "End Sub"})},
        // An old number makes "End Sub" a statement that closes a block.
        {lines({"Sub A()", "x = 1", "120 End Sub"}),
         lines({"Sub A()", "10      x = 1", "120 End Sub"})},
    };
    for (const Case &c : cases) {
        MemoryProject project({{"modA", "Sub Z()\nEnd Sub\n" + c.code}, {"modB", ""}});
        RecordingRun run;
        EXPECT_FALSE(project.number(run));
        EXPECT_EQ("Sub Z()\nEnd Sub\n" + c.expected, project.code("modA"));
        ASSERT_EQ(1u, run.boxes.size());
        EXPECT_EQ("Erro processando rotina A no arquivo modA\r\nDescrição: Chamada de "
                  "procedimento ou argumento inválido",
                  run.boxes[0].text);
        EXPECT_EQ("Erro", run.boxes[0].title);
        EXPECT_EQ(MsgIcon::Exclamation, run.boxes[0].icon);
        EXPECT_EQ(0, run.busyDepth);
        EXPECT_EQ("Processando A em modA...", run.statuses.back()); // kept by the trap
    }
}

TEST(AddLineNumbers, UnknownComponentEndsTheRun)
{
    MemoryProject project({{"modA", lines({"Sub A()", "x = 1", "End Sub"})}});
    RecordingRun run;
    EXPECT_FALSE(pAddLineNumbers(*project.vbe, project.addIn, {"modA", "modX"}, run));
    EXPECT_EQ(lines({"Sub A()", "10      x = 1", "End Sub"}), project.code("modA"));
    ASSERT_EQ(1u, run.boxes.size());
    EXPECT_EQ("Erro processando rotina A no arquivo modX\r\nDescrição: Subscrito fora do "
              "intervalo",
              run.boxes[0].text);
}

TEST(AddLineNumbers, ModulesEditedAtOnceEndAsARunInOrder)
{
    // Where the host lets modules be edited on several threads, the run's result and its error
    // trap are those of a run in order: the first failing module in the list's order is named,
    // with the routine last read (the one before it when it read none).
    const std::string good = lines({"Sub A()", "x = 1", "End Sub"});
    const std::string bad = lines({"Sub B()", "End If", "End Sub"});
    struct Case {
        std::vector<std::string> names;
        std::vector<std::pair<std::string, std::string>> modules;
    } cases[] = {
        {{"m1", "m2", "m3"}, {{"m1", good}, {"m2", good}, {"m3", good}}},
        {{"m1", "m2", "m3"}, {{"m1", good}, {"m2", bad}, {"m3", bad}}},
        {{"m3", "m2", "m1"}, {{"m1", bad}, {"m2", good}, {"m3", bad}}},
        {{"m1", "mX", "m2"}, {{"m1", good}, {"m2", bad}}},
        {{"m1", "m2", "mX"}, {{"m1", good}, {"m2", ""}}},
    };
    for (const Case &c : cases) {
        std::string expected;
        for (bool parallel : {false, true}) {
            MemoryProject project(c.modules);
            project.vbe->allowParallelEdits(parallel);
            RecordingRun run;
            const bool completed = pAddLineNumbers(*project.vbe, project.addIn, c.names, run);
            ASSERT_EQ(1u, run.boxes.size());
            std::string outcome = std::to_string(completed) + run.boxes[0].text;
            if (completed)
                for (const auto &[name, code] : c.modules)
                    outcome += project.code(name);
            if (!parallel)
                expected = outcome;
            else
                EXPECT_EQ(expected, outcome) << c.names[0] << c.names[1] << c.names[2];
            EXPECT_EQ(0, run.busyDepth);
        }
    }
}

TEST(AddLineNumbers, NamesAreShownInUtf8)
{
    MemoryProject project({{"modA", std::string("Sub Ma\xE7\xE3()\nx = 1\nEnd If\nEnd Sub")}});
    RecordingRun run;
    EXPECT_FALSE(project.number(run));
    EXPECT_EQ("Processando Maçã em modA...", run.statuses.front());
    ASSERT_EQ(1u, run.boxes.size());
    EXPECT_TRUE(run.boxes[0].text.starts_with("Erro processando rotina Maçã no arquivo modA"));
}

// clang-format on

} // namespace
} // namespace tolvane::testing
