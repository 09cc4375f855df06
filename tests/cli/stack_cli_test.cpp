// `tolvane stack` end to end on a temporary copy of a small project: exit statuses, what is
// written, and the JSON reports.
#include "support/testfiles.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using tolvane::test::readFile;
using tolvane::test::writeFile;

// A status of -1 marks a child that did not exit normally; out and err hold the captured streams.
struct Result {
    int status = -1;
    std::string out, err;
};

class StackCli : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test name give each TEST_F its own folder, so every test starts
        // from the unmodified files written below.
        m_dir = fs::temp_directory_path() /
                ("tolvane_stack_cli_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        writeFile(m_dir / "Sample.vbp", "Type=Exe\r\nModule=modA; modA.bas\r\n"
                                        "Module=modB; modB.bas\r\nName=\"Sample\"\r\n");
        // modA: Load's pop names the wrong routine; Save has no push. modB is clean; its
        // "Ação" is Windows-1252 on disk.
        m_modA = "Attribute VB_Name = \"modA\"\r\nOption Explicit\r\n\r\nSub Load()\r\n"
                 "    qvPUSH \"modA\", \"Load\", 0\r\n    x = 1\r\n"
                 "    qvPOP \"modA\", \"Save\", \"\"\r\nEnd Sub\r\n\r\nSub Save()\r\n"
                 "    qvPOP \"modA\", \"Save\", \"\"\r\nEnd Sub\r\n";
        // Later tests compare modB byte for byte with this string, so any re-encoding of the
        // routine name on save would fail them.
        m_modB = "Attribute VB_Name = \"modB\"\r\nSub A\xE7\xE3o()\r\n"
                 "    qvPUSH \"modB\", \"A\xE7\xE3o\", 0\r\n"
                 "    qvPOP \"modB\", \"A\xE7\xE3o\", \"\"\r\nEnd Sub\r\n";
        writeFile(m_dir / "modA.bas", m_modA);
        writeFile(m_dir / "modB.bas", m_modB);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Builds a shell command with the CLI path and output files in single quotes, reads both
    // streams back from files, then deletes them so the next run in the same test starts empty.
    // Standard input comes from /dev/null so a prompt cannot block the test.
    Result run(const std::string &arguments)
    {
        fs::path out = m_dir / "stdout.txt", err = m_dir / "stderr.txt";
        std::string command = std::string("'") + TOLVANE_CLI_PATH + "' stack " + arguments +
                              " > '" + out.string() + "' 2> '" + err.string() + "' < /dev/null";
        int raw = std::system(command.c_str());
        Result result;
        result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        result.out = readFile(out);
        result.err = readFile(err);
        fs::remove(out);
        fs::remove(err);
        return result;
    }

    // Quoted for the shell so a temporary folder containing spaces still arrives as one argument.
    std::string project() const { return "'" + (m_dir / "Sample.vbp").string() + "'"; }

    fs::path m_dir;
    std::string m_modA, m_modB;
};

TEST_F(StackCli, CheckWritesNothingAndFailsOnReports)
{
    // Exit 1 because --check finds reports; the Save routine's missing push is one of them.
    Result r = run("--check " + project());
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.out.find("Verificar rotina Save em modA. Faltando qvPUSH no início da rotina."),
              std::string::npos)
        << r.out;
    EXPECT_EQ(readFile(m_dir / "modA.bas"), m_modA);
    EXPECT_EQ(readFile(m_dir / "modB.bas"), m_modB);

    // A clean component passes.
    Result clean = run("--check -c modB " + project());
    // Restricted to modB, whose push and pop name the same routine, there is nothing to report and
    // the status is 0.
    EXPECT_EQ(clean.status, 0) << clean.out << clean.err;
}

