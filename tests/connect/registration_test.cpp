// Registering the add-in in vbaddin.ini of a (temporary) Windows folder.
#include "connect/registration.h"
#include "support/portable.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace tolvane;

namespace {

// Each test gets its own temporary folder standing in for the Windows folder, and every message
// box the registration would show is recorded as "text|title|icon", so tests check both the file
// written and what the user was told.
class RegistrationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = std::filesystem::temp_directory_path() /
                ("tolvane-windows-" +
                 std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Removing first clears what an earlier run left if it stopped before TearDown, so a stale
        // vbaddin.ini cannot change the result.
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::filesystem::path ini() const { return m_dir / "vbaddin.ini"; }
    // Binary mode writes the bytes exactly as given, so CRLF and LF line ends reach the file
    // untranslated and can be compared byte for byte.
    void write(const std::string &bytes) { std::ofstream(ini(), std::ios::binary) << bytes; }
    std::string read() const
    {
        std::ifstream in(ini(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    StartupRegistration startRegistration(const std::string &arg)
    {
        // The callback keeps the icon as its integer value, which is what the tests build their
        // expected strings from.
        return addInStartup(arg, m_dir,
                            [this](std::string_view text, std::string_view title, MsgIcon icon) {
                                boxes.push_back(std::string(text) + "|" + std::string(title) + "|" +
                                                std::to_string(static_cast<int>(icon)));
                            });
    }
    /// True when the argument was taken for a registration that succeeded.
    bool start(const std::string &arg)
    {
        // NotAsked and Failed both give false here, so tests that must tell them apart call
        // startRegistration instead.
        return startRegistration(arg) == StartupRegistration::Registered;
    }

    std::filesystem::path m_dir;
    std::vector<std::string> boxes;
};

TEST_F(RegistrationTest, RegistrationArgumentsInAnyCaseWriteTheKeyAndReport)
{
    // Only a single W, bare or after one / or -, counts, in either case.
    for (std::string arg : {"W", "w", "/W", "/w", "-W", "-w"}) {
        SCOPED_TRACE(arg);
        // Removing the file and clearing the boxes each round makes every argument start with no
        // file, so the whole expected file is the freshly created one.
        std::filesystem::remove(ini());
        boxes.clear();
        EXPECT_TRUE(start(arg));
        EXPECT_EQ(read(), "[Add-Ins32]\r\nTolvane.Connect=0\r\n");
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], "Registro concluído!|Tolvane|" +
                                std::to_string(static_cast<int>(MsgIcon::Information)));
    }
}

TEST_F(RegistrationTest, OtherArgumentsDoNothing)
{
    // Extra letters, spaces, a doubled or backslash prefix, or any other word all leave the
    // request unasked.
    for (std::string arg : {"", "WW", " W", "W ", "/X", "--W", "\\W", "/W /W", "project.vbp"}) {
        SCOPED_TRACE(arg);
        EXPECT_EQ(startRegistration(arg), StartupRegistration::NotAsked);
    }
    EXPECT_FALSE(std::filesystem::exists(ini()));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(RegistrationTest, KeepsEveryOtherSectionKeyAndComment)
{
    write("; add-ins of the IDE\r\n"
          "[Add-Ins32]\r\n"
          "VBSDIAddIn.Connect=0\r\n"
          "tolvane.connect=1\r\n"
          "AppWizard.Wizard=1\r\n"
          "\r\n"
          "[Other]\r\n"
          "Key=Valor com acentuação\xE7\r\n");
    // The existing key is found whatever its case and keeps its spelling; only its value becomes
    // 0, and the byte \xE7 in another section passes through untouched.
    EXPECT_TRUE(start("/w"));
    EXPECT_EQ(read(), "; add-ins of the IDE\r\n"
                      "[Add-Ins32]\r\n"
                      "VBSDIAddIn.Connect=0\r\n"
                      "tolvane.connect=0\r\n"
                      "AppWizard.Wizard=1\r\n"
                      "\r\n"
                      "[Other]\r\n"
                      "Key=Valor com acentuação\xE7\r\n");
}

TEST_F(RegistrationTest, AddsTheSectionToAFileWithoutItKeepingItsLineEnds)
{
    write("[Other]\nA=1\n");
    EXPECT_TRUE(start("-W"));
    EXPECT_EQ(read(), "[Other]\nA=1\n[Add-Ins32]\nTolvane.Connect=0\n");
}

TEST_F(RegistrationTest, AddsTheKeyAtTheEndOfItsSection)
{
    // The key goes after the section's last key, before the blank line that leads to the next
    // section; the final line without a line end stays as it was.
    write("[Add-Ins32]\r\nA.Connect=1\r\n\r\n[Other]\r\nB=2"); // no line end at the end
    EXPECT_TRUE(start("W"));
    EXPECT_EQ(read(), "[Add-Ins32]\r\nA.Connect=1\r\nTolvane.Connect=0\r\n\r\n[Other]\r\nB=2");
    // The section name matches in any case, and a last line without a line end gets a CRLF before
    // the new key.
    write("[add-ins32]\r\nA.Connect=1");
    EXPECT_TRUE(start("W"));
    EXPECT_EQ(read(), "[add-ins32]\r\nA.Connect=1\r\nTolvane.Connect=0\r\n");
}

TEST_F(RegistrationTest, AFailedWriteIsReportedNamingTheFileAndChangesNothing)
{
    namespace fs = std::filesystem;
    // Permissions do not stop the superuser, and a folder's read-only attribute does not stop
    // writes on Windows: those cases run only where they can fail.
#ifdef _WIN32
    const bool permissionsHold = false;
#else
    // The superuser ignores permission bits, so the two permission cases are skipped when the
    // effective user id is 0.
    const bool permissionsHold = ::geteuid() != 0;
#endif
    const std::string list = "[Add-Ins32]\r\nOutro.Connect=1\r\n";
    struct Case {
        const char *name;
        bool needsPermissions;
        std::function<void()> prepare;
        std::vector<std::string> left; // what the folder holds afterwards ("-": no folder)
    };
    // Each prepare step makes the write fail one way: no folder, a folder where the list should
    // be, a folder that cannot be written, or a list that cannot be read.
    const std::vector<Case> cases = {
        {"no Windows folder", false, [&] { fs::remove_all(m_dir); }, {"-"}},
        {"the list is a folder", false, [&] { fs::create_directories(ini()); }, {"vbaddin.ini"}},
        {"read-only folder",
         true,
         [&] {
             write(list);
             test::setMode(m_dir, 0555);
         },
         {"vbaddin.ini"}},
        {"unreadable list",
         true,
         [&] {
             write(list);
             test::setMode(ini(), 0200);
         },
         {"vbaddin.ini"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsPermissions && !permissionsHold)
            continue;
        // The folder is made again each round, since the first case deletes it.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        boxes.clear();
        c.prepare();
        EXPECT_EQ(startRegistration("W"), StartupRegistration::Failed);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].find("cannot register the add-in: "), std::string::npos) << boxes[0];
        EXPECT_NE(boxes[0].find(ini().string() + ": "), std::string::npos) << boxes[0];
        EXPECT_EQ(boxes[0].find("Registro"), std::string::npos);
        EXPECT_NE(boxes[0].find("|" + std::to_string(static_cast<int>(MsgIcon::Exclamation))),
                  std::string::npos);
        // Giving the folder its write permission back lets the next round's remove_all and
        // TearDown delete its contents.
        if (fs::exists(m_dir))
            test::setMode(m_dir, 0755);
        std::vector<std::string> left;
        if (!fs::exists(m_dir))
            left.push_back("-");
        else
            for (const auto &entry : fs::directory_iterator(m_dir))
                left.push_back(entry.path().filename().string());
        EXPECT_EQ(left, c.left);
        // The list, made readable again, must still hold exactly what prepare wrote, showing a
        // failed registration leaves it unchanged.
        if (fs::is_regular_file(ini())) {
            test::setMode(ini(), 0644);
            EXPECT_EQ(read(), list);
        }
    }
}

TEST(WindowsFolder, OverrideThenEnvironmentThenWinePrefix)
{
#ifdef _WIN32
    GTEST_SKIP() << "on Windows the command line asks the system for its folder";
#endif
    test::unsetEnv("TOLVANE_WINDOWS_DIR");
    // With no override set, the WINEPREFIX folder is used.
    test::setEnv("WINEPREFIX", "/opt/prefix");
    EXPECT_EQ(windowsFolder(), std::filesystem::path("/opt/prefix/drive_c/windows"));
    test::unsetEnv("WINEPREFIX");
    // HOME keeps its value, or gets /root when unset, so the expected path can be built from
    // getenv.
    test::setEnv("HOME", ::getenv("HOME") ? ::getenv("HOME") : "/root");
    EXPECT_EQ(windowsFolder(), std::filesystem::path(::getenv("HOME")) / ".wine/drive_c/windows");
    test::setEnv("TOLVANE_WINDOWS_DIR", "/w");
    EXPECT_EQ(windowsFolder(), std::filesystem::path("/w"));
    // A folder passed in is returned as given even while TOLVANE_WINDOWS_DIR is set.
    EXPECT_EQ(windowsFolder("/given"), std::filesystem::path("/given"));
    // Unsetting again keeps the "/w" override from reaching later tests in the same process.
    test::unsetEnv("TOLVANE_WINDOWS_DIR");
}

} // namespace
