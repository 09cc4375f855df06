// Saving when the file system fails: every call a save makes is made to fail in turn, and
// after each failure the originals must hold their old bytes and mode, with no temporary file
// left and the components still modified; a retry must then save everything.
#include "host/fileproject.h"
#include "host/savefs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include "support/portable.h"

namespace fs = std::filesystem;

namespace tolvane {
namespace {

enum class Call { Read, Stat, Open, Write, Fstat, Fchmod, Fchown, Fsync, Syncfs, Close, Rename, Unlink, Count };

/// The real calls, counted; a rule picks the calls that fail (returns the errno to fail with,
/// or 0), and a hook runs before each call (to change a file at a chosen moment).
class FaultyFileSystem : public NativeSaveFileSystem {
public:
    /// The errno the nth call of a kind fails with, or 0 when it runs.
    using Rule = std::function<int(Call, int n, const char *path)>;
    Rule rule = [](Call, int, const char *) { return 0; };
    std::function<void(Call, int n, const char *path)> hook;
    std::atomic<int> injected{0};

    bool readFile(const fs::path &path, std::string &bytes, FileStat &st, std::string &error) override
    {
        if (fail(Call::Read, path)) {
            error = std::strerror(errno);
            return false;
        }
        return NativeSaveFileSystem::readFile(path, bytes, st, error);
    }
    int stat(const fs::path &path, FileStat *st) override
    {
        return fail(Call::Stat, path) ? -1 : NativeSaveFileSystem::stat(path, st);
    }
    int open(const fs::path &path, int flags, mode_t mode) override
    {
        return fail(Call::Open, path) ? -1 : NativeSaveFileSystem::open(path, flags, mode);
    }
    ssize_t write(int fd, const void *data, std::size_t size) override
    {
        if (fail(Call::Write, {}))
            return errno == 0 ? 0 : -1; // errno 0 stands for a write that writes nothing
        // Short writes are legal: the caller must carry on with the rest.
        return NativeSaveFileSystem::write(fd, data, size > 7 ? size / 2 : size);
    }
    int fstat(int fd, FileStat *st) override
    {
        return fail(Call::Fstat, {}) ? -1 : NativeSaveFileSystem::fstat(fd, st);
    }
    int fchmod(int fd, mode_t mode) override
    {
        return fail(Call::Fchmod, {}) ? -1 : NativeSaveFileSystem::fchmod(fd, mode);
    }
    int fchown(int fd, uid_t uid, gid_t gid) override
    {
        return fail(Call::Fchown, {}) ? -1 : NativeSaveFileSystem::fchown(fd, uid, gid);
    }
    int fsync(int fd) override { return fail(Call::Fsync, {}) ? -1 : NativeSaveFileSystem::fsync(fd); }
    int syncfs(int fd) override { return fail(Call::Syncfs, {}) ? -1 : NativeSaveFileSystem::syncfs(fd); }
    int close(int fd) override
    {
        // Linux releases the descriptor even when close reports an error.
        bool failing = fail(Call::Close, {});
        int error = errno;
        NativeSaveFileSystem::close(fd);
        errno = error;
        return failing ? -1 : 0;
    }
    int rename(const fs::path &from, const fs::path &to) override
    {
        return fail(Call::Rename, to) ? -1 : NativeSaveFileSystem::rename(from, to);
    }
    int unlink(const fs::path &path) override
    {
        return fail(Call::Unlink, path) ? -1 : NativeSaveFileSystem::unlink(path);
    }