TEST_F(StackCli, RepairsAndSavesOnlyTheChangedLines)
{
    // The repair run exits 0 even though Save's missing push remains, as the later --check shows.
    Result r = run(project());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("ALTERAÇÃO: Rotina 'Load' em 'modA'"), std::string::npos) << r.out;
    // The mis-named pop is kept as a comment with a leading apostrophe, and a marker line plus a
    // pop naming Load are inserted above it; Save's lines are not touched.
    EXPECT_EQ(readFile(m_dir / "modA.bas"),
              "Attribute VB_Name = \"modA\"\r\nOption Explicit\r\n\r\nSub Load()\r\n"
              "    qvPUSH \"modA\", \"Load\", 0\r\n    x = 1\r\n"
              "      '*** Atualizado por Tolvane ***\r\n"
              "    qvPOP \"modA\", \"Load\", \"\"\r\n"
              "'    qvPOP \"modA\", \"Save\", \"\"\r\nEnd Sub\r\n\r\nSub Save()\r\n"
              "    qvPOP \"modA\", \"Save\", \"\"\r\nEnd Sub\r\n");
    EXPECT_EQ(readFile(m_dir / "modB.bas"), m_modB);

    // Only the missing push is left, and it is not repaired.
    Result again = run("--check " + project());
    // Status 1 comes from the unrepaired missing push alone; Load is consistent now, so no change
    // is reported.
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.out.find("ALTERAÇÃO"), std::string::npos) << again.out;
}

TEST_F(StackCli, JsonPrintsTheReportsAndNothingElse)
{
    Result r = run("--json --check " + project());
    EXPECT_EQ(r.status, 1) << r.err;
    nlohmann::json reports = nlohmann::json::parse(r.out); // throws on anything but JSON
    // With --check, the report that a repair run would make still appears, with kind "repaired",
    // though nothing is written.
    EXPECT_EQ(reports, nlohmann::json::parse(R"([
        {"kind": "repaired", "routine": "Load", "component": "modA", "line": 7},
        {"kind": "missing-push", "routine": "Save", "component": "modA", "line": 12}
    ])"));
    EXPECT_EQ(readFile(m_dir / "modA.bas"), m_modA);

    // No --check here, yet modB is clean, so the report is an empty array and the status is 0.
    Result clean = run("--json -c modB " + project());
    EXPECT_EQ(clean.status, 0) << clean.err;
    EXPECT_EQ(nlohmann::json::parse(clean.out), nlohmann::json::array());
}

TEST_F(StackCli, DiffShowsTheRepair)
{
    Result r = run("--diff " + project());
    // Added lines carry a leading "+"; the second expected line is the old pop turned into a
    // comment.
    EXPECT_NE(r.out.find("+      '*** Atualizado por Tolvane ***"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("+'    qvPOP \"modA\", \"Save\", \"\""), std::string::npos) << r.out;
    EXPECT_EQ(readFile(m_dir / "modA.bas"), m_modA);
}

// The sample project: a repair run saves, and a second run finds nothing left to repair.
TEST_F(StackCli, SampleProjectRepairsOnce)
{
    // The sample is copied so the repair run writes only to the temporary copy, never to the
    // project's examples folder.
    fs::path sample = fs::path(TOLVANE_SOURCE_DIR) / "examples" / "Vendas";
    if (!fs::exists(sample))
        GTEST_SKIP() << "no sample project";
    fs::path copy = m_dir / "Vendas";
    fs::copy(sample, copy, fs::copy_options::recursive);
    std::string path = "'" + copy.string() + "'";
    Result first = run("--json " + path);
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_TRUE(nlohmann::json::parse(first.out).is_array());
    Result second = run("--json --check " + path);
    // Whatever the first run could repair it already did, so the second run may report only what
    // it cannot repair.
    for (const auto &report : nlohmann::json::parse(second.out))
        EXPECT_NE(report["kind"], "repaired") << report.dump();
    Result third = run("--check " + path);
    // The expected status is derived from the JSON: an empty array printed as "[]\n" means no
    // reports and exit 0; anything else means 1.
    EXPECT_EQ(third.status, second.out == "[]\n" ? 0 : 1);
}

} // namespace
