// The shared line rules, as a table of one-line cases.
#include "text/codepage.h"
#include "text/linerules.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

// trimmedLine drops spaces at both ends, and lineHead is the first word after leading spaces,
// upper-cased.
TEST(LineRules, TrimmedLineAndLineHead)
{
    EXPECT_EQ(trimmedLine("   x = 1  "), "x = 1");
    EXPECT_EQ(trimmedLine("\tx = 1 "), "\tx = 1") << "only spaces are trimmed";
    EXPECT_EQ(trimmedLine("    "), "");
    EXPECT_EQ(lineHead("    If x Then"), "IF");
    EXPECT_EQ(lineHead("End"), "END");
    EXPECT_EQ(lineHead("   "), "");
    EXPECT_EQ(lineHead("a\xE7\xE3o = 1"), "A\xC7\xC3O") << "Windows-1252 letters upper-case";
}

// Signs, points, exponents, hex forms and any trailing character all fail; only digits alone pass,
// leading zeros included.
TEST(LineRules, NumericHeadIsAnUnsignedDecimalInteger)
{
    for (const char *yes : {"10", "0", "65529", "00120"})
        EXPECT_TRUE(isNumericHead(yes)) << yes;
    for (const char *no : {"", "0,", "&HFFFF&", "-10", "+1", "1.5", "1E3", "10:", "1_"})
        EXPECT_FALSE(isNumericHead(no)) << no;
}

// The label becomes as many spaces as it took, so "120 y = 2" starts with four spaces and every
// later column stays put.
TEST(LineRules, LabelBlankingKeepsColumns)
{
    EXPECT_EQ(blankLabel("10      x = 1"), "        x = 1");
    EXPECT_EQ(blankLabel("120 y = 2"), "    y = 2");
    EXPECT_EQ(blankLabel("30"), "  ");
    EXPECT_EQ(blankLabel("   130     x"), "           x")
        << "a number after leading blanks goes too";
    EXPECT_EQ(blankLabel("    x = 10"), "    x = 10");
    // "0," is not a bare number, so the line is left as it stands.
    EXPECT_EQ(blankLabel("0, FLAGS)"), "0, FLAGS)");
}

TEST(LineRules, ContinuedLineNeedsABlankBeforeTheUnderscore)
{
    // The last case shows an underscore after a blank still counts inside a trailing comment.
    EXPECT_TRUE(isContinuedLine("sql = \"a\" & _"));
    EXPECT_TRUE(isContinuedLine("  _  "));
    EXPECT_TRUE(isContinuedLine("x = 1 ' note _"));
    EXPECT_FALSE(isContinuedLine("Set m = New cMngAvisos_"));
    EXPECT_FALSE(isContinuedLine(""));
}

TEST(CodePage, ConversionsAndWordCharacters)
{
    EXPECT_EQ(cp1252ToUtf8("a\xE7\xE3o \x80 \x93x\x94"), "ação € “x”");
    // A character with no Windows-1252 byte, like the snowman, becomes "?".
    EXPECT_EQ(utf8ToCp1252("ação € “x” ☃"), "a\xE7\xE3o \x80 \x93x\x94 ?");
    EXPECT_EQ(upper1252("\xFF\x9A\xE9"), "\x9F\x8A\xC9");
    EXPECT_TRUE(isWordChar1252('\xE7'));
    EXPECT_TRUE(isWordChar1252('_'));
    EXPECT_FALSE(isWordChar1252('\xF7')) << "÷ is not a letter";
    EXPECT_FALSE(isWordChar1252('$'));
}

} // namespace
} // namespace tolvane