    /// For Write: true when the nth write is to write nothing and return 0.
    std::function<bool(int n)> zeroWrite = [](int) { return false; };

private:
    bool fail(Call call, const fs::path &file)
    {
        int n = ++m_counts[static_cast<int>(call)];
        const std::string name = file.string();
        const char *path = file.empty() ? nullptr : name.c_str();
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
    return "Attribute VB_Name = \"" + name + "\"\r\nOption Explicit\r\n' vers\xE3o antiga\r\nSub A()\r\nEnd Sub\r\n";
}

/// Three changed files in two folders and one unchanged, with different modes.
class SaveFaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() / ("tolvane-savefault-" + std::to_string(test::processId()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        m_files.clear();
        m_modes.clear();
        m_new.clear();
        add("Modulos/modA.bas", moduleText("modA"), 0640);
        add("Modulos/modB.bas", moduleText("modB"), 0644);
        add("Comum/modC.bas", moduleText("modC"), 0600);
        add("Comum/modD.bas", kUnchanged, 0664);
        m_vbe = openProjects({m_dir / "Modulos/modA.bas", m_dir / "Modulos/modB.bas", m_dir / "Comum/modC.bas",
                              m_dir / "Comum/modD.bas"},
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
            EXPECT_EQ(read(m_dir / m_files[i].first), m_files[i].second) << m_files[i].first << " " << when;
            EXPECT_EQ(modeOf(m_dir / m_files[i].first), m_modes[i]) << m_files[i].first << " " << when;
        }
        EXPECT_EQ(temporaryFiles(), std::vector<std::string>{}) << when;
        EXPECT_EQ(m_vbe->changedComponents().size(), 3u) << when;
    }
    void expectSaved(const std::string &when)
    {
        for (std::size_t i = 0; i < m_files.size(); ++i) {
            fs::path p = m_dir / m_files[i].first;
            EXPECT_EQ(read(p), m_new.count(p) ? m_new[p] : m_files[i].second) << m_files[i].first << " " << when;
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
        {"stat", Call::Stat, EIO, 3, Call::Count}, // then the stats of the saved files
        {"open/create", Call::Open, EACCES, 3, Call::Count}, // then the syncfs and folder opens
        {"write", Call::Write, ENOSPC, kAll, Call::Count},
        {"write of nothing", Call::Write, 0, kAll, Call::Count},
        {"fstat", Call::Fstat, EIO, kAll, Call::Count},
        {"chmod", Call::Fchmod, EPERM, kAll, Call::Count},
        {"chown", Call::Fchown, EPERM, 0, Call::Count},
        {"syncfs", Call::Syncfs, EIO, 0, Call::Count},
        {"fsync of a folder", Call::Fsync, EIO, kAll, Call::Count},
        {"fsync of a file", Call::Fsync, EIO, kAll, Call::Syncfs},
        {"close", Call::Close, EIO, 3, Call::Count}, // then read-only descriptors
        {"rename", Call::Rename, EXDEV, kAll, Call::Count},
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
                    return EIO;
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
                EXPECT_FALSE(hit && n <= c.mustFail) << when << ": the save went on past a failed call";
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

// When writing an original back fails too, the error names the file left with the new text,
// and where its old text is when that could be written.
TEST_F(SaveFaults, AFailedUndoSaysWhichFileHoldsWhichText)
{
    fs::path a = m_dir / "Modulos/modA.bas";
    FaultyFileSystem fsys;
    // modA is replaced, modB's rename fails, and so does writing modA back.
    fsys.rule = [](Call call, int n, const char *) { return call == Call::Rename && n >= 2 ? EIO : 0; };
    std::string error = saveError(fsys);
    EXPECT_NE(error.find("modB.bas: cannot replace the file"), std::string::npos) << error;
    EXPECT_NE(error.find(a.string() + " holds the new text; its old text is in "), std::string::npos) << error;
    EXPECT_EQ(read(a), m_new[a]);
    auto kept = temporaryFiles();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(read(kept[0]), moduleText("modA"));
    EXPECT_EQ(modeOf(kept[0]), m_modes[0]);
    EXPECT_EQ(read(m_dir / "Modulos/modB.bas"), moduleText("modB"));
    EXPECT_EQ(read(m_dir / "Comum/modC.bas"), moduleText("modC"));
    fs::remove(kept[0]);

    SetUp();
    FaultyFileSystem noSpace;
    bool renameFailed = false;
    noSpace.rule = [&](Call call, int n, const char *path) {
        if (call == Call::Rename && n == 2) {
            renameFailed = true;
            return EIO;
        }
        // Writing modA back finds no room.
        return call == Call::Open && renameFailed && std::string(path).find("modA.bas.tolvane-") != std::string::npos
                   ? ENOSPC
                   : 0;
    };
    error = saveError(noSpace);
    EXPECT_NE(error.find(a.string() + " holds the new text; its old text could not be written back"),
              std::string::npos) << error;
    EXPECT_EQ(temporaryFiles(), std::vector<std::string>{});

    // A temporary file that cannot be removed is named: modA's, after modB's cannot be
    // created, or after its own write fails.
    for (Call failing : {Call::Open, Call::Write}) {
        SetUp();
        FaultyFileSystem noUnlink;
        noUnlink.rule = [&](Call call, int n, const char *) {
            return (call == failing && n == (failing == Call::Open ? 2 : 1)) || call == Call::Unlink ? EACCES : 0;
        };
        error = saveError(noUnlink);
        EXPECT_NE(error.find("nothing was written; remove by hand:\n  " +
                             (m_dir / "Modulos" / ".modA.bas.tolvane-").string()),
                  std::string::npos)
            << error;
        EXPECT_EQ(temporaryFiles().size(), 1u);
    }
    EXPECT_EQ(read(a), moduleText("modA"));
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
        EXPECT_NE(error.find(b.string() + ": not saved, it was changed on disk"), std::string::npos) << error;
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
    EXPECT_NE(error.find(c.string() + ": not saved, it can no longer be read"), std::string::npos) << error;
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
    fs::path dir = fs::temp_directory_path() / ("tolvane-savefault-threads-" + std::to_string(test::processId()));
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
    for (int failing : {1, 100, 200}) {
        FaultyFileSystem fsys;
        fsys.rule = [&](Call call, int n, const char *) { return call == Call::Rename && n == failing ? EIO : 0; };
        EXPECT_THROW(vbe->save(fsys), SaveError) << failing;
        for (int i = 0; i < 200; ++i) {
            std::ifstream in(paths[i], std::ios::binary);
            ASSERT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), moduleText("mod" + std::to_string(i)))
                << "rename #" << failing << " failed, file " << i;
        }
        std::size_t files = 0;
        for (auto &entry : fs::directory_iterator(dir))
            files += entry.is_regular_file() ? 1 : 0;
        EXPECT_EQ(files, 200u) << "no temporary file is left";
    }
    EXPECT_EQ(vbe->save(), 200u);
    fs::remove_all(dir);
}

} // namespace
} // namespace tolvane
