// End-to-end: "tolvane W" registers the add-in in vbaddin.ini and keeps the file's other entries.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

// TOLVANE_WINDOWS_DIR points the CLI at a temp folder whose vbaddin.ini already holds another
// add-in and a second section.
TEST(RegistrationCli, RegistersIntoTheWindowsFolder)
{
    fs::path dir = fs::temp_directory_path() / ("tolvane-reg-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // Binary mode writes the CRLF line ends exactly as given, so the byte comparison below is
    // exact.
    std::ofstream(dir / "vbaddin.ini", std::ios::binary)
        << "[Add-Ins32]\r\nOutro.Connect=1\r\n[Geral]\r\nx=1\r\n";
    std::string command = "TOLVANE_WINDOWS_DIR=" + dir.string() + " " + TOLVANE_CLI_PATH +
                          " -w > " + (dir / "out.txt").string();
    int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::ifstream out(dir / "out.txt");
    std::string printed((std::istreambuf_iterator<char>(out)), {});
    EXPECT_EQ(printed, "Registro concluído!\n");
    std::ifstream ini(dir / "vbaddin.ini", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(ini)), {});
    // The new entry Tolvane.Connect=0 goes at the end of [Add-Ins32], before [Geral], and every
    // other line is kept byte for byte.
    EXPECT_EQ(text, "[Add-Ins32]\r\nOutro.Connect=1\r\nTolvane.Connect=0\r\n[Geral]\r\nx=1\r\n");
    fs::remove_all(dir);
}

TEST(RegistrationCli, AFailedWriteIsAnErrorNotASuccess)
{
    // The Windows folder does not exist (a Wine prefix never started, a mistyped path).
    fs::path base = fs::temp_directory_path() / ("tolvane-regfail-" + std::to_string(::getpid()));
    fs::create_directories(base);
    fs::path dir = base / "no-windows";
    // The folder named by the variable is never created, so writing vbaddin.ini there must fail.
    std::string command = "TOLVANE_WINDOWS_DIR=" + dir.string() + " " + TOLVANE_CLI_PATH + " W > " +
                          (base / "out.txt").string() + " 2> " + (base / "err.txt").string();
    int status = std::system(command.c_str());
    // Status 2 with nothing on stdout: the success message is not printed.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2);
    std::ifstream out(base / "out.txt"), err(base / "err.txt");
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(out)), {}), "");
    std::string printed((std::istreambuf_iterator<char>(err)), {});
    // rfind with position 0 tests for a prefix: stderr must start with this text, and the reason
    // after the last ": " is left unchecked.
    EXPECT_EQ(printed.rfind("error: cannot register the add-in: cannot write " +
                                (dir / "vbaddin.ini").string() + ": ",
                            0),
              0u)
        << printed;
    // The CLI must not create the missing folder in order to write into it.
    EXPECT_FALSE(fs::exists(dir));
    fs::remove_all(base);
}

} // namespace
