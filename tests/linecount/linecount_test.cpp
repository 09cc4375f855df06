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
    // The return value is the non-blank total: modA's "Option Explicit", tab line and "' x" (3)
    // plus modB's two lines (2) give 5. All lines summed give 7.
    EXPECT_EQ(fLinesOfCode(*vbe, addIn, {"modA", "modB"}, run, &completed, &breakdown), 5);
    EXPECT_TRUE(completed);
    EXPECT_EQ(run.log,
              (std::vector<std::string>{"Iniciando contagem de linhas de código... (12:34:56)",
                                        "Processando modA...", "Processando modB...",
                                        "Counter=7, Counter2=5", "Concluído. (12:34:56)"}));
    EXPECT_EQ(run.status, "Total de linhas de código: 5");
    // There is one yield per counted line, so the 5 lines of modA plus the 2 of modB give 7.
    EXPECT_EQ(run.yields, 7);
    // A depth of zero means every busy cursor the run started was ended again, on success as well
    // as in the trap.
    EXPECT_EQ(run.busyDepth, 0);
    EXPECT_EQ(run.logShown, 1);
    EXPECT_TRUE(run.boxes.empty());
    ASSERT_EQ(breakdown.size(), 2u);
    // modA's text has six lines but only five are counted, and the three non-blank ones account
    // for the 3 here, so the Attribute line is outside the counted code.
    EXPECT_EQ(breakdown[0].lines, 5);
    EXPECT_EQ(breakdown[0].nonBlank, 3);
}

TEST(LinesOfCode, EmptyListGivesZeroTotals)
{
    auto vbe = projectFromTexts({});
    AddIn addIn;
    addIn.CurrentProjectKey = vbe->VBProjects().Item(1).KeyText();
    test::RecordingRun run;
    // The completed and breakdown arguments are left out here, so the count must also run without
    // them.
    EXPECT_EQ(fLinesOfCode(*vbe, addIn, {}, run), 0);
    // With no components there is no "Processando" line, only the start line, the counter line and
    // the closing line.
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
    // completed starts true so that the test shows the trap really sets it to false.
    bool completed = true;
    // modSumiu is not in the project, so the count stops there and returns 0 even though modA was
    // already counted.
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

TEST(LinesOfCode, ModulesCountedAtOnceGiveTheCountInOrder)
{
    // Where the host lets modules be read on several threads, the totals, the log, the last
    // status and the error trap are those of a count in order.
    const std::vector<std::vector<std::string>> lists = {{"modA", "modVazio", "modB"},
                                                         {"modB", "modSumiu", "modA"},
                                                         {"modA", "modVazio", "modSumiu"}};
    for (const auto &files : lists) {
        std::vector<std::string> outcomes;
        for (bool parallel : {false, true}) {
            // modA has four lines with two non-blank, modVazio has only its Attribute line, and
            // modB has one comment line.
            auto vbe = projectFromTexts({{"modA.bas", "Sub A()\r\n\r\n  \r\nEnd Sub\r\n"},
                                         {"modVazio.bas", "Attribute VB_Name = \"modVazio\"\r\n"},
                                         {"modB.bas", "' b\r\n"}});
            // The same lists run once in order and once with parallel reads allowed, and both runs
            // must produce the same outcome string.
            vbe->allowParallelEdits(parallel);
            AddIn addIn;
            addIn.CurrentProjectKey = vbe->VBProjects().Item(1).KeyText();
            test::RecordingRun run;
            bool completed = false;
            std::vector<LinesOfCodeEntry> breakdown;
            // The outcome packs the total, the completion flag, the status, the log, the message
            // boxes and the per-component breakdown into one string, so any difference between the
            // two runs shows up as one mismatch.
            std::string outcome =
                std::to_string(fLinesOfCode(*vbe, addIn, files, run, &completed, &breakdown)) +
                (completed ? " completed|" : " failed|") + run.status + "|";
            for (const std::string &line : run.log)
                outcome += line + "|";
            for (const auto &box : run.boxes)
                outcome += box.text + "|";
            for (const auto &entry : breakdown)
                outcome +=
                    entry.name + std::to_string(entry.lines) + std::to_string(entry.nonBlank) + "|";
            outcomes.push_back(outcome);
            EXPECT_EQ(run.busyDepth, 0);
        }
        EXPECT_EQ(outcomes[0], outcomes[1]);
    }
}

} // namespace
} // namespace tolvane
