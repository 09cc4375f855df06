// Opening real and generated projects and rendering them again gives back every byte.
#include "filehost/fileproject.h"

#include <gtest/gtest.h>

#include "support/portable.h"

#include <cstdlib>
#include <fstream>
#include <random>

namespace fs = std::filesystem;

namespace tolvane {
namespace {

// Opens the path and checks that every component renders exactly the bytes now on disk, holds at
// least one line, and is not counted as changed just by being loaded.
void expectByteIdentical(const fs::path &projectPath)
{
    std::vector<std::string> warnings;
    auto vbe = openProjects({projectPath}, warnings);
    // The message is streamed only when the expectation fails, that is when warnings is not empty,
    // so front() is never called on an empty vector.
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    long components = 0;
    for (long p = 1; p <= vbe->VBProjects().Count(); ++p) {
        auto &list = vbe->VBProjects().Item(p).VBComponents();
        // components counts across all projects, so the check at the end sees the whole total.
        for (long c = 1; c <= list.Count(); ++c, ++components) {
            auto &component = list.Item(c);
            // The file is read in binary so that CR and LF bytes are compared exactly.
            std::ifstream in(component.path(), std::ios::binary);
            std::string disk((std::istreambuf_iterator<char>(in)), {});
            EXPECT_EQ(component.currentBytes(), disk) << component.path();
            EXPECT_GT(component.CodeModule().CountOfLines(), 0) << component.path();
        }
    }
    // Without this a project that loaded no component would pass with nothing checked.
    EXPECT_GT(components, 0);
    EXPECT_TRUE(vbe->changedComponents().empty());
}

TEST(RoundTrip, SampleProject)
{
    // The test is skipped when the examples folder has no Vendas project.
    fs::path examples = fs::path(TOLVANE_SOURCE_DIR) / "examples";
    if (!fs::exists(examples / "Vendas"))
        GTEST_SKIP() << "no sample project";
    expectByteIdentical(examples / "Vendas");
}

TEST(RoundTrip, GeneratedProject)
{
    // The generator is looked for in the same folder as the command-line program.
    fs::path generator = fs::path(TOLVANE_CLI_PATH).parent_path() / "gen_vbproject";
    if (!fs::exists(generator))
        GTEST_SKIP() << "generator not built";
    fs::path out =
        fs::temp_directory_path() / ("tolvane-roundtrip-" + std::to_string(test::processId()));
    // Asks for a 30000-line project and throws away the generator's output; a nonzero exit status
    // fails the test before any check runs.
    std::string command =
        generator.string() + " --lines 30000 --out " + out.string() + " > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    expectByteIdentical(out);
    // Reached even after EXPECT failures in the check, but not when the generator fails.
    fs::remove_all(out);
}

} // namespace
} // namespace tolvane

namespace tolvane {
namespace {

// Any text the loader accepts comes back byte for byte, whatever its mix of headers, designer
// blocks, attributes, line ends and missing final line end; and the code queries never fail.
TEST(RoundTrip, RandomTextsComeBackByteForByte)
{
    // The pieces include designer headers, Begin/End blocks, attributes, procedures,
    // continuations, non-ASCII bytes, blank and tab lines, and a bare CR inside "x\ry".
    const std::vector<std::string> pieces = {"VERSION 5.00",
                                             "VERSION 1.0 CLASS",
                                             "Begin VB.Form f",
                                             "BEGIN",
                                             "End",
                                             "END",
                                             "  BeginProperty Font",
                                             "  EndProperty",
                                             "Object = \"{x}#1.0#0\"; \"y.ocx\"",
                                             "Attribute VB_Name = \"modX\"",
                                             "Attribute x.VB_UserMemId = 0",
                                             "Sub A()",
                                             "End Sub",
                                             "Public Property Get P() As Long",
                                             "End Property ' fim",
                                             "  x = 1 _",
                                             "  ' \xE7\xE3o",
                                             "",
                                             "   ",
                                             "10 y = 2",
                                             "Private Function F( _",
                                             "  a) As Long",
                                             "\t",
                                             "x\ry"};
    // CRLF appears twice so it is drawn more often; the empty entry means no line end.
    const std::vector<std::string> eols = {"\r\n", "\n", "\r\n", ""};
    std::mt19937 random(42);
    int accepted = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        // From 0 to 13 lines; 0 gives an empty text.
        int lines = static_cast<int>(random() % 14);
        for (int i = 0; i < lines; ++i) {
            text += pieces[random() % pieces.size()];
            const std::string &eol = eols[random() % eols.size()];
            // An empty end is kept only on the last line, and earlier lines get "\n" instead so
            // pieces never run together. For example, 3 lines drawing "", CRLF and "" give
            // "p1\np2\r\np3", with no final line end.
            text += eol.empty() && i + 1 < lines ? "\n" : eol;
        }
        // The same text is loaded as a module, a class and a form, because a text one kind refuses
        // may be accepted as another.
        for (const char *name : {"m.bas", "c.cls", "f.frm"}) {
            std::unique_ptr<FileVBE> vbe;
            try {
                vbe = projectFromTexts({{name, text}});
            } catch (const LoadError &) {
                // A rejected text is skipped; only accepted texts must come back unchanged.
                continue;
            }
            ++accepted;
            auto &component = vbe->VBProjects().Item(1).VBComponents().Item(1);
            ASSERT_EQ(component.currentBytes(), text) << name << "\n" << text;
            auto &m = component.CodeModule();
            for (long i = 1; i <= m.CountOfLines(); ++i) {
                ProcKind kind;
                m.ProcOfLine(i, kind);
                // Each line is queried and then replaced with its own text, which must leave the
                // bytes unchanged.
                m.ReplaceLine(i, m.Lines(i, 1));
            }
            ASSERT_EQ(component.currentBytes(), text);
        }
    }
    // 3000 rounds of 3 names give 9000 attempts, so more than 3000 accepted means over a third
    // load and the round-trip checks really run.
    EXPECT_GT(accepted, 3000);
}

} // namespace
} // namespace tolvane
