// The unified diff as a function of the old lines, the new lines and where each new line came from.
#include "filehost/unifieddiff.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

// One row of the table; origin has one entry per new line, holding the zero-based index of the old
// line it stands for, or -1 for a line with no old counterpart.
struct DiffCase {
    const char *name;
    std::vector<std::string_view> oldLines;
    std::vector<std::string_view> newLines;
    // A new line whose origin names an old line but whose text differs still appears as a removal
    // plus an addition, as the replaced-line row shows with origin 1 for "B".
    std::vector<long> origin;
    // Holds only the hunks; an empty string means the two texts produced no hunk at all.
    std::string expected; // after the "---" and "+++" lines
};

TEST(UnifiedDiff, Cases)
{
    const std::vector<DiffCase> cases = {
        {"unchanged lines give no hunk", {"a", "b"}, {"a", "b"}, {0, 1}, ""},
        {"a replaced line",
         {"a", "b", "c"},
         {"a", "B", "c"},
         {0, 1, 2},
         "@@ -1,3 +1,3 @@\n a\n-b\n+B\n c\n"},
        {"an inserted line",
         {"a", "b"},
         {"a", "x", "b"},
         {0, -1, 1},
         "@@ -1,2 +1,3 @@\n a\n+x\n b\n"},
        {"a line inserted into an empty file", {}, {"x"}, {-1}, "@@ -0,0 +1,1 @@\n+x\n"},
        {"a removed line", {"a", "b", "c"}, {"a", "c"}, {0, 2}, "@@ -1,3 +1,2 @@\n a\n-b\n c\n"},
        {"removals before additions in one run",
         {"a", "b", "c", "d"},
         {"a", "B", "x", "C", "d"},
         {0, 1, -1, 2, 3},
         "@@ -1,4 +1,5 @@\n a\n-b\n-c\n+B\n+x\n+C\n d\n"},
        {"three lines of context, then a new hunk",
         {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"},
         {"X", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "Y"},
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
         "@@ -1,4 +1,4 @@\n-1\n+X\n 2\n 3\n 4\n@@ -9,4 +9,4 @@\n 9\n 10\n 11\n-12\n+Y\n"},
        {"changes six lines apart share a hunk",
         {"1", "2", "3", "4", "5", "6", "7", "8"},
         {"X", "2", "3", "4", "5", "6", "7", "Y"},
         {0, 1, 2, 3, 4, 5, 6, 7},
         "@@ -1,8 +1,8 @@\n-1\n+X\n 2\n 3\n 4\n 5\n 6\n 7\n-8\n+Y\n"},
        {"Windows-1252 written as UTF-8",
         {"' a\xE7\xE3o"},
         {"' A\xC7\xC3O"},
         {0},
         "@@ -1,1 +1,1 @@\n-' a\xC3\xA7\xC3\xA3o\n+' A\xC3\x87\xC3\x83O\n"},
    };
    for (const DiffCase &c : cases) {
        // Adds the case name to any failure reported inside this iteration.
        SCOPED_TRACE(c.name);
        // Both header lines come from the one path, with the a/ and b/ prefixes.
        EXPECT_EQ(unifiedDiff(c.oldLines, c.newLines, c.origin, "m/A.bas"),
                  "--- a/m/A.bas\n+++ b/m/A.bas\n" + c.expected);
    }
}

} // namespace
} // namespace tolvane
