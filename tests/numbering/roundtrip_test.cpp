// Properties users rely on, checked over whole projects: numbering twice gives the text of
// numbering once, and on code without numbers, number after unnumber after number gives the
// text of number; and the bytes outside the edited lines stay as they were.
#include "numbering_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include "support/portable.h"

namespace tolvane::testing {
namespace {

namespace fs = std::filesystem;

using Texts = std::map<std::string, std::string>; // "project/component" -> code

// Reads every component of every project into a map keyed "project/component", so two snapshots
// compare by name in sorted key order; a component with no lines maps to an empty string because
// Lines is only asked for when the count is above zero.
Texts codeOf(FileVBE &vbe)
{
    Texts texts;
    for (long p = 1; p <= vbe.VBProjects().Count(); ++p) {
        FileProject &project = vbe.VBProjects().Item(p);
        for (long c = 1; c <= project.VBComponents().Count(); ++c) {
            FileComponent &component = project.VBComponents().Item(c);
            long count = component.CodeModule().CountOfLines();
            texts[project.Name() + "/" + component.Name()] =
                count ? component.CodeModule().Lines(1, count) : std::string();
        }
    }
    return texts;
}

// Picks which of pAddLineNumbers and pDelLineNumbers runAll calls for each project.
enum class Tool { Number, Unnumber };

/// Runs a tool on every component of every project; fails the test on an error trap.
void runAll(FileVBE &vbe, Tool tool)
{
    // Each project gets its own AddIn keyed to that project and a name list of all its components
    // in index order, so the tool covers the whole project.
    for (long p = 1; p <= vbe.VBProjects().Count(); ++p) {
        FileProject &project = vbe.VBProjects().Item(p);
        AddIn addIn;
        addIn.CurrentProjectKey = project.KeyText();
        std::vector<std::string> names;
        for (long c = 1; c <= project.VBComponents().Count(); ++c)
            names.push_back(project.VBComponents().Item(c).Name());
        // A fresh run per project means boxes[0] is this project's first box, which is the error
        // trap's text when the tool returns false.
        RecordingRun run;
        bool ok = tool == Tool::Number ? pAddLineNumbers(vbe, addIn, names, run)
                                       : pDelLineNumbers(vbe, addIn, names, run);
        EXPECT_TRUE(ok) << project.Name() << ": " << (run.boxes.empty() ? "" : run.boxes[0].text);
    }
}

/// Reports the first component whose text differs, with the first differing line.
void expectSameCode(const Texts &expected, const Texts &actual, const char *what)
{
    // The ASSERT returns at once on differing component counts; with equal counts, a name missing
    // from actual makes at() throw std::out_of_range.
    ASSERT_EQ(expected.size(), actual.size());
    for (const auto &[name, text] : expected) {
        const std::string &other = actual.at(name);
        if (text == other)
            continue;
        // Finds the first differing byte, then backs up to the start of its line. Example:
        // "a\r\nbX\r\n" against "a\r\nbY\r\n" stops at 4, rfind gives 2, so from is 3 and both
        // lines print up to their '\r'.
        std::size_t at = 0;
        while (at < text.size() && at < other.size() && text[at] == other[at])
            ++at;
        // A last line with no '\r' prints to the end, since substr clamps a length of npos minus
        // from.
        std::size_t from = text.rfind('\n', at);
        from = from == std::string::npos ? 0 : from + 1;
        ADD_FAILURE() << what << ": " << name << " differs at\n  expected: "
                      << text.substr(from, text.find('\r', from) - from)
                      << "\n  actual:   " << other.substr(from, other.find('\r', from) - from);
        // Only the first differing component is reported per call.
        return;
    }
}

/// The properties over a project opened twice (the tools edit the project in memory).
void verifyRoundTrip(const std::function<std::unique_ptr<FileVBE>()> &open)
{
    {
        // Numbering already numbered code must leave the text as the first numbering made it.
        std::unique_ptr<FileVBE> vbe = open();
        runAll(*vbe, Tool::Number);
        Texts once = codeOf(*vbe);
        runAll(*vbe, Tool::Number);
        expectSameCode(once, codeOf(*vbe), "numbering twice");
    }
    {
        // Start from the code without numbers; numbers given by the tool are removed and
        // given again.
        std::unique_ptr<FileVBE> vbe = open();
        // Unnumbering twice must match unnumbering once, and numbering that bare code, removing
        // the numbers and numbering again must give the same text.
        runAll(*vbe, Tool::Unnumber);
        Texts bare = codeOf(*vbe);
        runAll(*vbe, Tool::Unnumber);
        expectSameCode(bare, codeOf(*vbe), "removing twice");
        runAll(*vbe, Tool::Number);
        Texts numbered = codeOf(*vbe);
        runAll(*vbe, Tool::Unnumber);
        runAll(*vbe, Tool::Number);
        expectSameCode(numbered, codeOf(*vbe), "number after unnumber after number");
    }
}

std::unique_ptr<FileVBE> openPath(const fs::path &path)
{
    // Warnings from opening are collected but not checked.
    std::vector<std::string> warnings;
    return openProjects({path}, warnings);
}

TEST(NumberingRoundTrip, MixedModule)
{
    std::string code = lines({
        "Option Explicit",
        "Private m As Long",
        "",
        "' Loads the list.",
        "Public Function Load(ByVal n As Long, _",
        "                     Optional ByVal s As String) As Boolean",
        "    On Error GoTo Fail",
        "    Dim i As Long",
        "    If n > 0 And _",
        "       s <> \"\" Then",
        "        For i = 1 To n",
        "            Select Case i",
        "                ' odd or even",
        "                Case 1, 3, _",
        "                     5",
        "                    m = m + 1",
        "                Case Else",
        "                    m = m - 1",
        "            End Select",
        "        Next",
        "    ElseIf n < 0 Then ' negative",
        "        With Me",
        "            .Caption = Format$(n, _",
        "                0)",
        "        End With",
        "    Else",
        "#If DEBUG_ Then",
        "        Debug.Print n",
        "#End If",
        "    End If",
        "    Load = True",
        "    Exit Function",
        "Fail:",
        "    Load = False",
        "End Function ' Load",
        "",
        "Private Sub Unload()",
        "    Static busy As Boolean",
        "    While busy",
        "        DoEvents",
        "    Wend",
        "    If busy Then End",
        "End Sub",
        "",
    });
    // Builds the .bas text with its VB_Name line and CRLF endings; open runs once per block, so
    // both blocks start from the same text.
    verifyRoundTrip([&] {
        return projectFromTexts({{"modA.bas", crlf("Attribute VB_Name = \"modA\"\n" + code)}});
    });
}

TEST(NumberingRoundTrip, BytesOutsideEditedLinesStay)
{
    // A form with its designer block, a hidden member attribute, LF line ends and a byte of
    // Windows-1252: only the statement lines change, each keeping its own line end.
    std::string form = "VERSION 5.00\n"
                       "Begin VB.Form frmA \n"
                       "   Caption         =   \"A\xE7\xE3o\"\n"
                       "   Begin VB.CommandButton cmdOk \n"
                       "      Caption         =   \"Ok\"\n"
                       "   End\n"
                       "End\n"
                       "Attribute VB_Name = \"frmA\"\n"
                       "Attribute VB_GlobalNameSpace = False\n"
                       "Option Explicit\n"
                       "Public Property Get Value() As Long\n"
                       "Attribute Value.VB_UserMemId = 0\n"
                       "    Value = 1 ' a\xE7\xE3o\r\n"
                       "End Property\n"
                       "\n"
                       "Private Sub cmdOk_Click()\n"
                       "  On Error Resume Next\n"
                       "Unload Me\n"
                       "End Sub\n";
    // Only the two statement lines inside procedures get numbers; the header, the Property and Sub
    // lines, On Error and the End lines keep their bytes.
    auto vbe = projectFromTexts({{"frmA.frm", form}});
    runAll(*vbe, Tool::Number);
    std::string expected = form;
    // Edits expected step by step, so each replace works on the text left by the previous ones.
    auto replace = [&](std::string_view from, std::string_view to) {
        expected.replace(expected.find(from), from.size(), to);
    };
    // The number and padding fill eight columns ("10" and six spaces), so a four-space indent
    // becomes column nine; this line keeps its own CRLF while the others keep LF.
    replace("    Value = 1 ' a\xE7\xE3o\r\n", "10      Value = 1 ' a\xE7\xE3o\r\n");
    replace("Unload Me\n", "20      Unload Me\n");
    EXPECT_EQ(expected, vbe->VBProjects().Item(1).VBComponents().Item("frmA").currentBytes());

    // Unnumbering blanks each number to as many spaces, so the statements stay at column nine and
    // do not get back their original indentation.
    runAll(*vbe, Tool::Unnumber);
    replace("10      Value", "        Value");
    replace("20      Unload", "        Unload");
    EXPECT_EQ(expected, vbe->VBProjects().Item(1).VBComponents().Item("frmA").currentBytes());
}

TEST(NumberingRoundTrip, SampleProject)
{
    // Skips when the examples directory is absent; each .vbp found at any depth is checked, and
    // SCOPED_TRACE names it in any failure.
    fs::path examples = fs::path(TOLVANE_SOURCE_DIR) / "examples";
    if (!fs::exists(examples))
        GTEST_SKIP() << "no sample project in " << examples;
    int projects = 0;
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(examples)) {
        if (entry.path().extension() != ".vbp")
            continue;
        SCOPED_TRACE(entry.path().string());
        verifyRoundTrip([&] { return openPath(entry.path()); });
        ++projects;
    }
    // Fails when the directory exists but holds no .vbp.
    EXPECT_GT(projects, 0);
}

TEST(NumberingRoundTrip, GeneratedProjects)
{
    // The generator is looked for beside the CLI binary.
    fs::path generator = fs::path(TOLVANE_CLI_PATH).parent_path() / "gen_vbproject";
    if (!fs::exists(generator))
        GTEST_SKIP() << "generator not built: " << generator;
    // The process id in the directory name keeps separate test processes from sharing output, and
    // remove_all first clears anything left in that directory.
    fs::path dir =
        fs::temp_directory_path() / ("tolvane-numbering-" + std::to_string(test::processId()));
    fs::remove_all(dir);
    for (int seed : {1, 2, 3}) {
        fs::path project = dir / std::to_string(seed);
        // Each of seeds 1 to 3 asks for a 20000-line project; its output is discarded and only a
        // zero exit status is required.
        std::string command = generator.string() + " --lines 20000 --seed " + std::to_string(seed) +
                              " --out " + project.string() + " > /dev/null 2>&1";
        ASSERT_EQ(0, std::system(command.c_str())) << command;
        SCOPED_TRACE(command);
        verifyRoundTrip([&] { return openPath(project); });
    }
    fs::remove_all(dir);
}

} // namespace
} // namespace tolvane::testing
