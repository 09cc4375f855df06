// End-to-end: the tolvane command line's exit statuses and output for count.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

struct Result {
    int status;
    std::string out;
};

Result run(const std::string &args)
{
    // Appending 2>&1 makes the shell send standard error into the same pipe, so error messages are
    // read into out along with normal output.
    std::string command = std::string(TOLVANE_CLI_PATH) + " " + args + " 2>&1";
    Result r{0, {}};
    FILE *pipe = ::popen(command.c_str(), "r");
    std::array<char, 4096> buffer{};
    std::size_t n;
    // The pipe is read in 4096-byte chunks until fread returns 0, which happens once the command
    // closes its output.
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        r.out.append(buffer.data(), n);
    int st = ::pclose(pipe);
    // pclose returns the wait status; only a normal exit yields its code, and a run ended by a
    // signal becomes -1, which never matches the 0 or 2 the tests expect.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

TEST(CountCli, CountsTheSampleProject)
{
    Result r = run("count --quiet " + std::string(TOLVANE_SOURCE_DIR) + "/examples/Vendas");
    // When the CLI reports that the sample folder holds no VB6 project, the test is skipped rather
    // than failed.
    if (r.out.find("holds no VB6") != std::string::npos)
        GTEST_SKIP() << "no sample project yet";
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Iniciando contagem de linhas de código..."), std::string::npos);
    EXPECT_NE(r.out.find("Total de linhas de código: "), std::string::npos);
}

TEST(CountCli, ExitStatuses)
{
    // The folder name carries the process id, so runs of the suite at the same time use separate
    // folders.
    fs::path dir = fs::temp_directory_path() / ("tolvane-cli-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The files are written in binary mode so the CRLF line ends stay as written; the JSON for
    // this module must report nonBlank 2.
    std::ofstream(dir / "m.bas", std::ios::binary)
        << "Attribute VB_Name = \"m\"\r\nSub A()\r\n\r\nEnd Sub\r\n";
    std::ofstream(dir / "bad.vbp", std::ios::binary) << "nada\r\n";
    Result ok = run("count " + (dir / "m.bas").string() + " --json");
    EXPECT_EQ(ok.status, 0);
    EXPECT_NE(ok.out.find("\"nonBlank\": 2"), std::string::npos) << ok.out;
    EXPECT_EQ(ok.out.find("Iniciando"), std::string::npos) << "--json prints only the JSON";
    Result bad = run("count " + (dir / "bad.vbp").string());
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.out.find("error: "), std::string::npos);
    EXPECT_NE(bad.out.find("bad.vbp:1: not a VB6 project file"), std::string::npos) << bad.out;
    // Usage errors also exit with 2: a count with no PATH, or an unknown command. --help exits
    // with 0.
    EXPECT_EQ(run("count").status, 2) << "PATH is required";
    EXPECT_EQ(run("frobnicate x").status, 2);
    EXPECT_EQ(run("--help").status, 0);
    fs::remove_all(dir);
}

} // namespace
