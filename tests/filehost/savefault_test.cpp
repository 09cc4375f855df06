// Saving when the file system fails: every call a save makes is made to fail in turn, and
// after each failure the originals must hold their old bytes and mode, with no temporary file
// left and the components still modified; a retry must then save everything.
#include "filehost/fileproject.h"
#include "filehost/savefs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <csignal>
#include <map>
#include <sys/stat.h>
#include <thread>
#ifndef _WIN32
#include <sys/xattr.h>
#include <unistd.h>
#endif

#include "support/portable.h"

namespace fs = std::filesystem;

namespace tolvane {
namespace {

enum class Call {
    Read,
    Stat,
    Open,
    Write,
    Fstat,
    Fchmod,
    Fchown,
    Fsync,
    Syncfs,
    Close,
    Rename,
    Unlink,
    Link,
    Attributes,
    Lock,
    Thread,
    Count
};

/// The real calls, counted; a rule picks the calls that fail (returns the errno to fail with,
/// or 0), and a hook runs before each call (to change a file at a chosen moment).
class FaultyFileSystem : public NativeSaveFileSystem {
public:
    /// The errno the nth call of a kind fails with, or 0 when it runs.
    using Rule = std::function<int(Call, int n, const char *path)>;
    Rule rule = [](Call, int, const char *) { return 0; };
    std::function<void(Call, int n, const char *path)> hook;
    std::atomic<int> injected{0};

    bool readFile(const fs::path &path, std::string &bytes, FileStat &st,
                  std::string &error) override
    {
        if (fail(Call::Read, pathText(path).c_str())) {
            error = std::strerror(errno);
            return false;
        }
        return NativeSaveFileSystem::readFile(path, bytes, st, error);
    }
    int stat(const char *path, FileStat *st) override
    {
        return fail(Call::Stat, path) ? -1 : NativeSaveFileSystem::stat(path, st);
    }
    int open(const char *path, int flags, mode_t mode) override
    {
        return fail(Call::Open, path) ? -1 : NativeSaveFileSystem::open(path, flags, mode);
    }
    ssize_t write(int fd, const void *data, std::size_t size) override
    {
        if (fail(Call::Write, nullptr))
            return errno == 0 ? 0 : -1; // errno 0 stands for a write that writes nothing
        // Short writes are legal: the caller must carry on with the rest.
        return NativeSaveFileSystem::write(fd, data, size > 7 ? size / 2 : size);
    }
    int fstat(int fd, FileStat *st) override
    {
        return fail(Call::Fstat, nullptr) ? -1 : NativeSaveFileSystem::fstat(fd, st);
    }
    int fchmod(int fd, mode_t mode) override
    {
        return fail(Call::Fchmod, nullptr) ? -1 : NativeSaveFileSystem::fchmod(fd, mode);
    }
    int fchown(int fd, uid_t uid, gid_t gid) override
    {
        return fail(Call::Fchown, nullptr) ? -1 : NativeSaveFileSystem::fchown(fd, uid, gid);
    }
    int fsync(int fd) override
    {
        return fail(Call::Fsync, nullptr) ? -1 : NativeSaveFileSystem::fsync(fd);
    }
    int syncfs(int fd) override
    {
        return fail(Call::Syncfs, nullptr) ? -1 : NativeSaveFileSystem::syncfs(fd);
    }
    int close(int fd) override
    {
        // Linux releases the descriptor even when close reports an error.
        bool failing = fail(Call::Close, nullptr);
        int error = errno;
        NativeSaveFileSystem::close(fd);
        errno = error;
        return failing ? -1 : 0;
    }
    int rename(const char *from, const char *to) override
    {
        return fail(Call::Rename, to) ? -1 : NativeSaveFileSystem::rename(from, to);
    }
    int unlink(const char *path) override
    {
        return fail(Call::Unlink, path) ? -1 : NativeSaveFileSystem::unlink(path);
    }
    int link(const char *existing, const char *newPath) override
    {
        return fail(Call::Link, existing) ? -1 : NativeSaveFileSystem::link(existing, newPath);
    }
    int copyAttributes(const char *from, int toFd, std::string &failed) override
    {
        if (fail(Call::Attributes, from)) {
            failed = "user.test";
            return -1;
        }
        return NativeSaveFileSystem::copyAttributes(from, toFd, failed);
    }
    int lockFolder(const char *folder, int &handle) override
    {
        return fail(Call::Lock, folder) ? -1 : NativeSaveFileSystem::lockFolder(folder, handle);
    }
    bool startThread(std::thread &thread, std::function<void()> work) override
    {
        return fail(Call::Thread, nullptr)
                   ? false
                   : NativeSaveFileSystem::startThread(thread, std::move(work));
    }
    /// An interrupt as the save sees it: set (to a signal number) from a hook or a rule.
    std::atomic<int> interrupt{0};
    int takeInterrupt() override { return interrupt.exchange(0); }

