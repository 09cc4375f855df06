// The procedure table and the word index are kept across edits instead of being rebuilt: after
// any sequence of edits they must answer exactly as a module freshly read from the same text.
#include "filehost/fileproject.h"

#include <gtest/gtest.h>

#include <random>

namespace tolvane {
namespace {

// Runs 40 rounds of 30 random edits each. After every edit the edited module is compared with a
// module read fresh from its current bytes, so an index left stale by an edit shows up as a
// different procedure, kind or search result.
TEST(IncrementalIndexes, AnswerAsAFreshModuleAfterRandomEdits)
{
    // The pool mixes line numbers, comments, blank and space-only lines, procedure starts and ends
    // (one with a trailing comment), continuations ending in " _", declarations and a label, so an
    // edit can open, close, split or join procedures.
    const std::vector<std::string> pool = {"    x = 1",
                                           "10      x = 1",
                                           "    ' comment",
                                           "Rem note",
                                           "",
                                           "   ",
                                           "Sub Extra()",
                                           "End Sub",
                                           "End Sub ' done",
                                           "Private Function F( _",
                                           "    a As Long) As Long",
                                           "    y = a & _",
                                           "Public Const K = 1",
                                           "Dim m As Long",
                                           "Property Get P()",
                                           "End Property",
                                           "'Private a As Long",
                                           "      '*** banner",
                                           "    qvPOP \"m\", \"A\", \"\"",
                                           "Label:"};
    const std::string base = "Attribute VB_Name = \"modA\"\r\n"
                             "Option Explicit\r\nPrivate a As Long\r\n' header comment\r\n"
                             "Sub A()\r\n    a = 1\r\nEnd Sub\r\n\r\nSub B()\r\n    b = a\r\n"
                             "    If b Then\r\n        c = 2\r\n    End If\r\nEnd Sub\r\n"
                             "Function C() As Long\r\n    C = 3\r\nEnd Function\r\n";
    // A fixed seed gives the same edits on every run, so the round and edit numbers in a failure
    // message reproduce it.
    std::mt19937 random(20061201);
    for (int round = 0; round < 40; ++round) {
        // Each round starts again from base, so the edits never pile up past 30.
        auto vbe = projectFromTexts({{"modA.bas", base}});
        auto &component = vbe->VBProjects().Item(1).VBComponents().Item(1);
        auto &m = component.CodeModule();
        for (int edit = 0; edit < 30; ++edit) {
            // Ask first, so that the indexes exist and must be kept valid by the edit.
            ProcKind kind;
            m.ProcOfLine(1, kind);
            long s = 1, sc = 0, el = 0, ec = 0;
            m.Find("A", s, sc, el, ec, true, false, false);

            const std::string &text = pool[random() % pool.size()];
            // Half the edits replace a line in 1..count. The other half, and every edit on an
            // empty module, insert at 1..count+1, where count+1 appends after the last line: with
            // count 17, a replace picks 1..17 and an insert picks 1..18.
            long count = m.CountOfLines();
            if (random() % 2 == 0 && count > 0)
                m.ReplaceLine(1 + static_cast<long>(random() % count), text);
            else
                m.InsertLines(1 + static_cast<long>(random() % (count + 1)), text);

            // The fresh module is built from the edited module's own bytes, so it is the reference
            // that the kept indexes must match.
            auto fresh = projectFromTexts({{"modA.bas", component.currentBytes()}});
            auto &f = fresh->VBProjects().Item(1).VBComponents().Item(1).CodeModule();
            ASSERT_EQ(m.CountOfLines(), f.CountOfLines());
            for (long i = 1; i <= f.CountOfLines(); ++i) {
                // Both kinds start from the same value, so the comparison depends only on what
                // each call writes.
                ProcKind k1 = ProcKind::Proc, k2 = ProcKind::Proc;
                ASSERT_EQ(m.ProcOfLine(i, k1), f.ProcOfLine(i, k2))
                    << "round " << round << " edit " << edit << " line " << i << "\n"
                    << component.currentBytes();
                ASSERT_EQ(k1, k2);
            }
            // The words cover the procedure names and the identifiers the pool can add, including
            // LABEL.
            for (const char *word : {"A", "B", "C", "X", "K", "M", "EXTRA", "P", "LABEL"}) {
                for (long start : {1L, 5L, 12L}) {
                    // a and b are separate, so each module's search gets its own copy of the start
                    // line; z takes the other position arguments for both calls, and only the
                    // results are compared.
                    long a = start, b = start, z = 0;
                    ASSERT_EQ(m.Find(word, a, z, z, z, true, false, false),
                              f.Find(word, b, z, z, z, true, false, false))
                        << word << " from " << start;
                }
            }
        }
    }
}

} // namespace
} // namespace tolvane
