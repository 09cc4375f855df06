// A line read as a statement past its line number, as numbering and the stack check read it.
#include "text/linerules.h"
#include "text/numberedstatement.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

struct Read {
    std::string text;
    std::string head;
    bool numbered;
};

Read read(std::string_view line)
{
    NumberedStatement statement(line);
    const bool numbered = statement.hasLineNumber();
    statement.skipLineNumber();
    return {std::string(statement.text()), statement.head(), numbered};
}

TEST(NumberedStatement, ReadsPastTheLineNumber)
{
    struct Case {
        const char *line;
        const char *text;
        const char *head;
        bool numbered;
    };
    const Case cases[] = {
        {"120     qvPOP a, b  ", "qvPOP a, b", "QVPOP", true},
        {"   30 x = 1", "x = 1", "X", true},
        {"40", "", "", true}, // a number alone: no statement after it
        {"50 ' note", "' note", "'", true},
        {"    x = 10", "x = 10", "X", false},
        {"0, FLAGS)", "0, FLAGS)", "0,", false},    // a continuation's argument, not a number
        {"10\tx = 1", "10\tx = 1", "10\tX", false}, // only a space ends the head
        {"", "", "", false},
    };
    for (const Case &c : cases) {
        const Read r = read(c.line);
        EXPECT_EQ(r.text, c.text) << c.line;
        EXPECT_EQ(r.head, c.head) << c.line;
        EXPECT_EQ(r.numbered, c.numbered) << c.line;
        // The same statement as the label blanked out of the line, trimmed.
        EXPECT_EQ(r.text, trimmedLine(blankLabel(c.line))) << c.line;
    }
}

// Before the number is skipped, the reader sees the line as it stands.
TEST(NumberedStatement, LineAsItStandsUntilSkipped)
{
    NumberedStatement statement("10 Public x");
    EXPECT_EQ(statement.head(), "10");
    EXPECT_EQ(statement.text(), "10 Public x");
    statement.skipLineNumber();
    EXPECT_EQ(statement.head(), "PUBLIC");
    statement.skipLineNumber(); // nothing more to skip
    EXPECT_EQ(statement.text(), "Public x");
}

} // namespace
} // namespace tolvane
