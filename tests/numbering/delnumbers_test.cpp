// Removing line numbers: what is blanked and what stays, the run conventions and the trap.
#include "numbering_fixture.h"

#include <gtest/gtest.h>

namespace tolvane::testing {
namespace {

void verifyUnnumbering(const std::string &expected, const std::string &code)
{
    EXPECT_EQ(expected, unnumbered(code)) << "removing numbers from:\n" << code;
    EXPECT_EQ(expected, unnumbered(expected)) << "removing again changed:\n" << expected;
}

// The cases are laid out a line of VB code per line of C++.
// clang-format off
TEST(DelLineNumbers, BlanksNumbersInsideProcedures)
{
    // Each number becomes as many spaces; the rest of the line keeps its columns.
    verifyUnnumbering(lines({"Option Explicit",
                             "10 Dim m As Long",
                             "Sub A()",
                             "        x = 1",
                             "    y = 2",
                             "  ",
                             "       z = 3",
                             "        On Error GoTo Fail",
                             "    Fail:",
                             "    End Sub"}),
                      lines({"Option Explicit", "10 Dim m As Long", "Sub A()", "10      x = 1",
                             "120 y = 2", "30", "   130 z = 3", "        On Error GoTo Fail",
                             "150 Fail:", "160 End Sub"}));
}

TEST(DelLineNumbers, LeavesNumericLiteralsAlone)
{
    // Only unsigned decimal integers are line numbers; and a line that goes on from a
    // continued line holds none, whatever it starts with.
    verifyUnnumbering(lines({"Sub A()",
                             "        x = Array( _",
                             "   1, 2, 3)",
                             "        y = f(a, _",
                             "&HFFFF&, _",
                             "0, FLAGS)",
                             "        z = a Or _",
                             "    16 Or FLAGS",
                             "-1 + x",
                             "1.5",
                             "End Sub"}),
                      lines({"Sub A()", "10      x = Array( _", "   1, 2, 3)", "20      y = f(a, _",
                             "&HFFFF&, _", "0, FLAGS)", "30      z = a Or _",
                             "    16 Or FLAGS", "-1 + x", "1.5", "End Sub"}));

    // A name that ends in "_" does not continue the line: the next number goes.
    verifyUnnumbering(lines({"Sub A()", "        Set m = New cMngAvisos_", "        x = 1", "End Sub"}),
                      lines({"Sub A()", "10      Set m = New cMngAvisos_", "20      x = 1",
                             "End Sub"}));
}

TEST(DelLineNumbers, RunConventions)
{
    MemoryProject project({{"modA", lines({"Sub A()", "10 x = 1", "End Sub"})},
                           {"modB", lines({"Sub B()", "20 y = 2", "End Sub"})}});
    RecordingRun run;
    EXPECT_TRUE(project.unnumber(run));
    EXPECT_EQ((std::vector<std::string>{"Processando A em modA...", "Processando B em modB...",
                                        ""}),
              run.statuses);
    EXPECT_EQ(6, run.yields);
    EXPECT_EQ(0, run.busyDepth);
    ASSERT_EQ(1u, run.boxes.size());
    EXPECT_EQ("Arquivos processados!", run.boxes[0].text);
    EXPECT_EQ("Atenção!", run.boxes[0].title);
    EXPECT_EQ(MsgIcon::Information, run.boxes[0].icon);

    // The trap shows the error's text alone.
    RecordingRun failing;
    EXPECT_FALSE(pDelLineNumbers(*project.vbe, project.addIn, {"modX"}, failing));
    ASSERT_EQ(1u, failing.boxes.size());
    EXPECT_EQ("Subscrito fora do intervalo", failing.boxes[0].text);
    EXPECT_EQ("Erro", failing.boxes[0].title);
    EXPECT_EQ(MsgIcon::Exclamation, failing.boxes[0].icon);
    EXPECT_EQ(0, failing.busyDepth);
}

// clang-format on

} // namespace
} // namespace tolvane::testing
