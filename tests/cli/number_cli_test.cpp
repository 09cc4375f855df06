// End-to-end runs of "tolvane number" and "tolvane unnumber" on a project in a temp folder:
// exit statuses, what is written, and that a run stopped by its error trap writes nothing.
#include "support/testfiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using tolvane::test::readFile;
using tolvane::test::writeFile;

// Each test gets a fresh folder named after the process id, holding a project file that lists the
// single module modA.bas; TearDown deletes the folder, so no test sees another's files.
class NumberCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() / ("tolvane-number-cli-" + std::to_string(getpid()));
        // Clearing before creating keeps files left in a folder of the same name from showing up
        // in this run.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        // The Module entry names the component modA, which is the name "-c modA" and "-c modX" are
        // matched against below.
        writeFile(m_dir / "Proj.vbp", "Type=Exe\r\nModule=modA; modA.bas\r\nName=\"Proj\"\r\n");
    }
    void TearDown() override { fs::remove_all(m_dir); }

    /// Runs tolvane with the arguments; returns the exit status, keeps stdout and stderr.
    int run(const std::string &arguments)
    {
        // Both streams go to files in the test folder; they are read into m_out and m_err and then
        // removed, so each run starts with empty output files.
        std::string command = std::string(TOLVANE_CLI_PATH) + " " + arguments + " >" +
                              (m_dir / "out.txt").string() + " 2>" + (m_dir / "err.txt").string();
        int status = std::system(command.c_str());
        m_out = readFile(m_dir / "out.txt");
        m_err = readFile(m_dir / "err.txt");
        fs::remove(m_dir / "out.txt");
        fs::remove(m_dir / "err.txt");
        // A run that did not exit normally, such as one killed by a signal, gives -1, which no
        // expected status equals, so a crash fails the test.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path m_dir;
    std::string m_out, m_err;
};

const std::string kPlain = "Attribute VB_Name = \"modA\"\r\n"
                           "Sub A()\r\n"
                           "    If x Then\r\n"
                           "        y = 1\r\n"
                           "    End If\r\n"
                           "End Sub\r\n";
// Only the body statements get numbers, in steps of ten (10, 20, 30); Sub and End Sub stay bare,
// and the statements move four columns right: "10" plus six spaces puts If at column 8, and "20"
// plus ten spaces puts y at column 12.
const std::string kNumbered = "Attribute VB_Name = \"modA\"\r\n"
                              "Sub A()\r\n"
                              "10      If x Then\r\n"
                              "20          y = 1\r\n"
                              "30      End If\r\n"
                              "End Sub\r\n";
// Unnumbering blanks the number out instead of restoring the old indent, so If stays at column 8
// and the result differs from kPlain.
const std::string kUnnumbered = "Attribute VB_Name = \"modA\"\r\n"
                                "Sub A()\r\n"
                                "        If x Then\r\n"
                                "            y = 1\r\n"
                                "        End If\r\n"
                                "End Sub\r\n";

TEST_F(NumberCommand, NumbersChecksAndUnnumbers)
{
    fs::path module = m_dir / "modA.bas";
    writeFile(module, kPlain);
    std::string vbp = (m_dir / "Proj.vbp").string();

    // With --check, status 1 means lines still need numbers; --dry-run exits 0 and leaves the file
    // unchanged.
    EXPECT_EQ(1, run("number --check " + vbp)) << m_err;
    EXPECT_EQ(0, run("number --dry-run " + vbp)) << m_err;
    EXPECT_EQ(kPlain, readFile(module));

    EXPECT_EQ(0, run("number " + vbp)) << m_err;
    EXPECT_EQ(kNumbered, readFile(module));
    EXPECT_NE(std::string::npos, m_out.find("Arquivos processados!"));
    EXPECT_EQ(0, run("number --check " + vbp)) << m_err;

    // Once the file is numbered, the unnumber check reports it with status 1, just as the number
    // check did before numbering.
    EXPECT_EQ(1, run("unnumber --check " + vbp)) << m_err;
    EXPECT_EQ(0, run("unnumber -c modA " + vbp)) << m_err;
    EXPECT_EQ(kUnnumbered, readFile(module));
    EXPECT_EQ(0, run("unnumber --check " + vbp)) << m_err;
}

TEST_F(NumberCommand, ErrorTrapWritesNothing)
{
    // The first lines are numbered in memory before the stray End If stops the run; none of
    // it reaches the file.
    fs::path module = m_dir / "modA.bas";
    std::string code = "Attribute VB_Name = \"modA\"\r\n"
                       "Sub A()\r\n"
                       "    x = 1\r\n"
                       "    End If\r\n"
                       "End Sub\r\n";
    writeFile(module, code);
    // Status 3 marks a run stopped by the error trap, apart from 1 (check found work) and 2 (bad
    // input, as in the next test).
    EXPECT_EQ(3, run("number " + (m_dir / "Proj.vbp").string()));
    EXPECT_EQ(code, readFile(module));
    EXPECT_NE(std::string::npos,
              m_err.find("error: Erro processando rotina A no arquivo modA\nDescrição: Chamada de "
                         "procedimento ou argumento inválido"))
        << m_err;
}

TEST_F(NumberCommand, UnknownComponentIsBadInput)
{
    writeFile(m_dir / "modA.bas", kPlain);
    // An unknown component name gives status 2 and leaves the module unchanged.
    EXPECT_EQ(2, run("number -c modX " + (m_dir / "Proj.vbp").string()));
    EXPECT_EQ(kPlain, readFile(m_dir / "modA.bas"));
}

} // namespace
