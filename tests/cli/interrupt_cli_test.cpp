// Real signals sent to "tolvane number" while it saves, and the files a killed save leaves: an
// interrupted save ends with every file holding its old text (or, once every file was
// replaced, its new text), no temporary or backup file, and exit status 128 + the signal; a
// later run removes what a killed run left.
#include "support/cliprocess.h"
#include "support/testfiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using tolvane::test::readFile;
using tolvane::test::writeFile;

std::string module(int i)
{
    std::string name = "mod" + std::to_string(i);
    std::string text = "Attribute VB_Name = \"" + name + "\"\r\n";
    for (int p = 0; p < 20; ++p) {
        text += "Sub P" + std::to_string(p) + "()\r\n";
        for (int l = 1; l <= 10; ++l)
            text += "    x = " + std::to_string(l) + "\r\n";
        text += "End Sub\r\n";
    }
    return text;
}

class Interrupts : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() / ("tolvane-interrupt-" + std::to_string(::getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "p");
    }
    void TearDown() override { fs::remove_all(m_dir); }

    /// A project of n modules, none numbered yet; their numbered texts in m_new.
    void makeProject(int n)
    {
        m_modules = n;
        std::string vbp = "Type=Exe\r\n";
        for (int i = 0; i < n; ++i)
            vbp += "Module=mod" + std::to_string(i) + "; mod" + std::to_string(i) + ".bas\r\n";
        writeFile(m_dir / "p/P.vbp", vbp);
        resetModules();
        ASSERT_EQ(finish(start({"number", "P.vbp"})), 0);
        m_new.clear();
        for (int i = 0; i < n; ++i)
            m_new.push_back(readFile(m_dir / "p" / ("mod" + std::to_string(i) + ".bas")));
        resetModules();
    }
    void resetModules()
    {
        for (int i = 0; i < m_modules; ++i)
            writeFile(m_dir / "p" / ("mod" + std::to_string(i) + ".bas"), module(i));
    }
    /// Starts tolvane with the arguments in the project folder.
    pid_t start(const std::vector<std::string> &arguments)
    {
        return tolvane::test::startCli(m_dir / "p", arguments, m_dir / "out.txt",
                                       m_dir / "err.txt");
    }
    static int finish(pid_t pid)
    {
        int status = 0;
        ::waitpid(pid, &status, 0);
        return status;
    }
    /// 'o' where a module holds its old text, 'n' its new one, '?' anything else.
    std::string states() const
    {
        std::string s;
        for (int i = 0; i < m_modules; ++i) {
            std::string text = readFile(m_dir / "p" / ("mod" + std::to_string(i) + ".bas"));
            s += text == module(i) ? 'o' : text == m_new[static_cast<std::size_t>(i)] ? 'n' : '?';
        }
        return s;
    }
    std::vector<std::string> leftovers() const
    {
        std::vector<std::string> found;
        for (auto &e : fs::directory_iterator(m_dir / "p"))
            if (e.path().filename().string().find(".tolvane-") != std::string::npos)
                found.push_back(e.path().filename().string());
        return found;
    }

    fs::path m_dir;
    int m_modules = 0;
    std::vector<std::string> m_new;
};

/// True once the process holds SIGTERM back (its save has begun).
bool holdsInterrupts(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with("SigBlk:"))
            return (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1;
    return false;
}

// While another run saves into the folder (its lock held here), an interrupt stops the waiting
// run: nothing written, exit status 128 + the signal.
TEST_F(Interrupts, AnInterruptWhileWaitingForTheFolderStopsTheSave)
{
    makeProject(3);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        int folder = ::open((m_dir / "p").c_str(), O_RDONLY | O_DIRECTORY);
        ASSERT_EQ(::flock(folder, LOCK_EX), 0);
        pid_t pid = start({"number", "P.vbp"});
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!holdsInterrupts(pid) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::this_thread::sleep_for(std::chrono::milliseconds(50)); // at the lock by now
        ::kill(pid, signal);
        int status = finish(pid);
        ::close(folder);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
        EXPECT_NE(readFile(m_dir / "err.txt")
                      .find("while waiting for another run of Tolvane saving into"),
                  std::string::npos)
            << readFile(m_dir / "err.txt");
        EXPECT_EQ(states(), "ooo");
        EXPECT_EQ(leftovers(), std::vector<std::string>{});
    }
}

// SIGTERM at random moments of a run: every module holds its old text or every module its new
// one, and no temporary or backup file is left, whichever step the signal met.
TEST_F(Interrupts, ATerminateAtAnyMomentLeavesOldOrNewTextAndNoLitter)
{
    makeProject(150);
    const std::string allOld(150, 'o'), allNew(150, 'n');
    // How long a whole run takes here.
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(finish(start({"number", "P.vbp"})), 0);
    const auto whole = std::chrono::steady_clock::now() - t0;
    std::mt19937 random(12);
    int stopped = 0, finished = 0, killed = 0;
    for (int trial = 0; trial < 12; ++trial) {
        SCOPED_TRACE(trial);
        resetModules();
        pid_t pid = start({"number", "P.vbp"});
        std::this_thread::sleep_for(whole * (random() % 1000) / 1000);
        ::kill(pid, SIGTERM);
        int status = finish(pid);
        std::string s = states();
        if (WIFEXITED(status) && WEXITSTATUS(status) == 143) {
            ++stopped;
            EXPECT_EQ(s, allOld);
            EXPECT_NE(
                readFile(m_dir / "err.txt").find("stopped by a request to terminate (SIGTERM)"),
                std::string::npos)
                << readFile(m_dir / "err.txt");
        } else if (WIFEXITED(status)) {
            ++finished;
            EXPECT_EQ(WEXITSTATUS(status), 0) << readFile(m_dir / "err.txt");
            EXPECT_EQ(s, allNew);
        } else {
            ++killed; // before the save began, or once it was over
            EXPECT_EQ(WTERMSIG(status), SIGTERM);
            EXPECT_TRUE(s == allOld || s == allNew) << s;
        }
        EXPECT_EQ(leftovers(), std::vector<std::string>{});
    }
    std::printf("stopped in the save %d, finished %d, ended by the signal %d\n", stopped, finished,
                killed);
}

// What a killed save left (its process gone) is removed by the next run that may write, and
// the run says so; a check leaves it.
TEST_F(Interrupts, TheNextRunRemovesWhatAKilledSaveLeft)
{
    makeProject(2);
    const std::string temp = ".mod0.bas.tolvane-99999999-1-0123456789abcdef.new";
    const std::string backup = ".mod1.bas.tolvane-99999999-1-fedcba9876543210.old";
    writeFile(m_dir / "p" / temp, "half a new text");
    writeFile(m_dir / "p" / backup, module(1));
    EXPECT_EQ(WEXITSTATUS(finish(start({"number", "--check", "P.vbp"}))), 1);
    EXPECT_EQ(leftovers().size(), 2u);
    EXPECT_EQ(WEXITSTATUS(finish(start({"number", "P.vbp"}))), 0);
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
    std::string err = readFile(m_dir / "err.txt");
    EXPECT_NE(err.find("note: removed ./" + temp +
                       " (an unsaved new text of mod0.bas left by an interrupted run of "
                       "Tolvane, process 99999999)"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("note: removed ./" + backup + " (the old text of mod1.bas"),
              std::string::npos)
        << err;
    EXPECT_EQ(states(), "nn");
}

} // namespace
