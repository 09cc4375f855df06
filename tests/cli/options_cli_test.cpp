// Option parsing of every command that selects components or takes values: "-c NAME" takes
// one name per occurrence wherever it stands, so the paths written after it stay paths (a
// list option once took "-c modB modA.bas modB.bas" as three component names).
#include "support/testfiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using tolvane::test::readFile;
using tolvane::test::writeFile;

/// Three modules that every command would change: a statement to number, a number to remove,
/// a pop to repair and an unused local in procedure A.
std::string module(const std::string &name)
{
    return "Attribute VB_Name = \"" + name +
           "\"\r\n"
           "Private m_x As Long\r\n"
           "Sub A()\r\n"
           "    Dim loose As Long\r\n"
           "    qvPUSH \"" +
           name +
           "\", \"A\"\r\n"
           "10  y = 1\r\n"
           "    qvPOP \"x\", \"B\"\r\n"
           "End Sub\r\n";
}

struct Result {
    int status = -1;
    std::string out, err;
};

class CommandOptions : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() / ("tolvane-options-cli-" + std::to_string(getpid()));
        fs::remove_all(m_dir);
        for (const char *name : {"modA", "modB", "modC"})
            writeFile(m_dir / (std::string(name) + ".bas"), module(name));
    }
    void TearDown() override { fs::remove_all(m_dir); }

    Result run(const std::string &arguments)
    {
        const fs::path out = m_dir / "out.txt", err = m_dir / "err.txt";
        std::string command = "cd '" + m_dir.string() + "' && '" + TOLVANE_CLI_PATH + "' " +
                              arguments + " >'" + out.string() + "' 2>'" + err.string() + "'";
        Result r;
        int status = std::system(command.c_str());
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = readFile(out);
        r.err = readFile(err);
        fs::remove(out);
        fs::remove(err);
        return r;
    }

    /// The files a --diff names, in order.
    static std::string changedFiles(const std::string &diff)
    {
        std::istringstream lines(diff);
        std::string line, files;
        while (std::getline(lines, line))
            if (line.starts_with("+++ b/"))
                files += (files.empty() ? "" : " ") + line.substr(6);
        return files;
    }

    fs::path m_dir;
};

struct OptionCase {
    std::string arguments; // after the command; every case adds --diff
    int status;
    std::string changed; // the files the diff names (status 0)
    std::string error;   // in standard error (status 2)
};

TEST_F(CommandOptions, ComponentTakesOneNamePerOccurrenceWhereverItStands)
{
    const std::string all = "modA.bas modB.bas modC.bas";
    const OptionCase cases[] = {
        {all, 0, "modA.bas modB.bas modC.bas", ""},
        {"-c modB " + all, 0, "modB.bas", ""},
        {"modA.bas -c modB modB.bas modC.bas", 0, "modB.bas", ""},
        {all + " -c modB", 0, "modB.bas", ""},
        {"-c modA -c modC " + all, 0, "modA.bas modC.bas", ""},
        {"-c modC --component modA " + all, 0, "modA.bas modC.bas", ""},
        {"--component=modC " + all, 0, "modC.bas", ""},
        {"-c MODB " + all, 0, "modB.bas", ""},
        {"-c nope " + all, 2, "", "error: unknown component 'nope'; the components are:"},
        {all + " -c", 2, "", "--component: 1 required NAME missing"},
        {"-c modB", 2, "", "PATH is required"},
    };
    for (const char *command : {"number", "unnumber", "stack"}) {
        for (const OptionCase &c : cases) {
            SCOPED_TRACE(std::string(command) + " " + c.arguments);
            Result r = run(std::string(command) + " --diff " + c.arguments);
            EXPECT_EQ(r.status, c.status) << r.err;
            if (c.status == 0)
                EXPECT_EQ(changedFiles(r.out), c.changed);
            else
                EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
        }
    }
    for (const char *name : {"modA", "modB", "modC"})
        EXPECT_EQ(readFile(m_dir / (std::string(name) + ".bas")), module(name))
            << "--diff writes nothing";
}

// The value options of "unused" take one value each: the paths after them stay paths.
TEST_F(CommandOptions, UnusedValueOptionsLeaveThePathsAfterThem)
{
    const OptionCase cases[] = {
        {"--delete module --module modB modA.bas modB.bas modC.bas", 0, "modB.bas", ""},
        {"--comment routine --routine A:modC modA.bas modB.bas modC.bas", 0, "modC.bas", ""},
        {"modA.bas --delete module modB.bas --module=modA modC.bas", 0, "modA.bas", ""},
        {"--delete modA.bas modB.bas", 2, "", "--delete: modA.bas not in {project,module,routine}"},
    };
    for (const OptionCase &c : cases) {
        SCOPED_TRACE(c.arguments);
        Result r = run("unused --diff " + c.arguments);
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.status == 0)
            EXPECT_EQ(changedFiles(r.out), c.changed);
        else
            EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    }
}

// --encoding on every command that reads files: utf-8 reads a file without the byte order
// mark as UTF-8 and writes it back so; without it the same bytes are ANSI (nothing guessed);
// a value other than ansi or utf-8 is bad usage.
TEST_F(CommandOptions, EncodingOption)
{
    const std::string utf8 =
        "Attribute VB_Name = \"modU\"\r\nSub A()\r\n    s = \"a\xC3\xA7\xC3\xA3o\"\r\nEnd Sub\r\n";
    writeFile(m_dir / "u" / "modU.bas", utf8);
    for (const char *command : {"count", "number", "unnumber", "stack", "unused", "gui"}) {
        SCOPED_TRACE(command);
        EXPECT_NE(run(std::string(command) + " --help").out.find("--encoding"), std::string::npos);
        Result r = run(std::string(command) + " --encoding latin1 u");
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("--encoding: latin1 not in {ansi,utf-8}"), std::string::npos) << r.err;
    }
    // The diff shows the text in UTF-8: one character read as UTF-8, two read as ANSI.
    EXPECT_NE(
        run("number --diff --encoding utf-8 u").out.find("+10      s = \"a\xC3\xA7\xC3\xA3o\""),
        std::string::npos);
    EXPECT_NE(
        run("number --diff u").out.find("+10      s = \"a\xC3\x83\xC2\xA7\xC3\x83\xC2\xA3o\""),
        std::string::npos);
    Result r = run("number --encoding UTF-8 u");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(m_dir / "u" / "modU.bas"), "Attribute VB_Name = \"modU\"\r\nSub A()\r\n10   "
                                                  "   s = \"a\xC3\xA7\xC3\xA3o\"\r\nEnd Sub\r\n");
}

} // namespace