    /// For Write: true when the nth write is to write nothing and return 0.
    std::function<bool(int n)> zeroWrite = [](int) { return false; };

private:
    bool fail(Call call, const char *path)
    {
        int n = ++m_counts[static_cast<int>(call)];
        if (hook)
            hook(call, n, path);
        int error = rule(call, n, path);
        if (call == Call::Write && zeroWrite(n))
            error = 0;
        else if (error == 0)
            return false;
        ++injected;
        errno = error;
        return true;
    }

    std::atomic<int> m_counts[static_cast<int>(Call::Count)]{};
};

const std::string kUnchanged = "Attribute VB_Name = \"modD\"\r\nOption Explicit\r\n";

std::string moduleText(const std::string &name)
{
    return "Attribute VB_Name = \"" + name +
           "\"\r\nOption Explicit\r\n' vers\xE3o antiga\r\nSub A()\r\nEnd Sub\r\n";
}

/// Three changed files in two folders and one unchanged, with different modes.
class SaveFaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() /
                ("tolvane-savefault-" + std::to_string(test::processId()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        m_files.clear();
        m_modes.clear();
        m_new.clear();
        add("Modulos/modA.bas", moduleText("modA"), 0640);
        add("Modulos/modB.bas", moduleText("modB"), 0644);
        add("Comum/modC.bas", moduleText("modC"), 0600);
        add("Comum/modD.bas", kUnchanged, 0664);
        m_vbe = openProjects({m_dir / "Modulos/modA.bas", m_dir / "Modulos/modB.bas",
                              m_dir / "Comum/modC.bas", m_dir / "Comum/modD.bas"},
                             m_warnings);
        auto &components = m_vbe->VBProjects().Item(1).VBComponents();
        for (long i = 1; i <= 3; ++i)
            components.Item(i).CodeModule().ReplaceLine(2, "' vers\xE3o nova " + std::to_string(i));
        for (long i = 1; i <= 3; ++i)
            m_new[m_dir / m_files[i - 1].first] = components.Item(i).currentBytes();
    }
    void TearDown() override { fs::remove_all(m_dir); }

    void add(const std::string &relative, const std::string &bytes, mode_t mode)
    {
        fs::path p = m_dir / relative;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
        test::setMode(p, mode);
        m_files.push_back({relative, bytes});
        m_modes.push_back(modeOf(p)); // on Windows only the read-only attribute is kept
    }
    static std::string read(const fs::path &p)
    {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static unsigned modeOf(const fs::path &p) { return test::modeOf(p); }
    std::vector<std::string> temporaryFiles() const
    {
        std::vector<std::string> found;
        for (auto &entry : fs::recursive_directory_iterator(m_dir))
            if (entry.path().filename().string().find(".tolvane-") != std::string::npos)
                found.push_back(entry.path().string());
        return found;
    }
    /// Every file holds its old bytes and mode, no temporary file is left, nothing is marked saved.
    void expectOriginalsIntact(const std::string &when)
    {
        for (std::size_t i = 0; i < m_files.size(); ++i) {
            EXPECT_EQ(read(m_dir / m_files[i].first), m_files[i].second)
                << m_files[i].first << " " << when;
            EXPECT_EQ(modeOf(m_dir / m_files[i].first), m_modes[i])
                << m_files[i].first << " " << when;
        }
        EXPECT_EQ(temporaryFiles(), std::vector<std::string>{}) << when;
        EXPECT_EQ(m_vbe->changedComponents().size(), 3u) << when;
    }
    void expectSaved(const std::string &when)
    {
        for (std::size_t i = 0; i < m_files.size(); ++i) {
            fs::path p = m_dir / m_files[i].first;
            EXPECT_EQ(read(p), m_new.count(p) ? m_new[p] : m_files[i].second)
                << m_files[i].first << " " << when;
            EXPECT_EQ(modeOf(p), m_modes[i]) << m_files[i].first << " " << when;
        }
        EXPECT_EQ(temporaryFiles(), std::vector<std::string>{}) << when;
        EXPECT_TRUE(m_vbe->changedComponents().empty()) << when;
    }
    std::string saveError(SaveFileSystem &fsys)
    {
        try {
            m_vbe->save(fsys);
        } catch (const SaveError &e) {
            return e.what();
        }
        return "";
    }

    fs::path m_dir;
    std::vector<std::string> m_warnings;
    std::vector<std::pair<std::string, std::string>> m_files;
    std::vector<unsigned> m_modes;
    std::map<fs::path, std::string> m_new;
    std::unique_ptr<FileVBE> m_vbe;
};

// For each kind of call, the 1st, 2nd, ... call fails, until N is past the calls a save
// makes. After each failure the same project is saved again with the real calls: a failed
// save must leave it in a state that a later save accepts.
TEST_F(SaveFaults, EveryFailingCallLeavesTheOriginalsIntactAndARetrySaves)
{
    constexpr int kAll = 1000;
    struct Case {
        const char *name;
        Call call;
        int error;          // 0 with Write: the write writes nothing
        int mustFail;       // the first mustFail such calls fail the save; later ones may be
                            // survived (a fallback, or a descriptor that was only read)
        Call alwaysFailing; // fails every time as well (Count: none)
    };
    const Case cases[] = {
        {"re-read", Call::Read, EIO, kAll, Call::Count},
        {"stat", Call::Stat, EIO, kAll, Call::Count},
        {"open/create", Call::Open, EACCES, 3, Call::Count}, // then the syncfs and folder opens
        {"write", Call::Write, ENOSPC, kAll, Call::Count},
        {"write of nothing", Call::Write, 0, kAll, Call::Count},
        {"extended attributes", Call::Attributes, EPERM, kAll, Call::Count},
        {"chmod", Call::Fchmod, EPERM, kAll, Call::Count},
        {"chown", Call::Fchown, EPERM, 0, Call::Count},
        {"syncfs", Call::Syncfs, EIO, 0, Call::Count},
        {"fsync of a folder", Call::Fsync, EIO, kAll, Call::Count},
        {"fsync of a file", Call::Fsync, EIO, kAll, Call::Syncfs},
        {"close", Call::Close, EIO, 3, Call::Count}, // then read-only descriptors
        {"rename", Call::Rename, EXDEV, kAll, Call::Count},
        {"rename on a file system turned read-only", Call::Rename, EROFS, kAll, Call::Count},
        {"backup link", Call::Link, EROFS, kAll, Call::Count},
        // Without hard links the backups are copies.
        {"no hard links", Call::Link, EPERM, 0, Call::Count},
        {"backup copy", Call::Open, ENOSPC, 3, Call::Link},
        {"folder lock", Call::Lock, ENOLCK, 0, Call::Count}, // saved without it, with a note
    };
    for (const Case &c : cases) {
        bool hit = true;
        int n = 0;
        while (hit && n < 60) {
            ++n;
            std::string when = std::string(c.name) + " #" + std::to_string(n);
            SetUp();
            FaultyFileSystem fsys;
            hit = false;
            fsys.rule = [&](Call call, int k, const char *) {
                if (call == c.alwaysFailing)
                    return call == Call::Link ? EPERM : EIO;
                bool target = call == c.call && k == n;
                hit = hit || target;
                return target ? c.error : 0;
            };
            fsys.zeroWrite = [&](int k) {
                bool target = c.call == Call::Write && c.error == 0 && k == n;
                hit = hit || target;
                return target;
            };
            std::string error = saveError(fsys);
            if (error.empty()) {
                EXPECT_FALSE(hit && n <= c.mustFail)
                    << when << ": the save went on past a failed call";
                expectSaved(when);
            } else {
                EXPECT_TRUE(hit) << when << ": " << error;
                EXPECT_NE(error.find("nothing was"), std::string::npos) << when << ": " << error;
                expectOriginalsIntact(when);
                EXPECT_EQ(saveError(NativeSaveFileSystem::instance()), "") << when;
                expectSaved(when + ", saved again");
            }
            TearDown();
        }
        EXPECT_FALSE(hit) << c.name << ": still failing at #" << n;
        EXPECT_GT(n, 1) << c.name << ": a save makes such a call";
    }
}

/// The backup files of a save (.NAME.tolvane-...old) under the folder.
std::vector<fs::path> backupsUnder(const fs::path &dir)
{
    std::vector<fs::path> found;
    for (auto &entry : fs::recursive_directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        if (name.find(".tolvane-") != std::string::npos && name.ends_with(".old"))
            found.push_back(entry.path());
    }
    return found;
}

// The file system turns read-only in the middle of the renames: a file already replaced
// cannot be put back, and its old text stays on disk under the backup name the error gives.
TEST_F(SaveFaults, AFailedUndoSaysWhereTheOldTextIs)
{
    fs::path a = m_dir / "Modulos/modA.bas";
    FaultyFileSystem fsys;
    // modA is replaced; then every rename (modB's, and modA's undo) fails.
    fsys.rule = [](Call call, int n, const char *) {
        return call == Call::Rename && n >= 2 ? EROFS : 0;
    };
    std::string error = saveError(fsys);
    EXPECT_NE(error.find("modB.bas: cannot replace the file (Read-only file system)"),
              std::string::npos)
        << error;
    EXPECT_EQ(error.find("nothing was changed"), std::string::npos) << error;
    auto kept = backupsUnder(m_dir);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_NE(
        error.find(a.string() + " holds the new text; its old text is in " + kept[0].string()),
        std::string::npos)
        << error;
    EXPECT_EQ(read(a), m_new[a]);
    EXPECT_EQ(read(kept[0]), moduleText("modA"));
    EXPECT_EQ(modeOf(kept[0]), m_modes[0]);
    EXPECT_EQ(read(m_dir / "Modulos/modB.bas"), moduleText("modB"));
    EXPECT_EQ(read(m_dir / "Comum/modC.bas"), moduleText("modC"));
    EXPECT_EQ(temporaryFiles().size(), 1u) << "only the backup is left";

    // A temporary file that cannot be removed is named: modA's, after modB's cannot be
    // created, or after its own write fails.
    for (Call failing : {Call::Open, Call::Write}) {
        SetUp();
        FaultyFileSystem noUnlink;
        noUnlink.rule = [&](Call call, int n, const char *) {
            return (call == failing && n == (failing == Call::Open ? 2 : 1)) || call == Call::Unlink
                       ? EACCES
                       : 0;
        };
        error = saveError(noUnlink);
        EXPECT_NE(error.find("nothing was written; remove by hand:\n  " +
                             pathText(m_dir / "Modulos" / ".modA.bas.tolvane-")),
                  std::string::npos)
            << error;
        EXPECT_EQ(temporaryFiles().size(), 1u);
    }
    EXPECT_EQ(read(a), moduleText("modA"));
}

// Another program writes to a file this save already replaced, before a later file fails: the
// undo must not put the old text over that program's bytes. The file is left alone and named,
// with where its old text is.
TEST_F(SaveFaults, UndoLeavesAFileChangedAfterItWasReplaced)
{
    fs::path a = m_dir / "Modulos/modA.bas";
    for (bool byRename : {false, true}) {
        SCOPED_TRACE(byRename ? "replaced by an editor's rename" : "a line appended");
        SetUp();
        FaultyFileSystem fsys;
        std::string theirs;
        fsys.rule = [&](Call call, int n, const char *) {
            if (call != Call::Rename || n != 2)
                return 0;
            // modA holds this save's text now; another program edits it, then modB's rename fails.
            theirs = read(a) + "' outra pessoa\r\n";
            if (byRename) {
                std::ofstream(m_dir / "editor.tmp", std::ios::binary) << theirs;
                fs::rename(m_dir / "editor.tmp", a);
            } else {
                std::ofstream(a, std::ios::binary | std::ios::app) << "' outra pessoa\r\n";
            }
            return EIO;
        };
        std::string error = saveError(fsys);
        EXPECT_EQ(read(a), theirs);
        auto kept = backupsUnder(m_dir);
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(read(kept[0]), moduleText("modA"));
        EXPECT_NE(
            error.find(a.string() +
                       " was changed by another program after this save replaced it, so it was "
                       "left as it is; its old text is in " +
                       kept[0].string()),
            std::string::npos)
            << error;
        EXPECT_EQ(error.find("nothing was changed"), std::string::npos) << error;
        EXPECT_EQ(read(m_dir / "Modulos/modB.bas"), moduleText("modB"));
        EXPECT_EQ(read(m_dir / "Comum/modC.bas"), moduleText("modC"));
        TearDown();
    }
}

// Another program replaces a file right after this save renamed it: the save must not report
// success. What it still owns is undone; that program's file stays.
TEST_F(SaveFaults, AFileReplacedRightAfterItsRenameFailsTheSave)
{
    fs::path a = m_dir / "Modulos/modA.bas";
    const std::string theirs = moduleText("modA") + "' outra pessoa\r\n";
    FaultyFileSystem fsys;
    bool done = false;
    // The folders are opened for their sync once every file is renamed.
    fsys.hook = [&](Call call, int, const char *path) {
        if (call == Call::Open && !done && path == (m_dir / "Modulos").string()) {
            done = true;
            std::ofstream(m_dir / "editor.tmp", std::ios::binary) << theirs;
            fs::rename(m_dir / "editor.tmp", a);
        }
    };
    std::string error = saveError(fsys);
    EXPECT_TRUE(done);
    EXPECT_NE(error.find(a.string() +
                         ": another program changed or replaced the file right after it was saved"),
              std::string::npos)
        << error;
    EXPECT_EQ(read(a), theirs);
    EXPECT_EQ(read(m_dir / "Modulos/modB.bas"), moduleText("modB"));
    EXPECT_EQ(read(m_dir / "Comum/modC.bas"), moduleText("modC"));
    EXPECT_EQ(m_vbe->changedComponents().size(), 3u);
}

// A second save into a folder waits while another holds the folder's lock (another run of
// Tolvane saving there), and then saves.
TEST_F(SaveFaults, ASaveWaitsForTheFolderLock)
{
    int handle = -1;
    ASSERT_EQ(
        NativeSaveFileSystem::instance().lockFolder(pathText(m_dir / "Comum").c_str(), handle), 0);
    std::atomic<bool> finished{false};
    std::string error = "not run";
    std::thread saving([&] {
        error = saveError(NativeSaveFileSystem::instance());
        finished = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(finished);
    EXPECT_EQ(temporaryFiles(), std::vector<std::string>{});
    EXPECT_EQ(read(m_dir / "Modulos/modA.bas"), moduleText("modA"));
    NativeSaveFileSystem::instance().unlockFolder(handle);
    saving.join();
    EXPECT_EQ(error, "");
    expectSaved("after the lock was released");
}

// An interrupt stops the save between two steps and undoes it, whatever the step.
TEST_F(SaveFaults, AnInterruptUndoesTheSave)
{
    struct Case {
        const char *when;
        Call call;
        int n;
    } cases[] = {{"while checking", Call::Read, 2},
                 {"while writing", Call::Open, 2},
                 {"while renaming", Call::Rename, 2},
                 {"after the last rename", Call::Rename, 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.when);
        SetUp();
        FaultyFileSystem fsys;
        fsys.hook = [&](Call call, int n, const char *) {
            if (call == c.call && n == c.n)
                fsys.interrupt = SIGTERM;
        };
        int signal = 0;
        std::string error;
        try {
            m_vbe->save(fsys);
        } catch (const SaveInterrupted &e) {
            signal = e.signal();
            error = e.what();
        }
        if (c.call == Call::Rename && c.n == 3) {
            // Every file was replaced: the save is finished rather than undone.
            EXPECT_EQ(signal, 0);
            expectSaved(c.when);
        } else {
            EXPECT_EQ(signal, SIGTERM);
#ifdef _WIN32
            const char *stopped = "stopped by the console closing or the session ending";
#else
            const char *stopped = "stopped by a request to terminate (SIGTERM)";
#endif
            EXPECT_NE(error.find(stopped), std::string::npos) << error;
            expectOriginalsIntact(c.when);
        }
        TearDown();
    }
}

// The file's extended attributes and access control list go to the new file; where they
// cannot, nothing is replaced.
TEST_F(SaveFaults, ExtendedAttributesAndTheAccessListAreKept)
{
#ifdef _WIN32
    GTEST_SKIP() << "extended attributes are Linux's";
#else
    fs::path a = m_dir / "Modulos/modA.bas";
    const std::string dos = "0x20";
    if (::setxattr(a.c_str(), "user.DOSATTRIB", dos.data(), dos.size(), 0) != 0)
        GTEST_SKIP() << "the file system keeps no user attributes here: " << std::strerror(errno);
    // An access list granting user 12345 read and write: version 2, then (tag, perms, id) entries.
    std::string acl;
    auto put32 = [&](std::uint32_t v) { acl.append(reinterpret_cast<const char *>(&v), 4); };
    auto entry = [&](std::uint16_t tag, std::uint16_t perm, std::uint32_t id) {
        acl.append(reinterpret_cast<const char *>(&tag), 2);
        acl.append(reinterpret_cast<const char *>(&perm), 2);
        put32(id);
    };
    put32(2);
    entry(0x01, 6, 0xFFFFFFFFu); // owner rw
    entry(0x02, 6, 12345);       // user 12345 rw
    entry(0x04, 4, 0xFFFFFFFFu); // group r
    entry(0x10, 6, 0xFFFFFFFFu); // mask rw
    entry(0x20, 0, 0xFFFFFFFFu); // others none
    const bool withAcl =
        ::setxattr(a.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
    FileStat before{};
    ::stat(a.c_str(), &before);
    auto attribute = [](const fs::path &p, const char *name) {
        char buf[256];
        ssize_t n = ::getxattr(p.c_str(), name, buf, sizeof buf);
        return n < 0 ? std::string("(none)") : std::string(buf, static_cast<std::size_t>(n));
    };

    FaultyFileSystem failing;
    failing.rule = [](Call call, int, const char *) {
        return call == Call::Attributes ? ENOTSUP : 0;
    };
    std::string error = saveError(failing);
    EXPECT_NE(
        error.find(a.string() +
                   ": not saved, its extended attribute user.test cannot be given to the new file"),
        std::string::npos)
        << error;
    EXPECT_NE(error.find("nothing was written"), std::string::npos) << error;
    EXPECT_EQ(read(a), moduleText("modA"));

    EXPECT_EQ(saveError(NativeSaveFileSystem::instance()), "");
    EXPECT_EQ(read(a), m_new[a]);
    EXPECT_EQ(attribute(a, "user.DOSATTRIB"), dos);
    if (withAcl) {
        EXPECT_EQ(attribute(a, "system.posix_acl_access"), acl);
    }
    FileStat after{};
    ::stat(a.c_str(), &after);
    EXPECT_EQ(after.st_mode, before.st_mode);
#endif
}

// Files left by a save that was killed are removed by a later run, once their process is gone;
// only names made from the files opened are touched.
TEST_F(SaveFaults, LeftoversOfAKilledSaveAreRemoved)
{
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links need a privilege on Windows";
#else
    NativeSaveFileSystem &real = NativeSaveFileSystem::instance();
    const std::string gone = "99999999-1", mine = real.processTag();
    const std::map<std::string, bool> planted = {
        {"Modulos/.modA.bas.tolvane-" + gone + "-0123456789abcdef.old", true},
        {"Modulos/.modA.bas.tolvane-" + gone + "-fedcba9876543210.new", true},
        {"Comum/.modD.bas.tolvane-99999999-12", true}, // an earlier version's name
        {"Comum/.modC.bas.tolvane-" + mine + "-0123456789abcdef.new", false},  // a running save's
        {"Comum/.other.bas.tolvane-" + gone + "-0123456789abcdef.new", false}, // not a file opened
        {"Comum/.modC.bas.tolvane-" + gone + "-0123456789.new", false},        // not a name of ours
    };
    for (const auto &[name, removed] : planted)
        std::ofstream(m_dir / name, std::ios::binary) << "x";
    fs::create_symlink("modA.bas",
                       m_dir / ("Modulos/.modB.bas.tolvane-" + gone + "-0123456789abcdef.old"));
    EXPECT_TRUE(real.processRunning(mine));
    EXPECT_FALSE(real.processRunning(gone));

    std::vector<std::string> notes = m_vbe->removeLeftovers();
    EXPECT_EQ(notes.size(), 3u);
    for (const auto &[name, removed] : planted) {
        EXPECT_EQ(fs::exists(m_dir / name), !removed) << name;
        bool named = false;
        for (const std::string &n : notes)
            named = named || n.starts_with("removed " + (m_dir / name).string() + " (");
        EXPECT_EQ(named, removed) << name;
    }
    EXPECT_TRUE(
        fs::is_symlink(m_dir / ("Modulos/.modB.bas.tolvane-" + gone + "-0123456789abcdef.old")));
    EXPECT_NE(notes[0].find("left by an interrupted run of Tolvane, process 99999999)"),
              std::string::npos)
        << notes[0];
#endif
}

// Another program saves a file between the check and the rename: it is not overwritten, and
// what was already replaced is undone.
TEST_F(SaveFaults, AFileChangedJustBeforeItsRenameIsNotOverwritten)
{
    fs::path b = m_dir / "Modulos/modB.bas";
    const std::string theirs = moduleText("modB") + "' outra pessoa\r\n";
    for (bool replacedByRename : {false, true}) {
        SetUp();
        FaultyFileSystem fsys;
        fsys.hook = [&](Call call, int, const char *path) {
            if (call != Call::Stat || path != b.string())
                return;
            if (replacedByRename) {
                fs::path other = m_dir / "editor.tmp";
                std::ofstream(other, std::ios::binary) << theirs;
                fs::rename(other, b);
            } else {
                std::ofstream(b, std::ios::binary | std::ios::app) << "' outra pessoa\r\n";
            }
        };
        std::string error = saveError(fsys);
        EXPECT_NE(error.find(b.string() + ": not saved, it was changed on disk"), std::string::npos)
            << error;
        EXPECT_EQ(read(b), theirs);
        EXPECT_EQ(read(m_dir / "Modulos/modA.bas"), moduleText("modA"));
        EXPECT_EQ(read(m_dir / "Comum/modC.bas"), moduleText("modC"));
        EXPECT_EQ(modeOf(m_dir / "Modulos/modA.bas"), m_modes[0]);
        EXPECT_EQ(temporaryFiles(), std::vector<std::string>{});
        TearDown();
    }
}

// A read-only file (checked in to source control) is refused before anything is written; so
// is a file that can no longer be read.
TEST_F(SaveFaults, ReadOnlyOrUnreadableFileIsRefusedBeforeWriting)
{
    fs::path c = m_dir / "Comum/modC.bas";
    test::setMode(c, 0444);
    m_modes[2] = modeOf(c);
    FaultyFileSystem fsys;
    std::string error = saveError(fsys);
    EXPECT_EQ(error, c.string() + ": not saved, the file is read-only; nothing was written");
    expectOriginalsIntact("read-only");

    FaultyFileSystem unreadable;
    unreadable.rule = [&](Call call, int, const char *path) {
        return call == Call::Read && path == c.string() ? EACCES : 0;
    };
    test::setMode(c, 0644);
    m_modes[2] = modeOf(c);
    error = saveError(unreadable);
    EXPECT_NE(error.find(c.string() + ": not saved, it can no longer be read"), std::string::npos)
        << error;
    expectOriginalsIntact("unreadable");
}

} // namespace
} // namespace tolvane

namespace tolvane {
namespace {

// Thousands of files are renamed on several threads: a rename failing in the middle stops the
// others, and every file already replaced by any thread is written back.
TEST(SaveFaultsOnThreads, FailedRenameAmongManyFilesUndoesEveryThread)
{
    fs::path dir = fs::temp_directory_path() /
                   ("tolvane-savefault-threads-" + std::to_string(test::processId()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::vector<fs::path> paths;
    for (int i = 0; i < 200; ++i) {
        paths.push_back(dir / ("mod" + std::to_string(i) + ".bas"));
        std::ofstream(paths.back(), std::ios::binary) << moduleText("mod" + std::to_string(i));
    }
    std::vector<std::string> warnings;
    auto vbe = openProjects(paths, warnings);
    auto &components = vbe->VBProjects().Item(1).VBComponents();
    for (long i = 1; i <= components.Count(); ++i)
        components.Item(i).CodeModule().ReplaceLine(2, "' vers\xE3o nova");
    // The renames fall back to fewer threads, down to the calling one, where no thread starts.
    for (auto [failing, threadsStart] : {std::pair{1, 7}, {100, 7}, {200, 7}, {100, 0}, {150, 2}}) {
        FaultyFileSystem fsys;
        fsys.rule = [&](Call call, int n, const char *) {
            return (call == Call::Rename && n == failing) ||
                           (call == Call::Thread && n > threadsStart)
                       ? EAGAIN
                       : 0;
        };
        EXPECT_THROW(vbe->save(fsys), SaveError) << failing;
        for (int i = 0; i < 200; ++i) {
            std::ifstream in(paths[i], std::ios::binary);
            ASSERT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
                      moduleText("mod" + std::to_string(i)))
                << "rename #" << failing << " failed, file " << i;
        }
        std::size_t files = 0;
        for (auto &entry : fs::directory_iterator(dir))
            files += entry.is_regular_file() ? 1 : 0;
        EXPECT_EQ(files, 200u) << "no temporary file is left";
    }
    FaultyFileSystem noThreads;
    noThreads.rule = [](Call call, int, const char *) { return call == Call::Thread ? EAGAIN : 0; };
    EXPECT_EQ(vbe->save(noThreads), 200u);
    fs::remove_all(dir);
}

// The files are checked and their temporary files written on several threads: when two files
// fail, the error is the first one's in the project's order, as when they go one by one, and
// nothing is left behind.
TEST(SaveFaultsOnThreads, TheFirstFileInOrderThatFailsIsTheOneReported)
{
    fs::path dir = fs::temp_directory_path() /
                   ("tolvane-savefault-order-" + std::to_string(test::processId()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::vector<fs::path> paths;
    for (int i = 0; i < 300; ++i) {
        paths.push_back(dir / ("mod" + std::to_string(i) + ".bas"));
        std::ofstream(paths.back(), std::ios::binary) << moduleText("mod" + std::to_string(i));
    }
    auto expectUntouched = [&](const std::string &when) {
        std::size_t files = 0;
        for (auto &entry : fs::directory_iterator(dir))
            files += entry.is_regular_file() ? 1 : 0;
        EXPECT_EQ(files, 300u) << when << ": no temporary file is left";
        std::ifstream in(paths[10], std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), moduleText("mod10")) << when;
    };
    for (int round = 0; round < 5; ++round) {
        std::vector<std::string> warnings;
        auto vbe = openProjects(paths, warnings);
        auto &components = vbe->VBProjects().Item(1).VBComponents();
        for (long i = 1; i <= components.Count(); ++i)
            components.Item(i).CodeModule().ReplaceLine(2, "' vers\xE3o nova");

        // Two temporary files cannot be made: the earlier file's is named, even when it fails
        // last.
        FaultyFileSystem fsys;
        fsys.hook = [](Call call, int, const char *path) {
            if (call == Call::Open && path &&
                std::string(path).find(".mod41.bas.tolvane-") != std::string::npos)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        };
        fsys.rule = [](Call call, int, const char *path) {
            std::string p = path ? path : "";
            return call == Call::Open && (p.find(".mod277.bas.tolvane-") != std::string::npos ||
                                          p.find(".mod41.bas.tolvane-") != std::string::npos)
                       ? EACCES
                       : 0;
        };
        std::string error;
        try {
            vbe->save(fsys);
        } catch (const SaveError &e) {
            error = e.what();
        }
        EXPECT_NE(error.find((dir / ".mod41.bas.tolvane-").string()), std::string::npos) << error;
        EXPECT_NE(error.find("cannot write the temporary file"), std::string::npos) << error;
        expectUntouched("temporary files refused");

        // Two files changed on disk since they were read: the earlier one is named.
        for (int changed : {250, 73})
            std::ofstream(paths[changed], std::ios::binary | std::ios::app) << "' outro\r\n";
        FaultyFileSystem slowReader;
        slowReader.hook = [&](Call call, int, const char *path) {
            if (call == Call::Read && path == paths[73].string())
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        };
        try {
            error.clear();
            vbe->save(slowReader);
        } catch (const SaveError &e) {
            error = e.what();
        }
        EXPECT_EQ(error, paths[73].string() +
                             ": not saved, it was changed on disk after it was read; nothing "
                             "was written");
        expectUntouched("files changed on disk");
        for (int changed : {250, 73})
            std::ofstream(paths[changed], std::ios::binary)
                << moduleText("mod" + std::to_string(changed));
    }
    fs::remove_all(dir);
}

} // namespace
} // namespace tolvane
