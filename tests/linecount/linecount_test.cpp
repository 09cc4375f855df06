// The lines-of-code count: log lines, status line, totals.
#include "filehost/fileproject.h"
#include "linecount/linecount.h"
#include "support/recordingrun.h"
#include "vbide/addin.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

TEST(LinesOfCode, CountsAllAndNonBlankLinesOfTheListedComponents)
{
    // Five lines, two blank or spaces only; a tab alone is not blank; comments and declarations
    // count like any other line.
    auto vbe = projectFromTexts(
        {{"modA.bas",
          "Attribute VB_Name = \"modA\"\r\nOption Explicit\r\n\r\n   \r\n\t\r\n' x\r\n"},
         {"modB.bas", "Attribute VB_Name = \"modB\"\r\nSub A()\r\nEnd Sub\r\n"}});
    AddIn addIn;
    addIn.CurrentProjectKey = vbe->VBProjects().Item(1).KeyText();
    test::RecordingRun run;
    bool completed = false;
    std::vector<LinesOfCodeEntry> breakdown;
    EXPECT_EQ(fLinesOfCode(*vbe, addIn, {"modA", "modB"}, run, &completed, &breakdown), 5);
    EXPECT_TRUE(completed);
    EXPECT_EQ(run.log,
              (std::vector<std::string>{"Iniciando contagem de linhas de código... (12:34:56)",
                                        "Processando modA...", "Processando modB...",
                                        "Counter=7, Counter2=5", "Concluído. (12:34:56)"}));
    EXPECT_EQ(run.status, "Total de linhas de código: 5");
    EXPECT_EQ(run.yields, 7);
    EXPECT_EQ(run.busyDepth, 0);
    EXPECT_EQ(run.logShown, 1);
    EXPECT_TRUE(run.boxes.empty());
    ASSERT_EQ(breakdown.size(), 2u);
    EXPECT_EQ(breakdown[0].lines, 5);
    EXPECT_EQ(breakdown[0].nonBlank, 3);
}

TEST(LinesOfCode, EmptyListGivesZeroTotals)
{
    auto vbe = projectFromTexts({});
    AddIn addIn;
    addIn.CurrentProjectKey = vbe->VBProjects().Item(1).KeyText();
    test::RecordingRun run;
    EXPECT_EQ(fLinesOfCode(*vbe, addIn, {}, run), 0);
    EXPECT_EQ(run.log.size(), 3u);
    EXPECT_EQ(run.log[1], "Counter=0, Counter2=0");
    EXPECT_EQ(run.status, "Total de linhas de código: 0");
}

TEST(LinesOfCode, ErrorTrapShowsTheErrorAndKeepsTheLog)
{
    auto vbe = projectFromTexts({{"modA.bas", "Sub A()\r\nEnd Sub\r\n"}});
    AddIn addIn;
    addIn.CurrentProjectKey = vbe->VBProjects().Item(1).KeyText();
    test::RecordingRun run;
    bool completed = true;
    EXPECT_EQ(fLinesOfCode(*vbe, addIn, {"modA", "modSumiu"}, run, &completed), 0);
    EXPECT_FALSE(completed);
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(run.boxes[0].text, "Erro: Subscrito fora do intervalo");
    EXPECT_EQ(run.boxes[0].title, "Erro");
    EXPECT_EQ(run.boxes[0].icon, MsgIcon::Exclamation);
    EXPECT_EQ(run.busyDepth, 0);
    EXPECT_EQ(run.log.back(), "Processando modSumiu...");
    EXPECT_EQ(run.status, "Processando modA...") << "the status keeps its last progress text";
}

} // namespace
} // namespace tolvane
