// End-to-end runs of "tolvane unused": exit statuses, what goes to standard output and
// standard error, and the files an action writes.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

struct Result {
    int status = -1;
    std::string out, err;
};

// Binary mode keeps CRLF line ends intact for byte comparisons; a file that cannot be opened
// yields an empty string.
std::string readFile(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class UnusedCli : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The project lives in the subfolder p, so the stderr capture file sits outside the folder
        // the CLI scans.
        m_dir = fs::temp_directory_path() /
                ("tolvane_unused_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "p");
        write("modA.bas", "Attribute VB_Name = \"modA\"\r\n"
                          "Public g_unused As Long\r\n"
                          "Private m_a As Long, m_keep As Long\r\n"
                          "Private m_b As Long\r\n"
                          "Public g_used As Long\r\n"
                          "Sub Init()\r\n"
                          "    Dim lx As Long\r\n"
                          "    g_used = m_keep\r\n"
                          "End Sub\r\n");
        write("modB.bas", "Attribute VB_Name = \"modB\"\r\n"
                          "Private m_c As Long\r\n"
                          "Sub Run()\r\n"
                          "    Const K = 1\r\n"
                          "End Sub\r\n");
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Written in binary so the CRLF line ends reach the file unchanged.
    void write(const std::string &name, const std::string &text)
    {
        std::ofstream(m_dir / "p" / name, std::ios::binary) << text;
    }
    std::string file(const std::string &name) { return readFile(m_dir / "p" / name); }

    // Standard output arrives through a popen pipe and standard error through a file; -q is always
    // passed and the project folder always comes last.
    Result run(const std::string &args)
    {
        fs::path errPath = m_dir / "stderr.txt";
        std::string command = std::string(TOLVANE_CLI_PATH) + " unused -q " + args + " " +
                              (m_dir / "p").string() + " 2>" + errPath.string();
        Result r;
        FILE *pipe = ::popen(command.c_str(), "r");
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            r.out.append(buffer, n);
        // pclose returns the wait status of the shell, decoded like std::system's.
        int status = ::pclose(pipe);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.err = readFile(errPath);
        return r;
    }

    fs::path m_dir;
};

} // namespace

TEST_F(UnusedCli, ListsByScopeAndChecks)
{
    // Names are printed upper-cased and grouped by scope (project, module, routine), then by kind.
    Result r = run("");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Projeto\n"
                     "  Variáveis:\n"
                     "    G_UNUSED  (modA, linha 1)\n"
                     "Módulo\n"
                     "  Variáveis:\n"
                     "    M_A  (modA, linha 2)\n"
                     "    M_B  (modA, linha 3)\n"
                     "    M_C  (modB, linha 1)\n"
                     "Rotina\n"
                     "  Variáveis:\n"
                     "    LX  (modA, Init, linha 6)\n"
                     "  Constantes:\n"
                     "    K  (modB, Run, linha 3)\n");
    // Status 1 because --check found unused names.
    EXPECT_EQ(run("--check").status, 1);
}

// With --json standard output is only the JSON object, also when an action reports skipped
// lines (those go to standard error).
TEST_F(UnusedCli, JsonShapeAndReportsOnStandardError)
{
    // MODA selects modA, so the selector matches regardless of case. m_a shares its line with
    // m_keep, so only a warning is emitted for it; m_b's line is commented; modB is not selected,
    // so m_c stays.
    Result r = run("--json --comment module --module MODA");
    ASSERT_EQ(r.status, 0) << r.err;
    nlohmann::json j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["public"]["variables"],
              nlohmann::json::parse(R"([{"identifier":"G_UNUSED","module":"modA","line":1}])"));
    EXPECT_EQ(j["public"]["constants"], nlohmann::json::array());
    // Three entries (M_A, M_B, M_C): the report lists every module's variables, not only the
    // selected module's.
    EXPECT_EQ(j["module"]["variables"].size(), 3u);
    EXPECT_EQ(
        j["routine"]["constants"],
        nlohmann::json::parse(R"([{"identifier":"K","module":"modB","routine":"Run","line":3}])"));
    EXPECT_EQ(r.err, "warning: modA, linha 2 (M_A): a linha declara outros nomes além de M_A; "
                     "nada foi alterado.\n");
    // Only modA's single-name line was commented.
    EXPECT_NE(file("modA.bas").find("\r\n'Private m_b As Long\r\n"), std::string::npos);
    EXPECT_NE(file("modB.bas").find("\r\nPrivate m_c As Long\r\n"), std::string::npos);
}

TEST_F(UnusedCli, DeleteKeepsOtherNamesAndLineCount)
{
    // m_a is cut out of its shared line, and m_b's line becomes a single space instead of being
    // removed, so the line count and later line numbers stay the same.
    Result r = run("--delete module");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(file("modA.bas"), "Attribute VB_Name = \"modA\"\r\n"
                                "Public g_unused As Long\r\n"
                                "Private m_keep As Long\r\n"
                                " \r\n"
                                "Public g_used As Long\r\n"
                                "Sub Init()\r\n"
                                "    Dim lx As Long\r\n"
                                "    g_used = m_keep\r\n"
                                "End Sub\r\n");
    EXPECT_NE(file("modB.bas").find("\r\n \r\nSub Run()"), std::string::npos);
}

// With --diff standard output is only the diff, and nothing is written.
TEST_F(UnusedCli, DiffAloneOnStandardOutput)
{
    std::string before = file("modA.bas");
    Result r = run("--comment project --diff");
    ASSERT_EQ(r.status, 0) << r.err;
    // rfind with position 0 only matches at the start, so the output must begin with the diff
    // header.
    EXPECT_EQ(r.out.rfind("--- a/", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("+'Public g_unused As Long"), std::string::npos);
    // With --diff the listing goes to standard error, leaving standard output for the diff.
    EXPECT_NE(r.err.find("Projeto\n"), std::string::npos);
    EXPECT_EQ(file("modA.bas"), before);
}

TEST_F(UnusedCli, ASelectorValueNotOfferedIsAnError)
{
    std::string before = file("modB.bas");
    // Init exists only in modA, so Init:modB is not among the offered values; the error lists
    // them, and exit 2 means nothing was written.
    Result r = run("--delete routine --routine Init:modB");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("error: routine 'Init:modB' is not offered; the routine selector "
                         "offers:\n  Init:modA\n  Run:modB\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(file("modB.bas"), before);
    // --module without an action on the module scope is also rejected with status 2.
    EXPECT_EQ(run("--module modA").status, 2); // a selector without its scope
}
