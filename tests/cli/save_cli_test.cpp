// A command whose save fails exits 2 with the reason on stderr and leaves the files as they were.
#include "support/testfiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using tolvane::test::readFile;

// Of the two modules only modB is made read-only, so the run must fail on modB alone while modA
// stays writable.
TEST(SaveCommand, ReadOnlyFileExitsTwoAndWritesNothing)
{
    // The process id keeps concurrent runs of the test binary apart, and remove_all clears
    // anything an earlier interrupted run left behind.
    fs::path dir = fs::temp_directory_path() / ("tolvane-save-cli-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string a = "Attribute VB_Name = \"modA\"\r\nSub A()\r\n    x = 1\r\nEnd Sub\r\n";
    const std::string b = "Attribute VB_Name = \"modB\"\r\nSub B()\r\n    y = 2\r\nEnd Sub\r\n";
    std::ofstream(dir / "modA.bas", std::ios::binary) << a;
    std::ofstream(dir / "modB.bas", std::ios::binary) << b;
    std::ofstream(dir / "Proj.vbp", std::ios::binary)
        << "Type=Exe\r\nModule=modA; modA.bas\r\nModule=modB; modB.bas\r\n";
    ::chmod((dir / "modB.bas").c_str(), 0444); // checked in to source control

    std::string command = std::string(TOLVANE_CLI_PATH) + " number " + (dir / "Proj.vbp").string() +
                          " >" + (dir / "out.txt").string() + " 2>" + (dir / "err.txt").string();
    // std::system returns a wait status, so WIFEXITED must hold before WEXITSTATUS means anything;
    // a CLI killed by a signal fails the ASSERT.
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_NE(readFile(dir / "err.txt")
                  .find((dir / "modB.bas").string() + ": not saved, the file is read-only"),
              std::string::npos)
        << readFile(dir / "err.txt");
    // modA is writable, so comparing it too shows that no file of the project is saved when one of
    // them cannot be.
    EXPECT_EQ(readFile(dir / "modA.bas"), a);
    EXPECT_EQ(readFile(dir / "modB.bas"), b);
    fs::remove_all(dir);
}

} // namespace
