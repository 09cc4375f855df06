// Hostile input given to "tolvane number" (which writes when it accepts its input): every case
// is refused with exit status 2 and a message naming the file (and line), and leaves every byte
// in its folder as it was; the cases where VB6 goes on are run to the end and their output checked.
#include "support/cliprocess.h"
#include "support/testfiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <grp.h>
#include <random>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using tolvane::test::kNobody;
using tolvane::test::readFile;
using tolvane::test::writeFile;

/// Every entry under dir, without following links: regular files by content, links by target,
/// anything else (a FIFO) by its type only.
void snapshotInto(const fs::path &root, const fs::path &dir,
                  std::map<std::string, std::string> &entries)
{
    // Only one folder level is listed at a time, and folders are walked by the recursive call.
    // Keys are paths relative to root with forward slashes, so snapshots taken at different times
    // compare key by key.
    for (const fs::directory_entry &e : fs::directory_iterator(dir)) {
        std::string name = e.path().lexically_relative(root).generic_string();
        // symlink_status does not follow links, so a link is recorded by its target and never
        // descended into. A link such as loop -> . therefore cannot make this recursion run
        // forever.
        fs::file_status st = fs::symlink_status(e.path());
        if (fs::is_symlink(st)) {
            entries[name] = "link -> " + fs::read_symlink(e.path()).string();
        } else if (fs::is_directory(st)) {
            entries[name] = "folder";
            snapshotInto(root, e.path(), entries);
        } else if (fs::is_regular_file(st)) {
            // A file without read rights is recorded as unreadable instead of being read, so the
            // mode-0 file in the unreadable test can still be snapshotted.
            entries[name] =
                ::access(e.path().c_str(), R_OK) == 0 ? "file " + readFile(e.path()) : "unreadable";
        } else {
            // Other entry types, such as a FIFO, are recorded only by their numeric file type;
            // opening a FIFO to read it could block.
            entries[name] = "type " + std::to_string(static_cast<int>(st.type()));
        }
    }
}

// A std::map is ordered by key, so two snapshots are equal only when they hold the same names with
// the same contents, links and types.
std::map<std::string, std::string> snapshot(const fs::path &dir)
{
    std::map<std::string, std::string> entries;
    snapshotInto(dir, dir, entries);
    return entries;
}

struct Result {
    // The status stays -1 when the run is killed at the deadline, and also when the process ends
    // by a signal instead of exiting.
    int status = -1; // -1: killed after hanging
    std::string out, err;
    long maxRssKb = 0;
};

/// Runs tolvane in dir with the arguments; a run that hangs is killed after a minute.
Result runIn(const fs::path &dir, const std::vector<std::string> &arguments,
             const fs::path &outputs, bool asNobody = false)
{
    // The output files live in a separate outputs folder, outside the case folder, so they never
    // show up in a case's snapshot.
    fs::path outFile = outputs / "out.txt", errFile = outputs / "err.txt";
    pid_t pid = tolvane::test::startCli(dir, arguments, outFile, errFile, asNobody);
    Result r;
    int status = 0;
    struct rusage usage {};
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        // WNOHANG makes this poll return at once; the loop checks every 5 ms. wait4 also fills
        // usage with the child's resource use, which gives the peak memory.
        pid_t done = ::wait4(pid, &status, WNOHANG, &usage);
        if (done == pid)
            break;
        // Past the deadline the child is killed and then waited for without WNOHANG, so it is
        // reaped before its output files are read.
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::wait4(pid, &status, 0, &usage);
            status = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // After a kill, status was set to -1, so r.status keeps its default -1 and is never read from
    // a wait status.
    if (status != -1 && WIFEXITED(status))
        r.status = WEXITSTATUS(status);
    // On Linux ru_maxrss is reported in kilobytes, which is why the field can be compared directly
    // with KB bounds.
    r.maxRssKb = usage.ru_maxrss;
    r.out = readFile(outFile);
    r.err = readFile(errFile);
    return r;
}

// Numbering replaces the four-space indent with an eight-column field: "10" followed by six
// spaces, so "    x = 1" becomes "10      x = 1".
const std::string kModA = "Attribute VB_Name = \"modA\"\r\nSub A()\r\n    x = 1\r\nEnd Sub\r\n";
const std::string kModANumbered =
    "Attribute VB_Name = \"modA\"\r\nSub A()\r\n10      x = 1\r\nEnd Sub\r\n";
const std::string kModB = "Attribute VB_Name = \"modB\"\r\nSub B()\r\n    y = 2\r\nEnd Sub\r\n";
const std::string kModBNumbered =
    "Attribute VB_Name = \"modB\"\r\nSub B()\r\n10      y = 2\r\nEnd Sub\r\n";

std::string vbp(const std::string &lines)
{
    return "Type=Exe\r\n" + lines;
}

// The text starts with the byte-order mark (FE FF for big-endian, FF FE for little-endian), and
// each ASCII byte is paired with a NUL. Dropping the first two bytes leaves mark-less text full of
// NULs.
std::string utf16(const std::string &ascii, bool bigEndian)
{
    std::string s = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char c : ascii)
        s += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
    return s;
}

/// Bytes that are no text at all, NUL bytes among them.
std::string binaryBytes()
{
    // A fixed seed gives the same bytes on every run. Byte 100 is forced to NUL so the NUL check
    // fires whatever the random bytes are.
    std::mt19937 random(7);
    std::string s(4096, '\0');
    for (char &c : s)
        c = static_cast<char>(random() & 0xFF);
    s[100] = '\0';
    return s;
}

class HostileInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The root is named by process id and cleared first, so leftovers from an earlier run with
        // the same id cannot leak into snapshots.
        m_root = fs::temp_directory_path() / ("tolvane-hostile-" + std::to_string(::getpid()));
        fs::remove_all(m_root);
        fs::create_directories(m_root / "outputs");
    }
    void TearDown() override
    {
        // Give back what chmod took so the folder can be removed.
        std::error_code ec;
        // The error_code overloads keep teardown from throwing. The unreadable file's rights are
        // restored first so remove_all can delete it.
        if (!m_unreadable.empty())
            fs::permissions(m_unreadable, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(m_root, ec);
    }

    Result run(const fs::path &dir, const std::vector<std::string> &arguments,
               bool asNobody = false)
    {
        return runIn(dir, arguments, m_root / "outputs", asNobody);
    }

    /// A run of "number ARGUMENTS" in a fresh folder m_root/folder holding those files, made
    /// ready by prepare; with the folder's snapshot taken just before the run.
    struct CaseRun {
        fs::path dir;
        std::map<std::string, std::string> before;
        Result result;
    };
    // The steps run in a fixed order: write the files, run prepare to make links, pipes and modes,
    // take the snapshot, then run. Taking the snapshot after prepare makes the links and pipes
    // part of before.
    CaseRun numberIn(const std::string &folder,
                     const std::vector<std::pair<std::string, std::string>> &files,
                     const std::function<void(const fs::path &)> &prepare,
                     const std::vector<std::string> &arguments)
    {
        CaseRun c;
        c.dir = m_root / folder;
        fs::create_directories(c.dir);
        for (const auto &[name, bytes] : files)
            writeFile(c.dir / name, bytes);
        if (prepare)
            prepare(c.dir);
        c.before = snapshot(c.dir);
        std::vector<std::string> all{"number"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        c.result = run(c.dir, all);
        return c;
    }

    fs::path m_root;
    fs::path m_unreadable; // a file made unreadable, to give back its rights
};

struct RefusedCase {
    const char *what;
    std::vector<std::pair<std::string, std::string>> files; // path in the folder, bytes
    std::function<void(const fs::path &)> prepare;          // links, pipes, modes
    std::vector<std::string> arguments;                     // after "number"
    std::string expected;                                   // in standard error
};

TEST_F(HostileInput, RefusedWithFileLineAndNothingWritten)
{
    const std::string projA = vbp("Module=modA; modA.bas\r\n");
    const RefusedCase cases[] = {
        {"binary module",
         {{"P.vbp", projA}, {"modA.bas", binaryBytes()}},
         {},
         {"P.vbp"},
         "error: modA.bas:1: the file holds NUL bytes"},
        {"NUL inside a line",
         {{"P.vbp", projA}, {"modA.bas", std::string("Sub A()\r\n  x = 1\r\n  y\0 = 2\r\n", 27)}},
         {},
         {"P.vbp"},
         "error: modA.bas:3: the file holds NUL bytes"},
        {"UTF-16 LE module",
         {{"modA.bas", utf16(kModA, false)}},
         {},
         {"modA.bas"},
         "error: modA.bas:1: the file is UTF-16 text"},
        {"UTF-16 BE module",
         {{"modA.bas", utf16(kModA, true)}},
         {},
         {"modA.bas"},
         "error: modA.bas:1: the file is UTF-16 text"},
        {"UTF-16 without a mark",
         {{"modA.bas", utf16(kModA, false).substr(2)}},
         {},
         {"modA.bas"},
         "error: modA.bas:1: the file holds NUL bytes"},
        {"UTF-8 module with a character beyond Windows-1252",
         {{"P.vbp", projA}, {"modA.bas", "\xEF\xBB\xBF" + kModA + "' \xE2\x82\xAC \xCE\xA9\r\n"}},
         {},
         {"P.vbp"},
         "error: modA.bas:5: column 5: the character U+03A9 \"\xCE\xA9\" is not in the ANSI code "
         "page (Windows-1252)"},
        {"UTF-8 project with a mark",
         {{"P.vbp", "\xEF\xBB\xBF" + projA}, {"modA.bas", kModA}},
         {},
         {"P.vbp"},
         "error: P.vbp:1: not a VB6 project file: the file is UTF-8 text"},
        {"UTF-16 project",
         {{"P.vbp", utf16(projA, false)}, {"modA.bas", kModA}},
         {},
         {"P.vbp"},
         "error: P.vbp:1: not a VB6 project file: the file is UTF-16 text"},
        {"UTF-16 group",
         {{"G.vbg", utf16("VBGROUP 5.0\r\nProject=P.vbp\r\n", false)},
          {"P.vbp", projA},
          {"modA.bas", kModA}},
         {},
         {"G.vbg"},
         "error: G.vbg:1: not a VB6 project group: the file is UTF-16 text"},
        {"project lists itself",
         {{"P.vbp", vbp("Module=modA; modA.bas\r\nModule=modP; .\\p.VBP\r\n")},
          {"modA.bas", kModA}},
         {},
         {"P.vbp"},
         "error: P.vbp:3: the project lists itself as a component"},
        {"project lists another project",
         {{"P.vbp", vbp("Module=modA; modA.bas\r\nClass=cQ; Q.vbp\r\n")},
          {"Q.vbp", projA},
          {"modA.bas", kModA}},
         {},
         {"P.vbp"},
         "error: P.vbp:3: the component Q.vbp is a project or group file"},
        {"group lists itself",
         {{"G.vbg", "VBGROUP 5.0\r\nProject=P.vbp\r\nProject=G.vbg\r\n"},
          {"P.vbp", projA},
          {"modA.bas", kModA}},
         {},
         {"G.vbg"},
         "error: G.vbg:3: the group lists itself as a project"},
        {"group lists a module",
         {{"G.vbg", "VBGROUP 5.0\r\nProject=modA.bas\r\n"}, {"modA.bas", kModA}},
         {},
         {"G.vbg"},
         "error: G.vbg:2: the group lists modA.bas, which is not a project file (.vbp)"},
        {"group lists a project twice",
         {{"G.vbg", "VBGROUP 5.0\r\nProject=P.vbp\r\nProject=.\\P.VBP\r\n"},
          {"P.vbp", projA},
          {"modA.bas", kModA}},
         {},
         {"G.vbg"},
         "error: G.vbg:3: the group lists the project .\\P.VBP twice"},
        {"project given twice",
         {{"P.vbp", projA}, {"modA.bas", kModA}},
         {},
         {"P.vbp", "./P.vbp"},
         "error: ./P.vbp: the project is opened twice (also as P.vbp)"},
        {"names differing only in case",
         {{"P.vbp", vbp("Module=modA; a1.bas\r\nModule=MODA; a2.bas\r\n")},
          {"a1.bas", kModA},
          {"a2.bas", "Attribute VB_Name = \"MODA\"\r\nSub B()\r\n  y = 1\r\nEnd Sub\r\n"}},
         {},
         {"P.vbp"},
         "error: P.vbp:3: the component name 'MODA' of a2.bas is taken by the component at P.vbp:2 "
         "(VB6 ignores letter case"},
        {"a form and a module of one name",
         {{"P.vbp", vbp("Form=frmA.frm\r\nModule=frmA; frmA.bas\r\n")},
          {"frmA.frm",
           "VERSION 5.00\r\nBegin VB.Form frmA\r\nEnd\r\nAttribute VB_Name = \"frmA\"\r\n"},
          {"frmA.bas", "Attribute VB_Name = \"frmA\"\r\n"}},
         {},
         {"P.vbp"},
         "error: P.vbp:3: the component name 'frmA' of frmA.bas is taken"},
        {"every component missing",
         {{"P.vbp", vbp("Module=modA; ..\\Elsewhere\\modA.bas\r\nModule=modB; modB.bas\r\n")}},
         {},
         {"P.vbp"},
         "error: P.vbp: none of the component files the project lists (2) exists"},
        {"symbolic link to itself",
         {},
         [](const fs::path &d) { fs::create_symlink("self.bas", d / "self.bas"); },
         {"self.bas"},
         "error: self.bas: the symbolic link leads nowhere (it loops or its target is missing)"},
        {"pipe named like a module",
         {},
         [](const fs::path &d) { ::mkfifo((d / "modA.bas").c_str(), 0644); },
         {"modA.bas"},
         "error: modA.bas: not a regular file"},
        {"empty group",
         {{"G.vbg", ""}},
         {},
         {"G.vbg"},
         "error: G.vbg: not a VB6 project group: the file is empty"},
        // Old Mac line ends would read as one line: the check would pass and the project list nothing.
        {"module with CR line ends",
         {{"modA.bas", "Attribute VB_Name = \"modA\"\rSub A()\r    x = 1\rEnd Sub\r"}},
         {},
         {"modA.bas"},
         "error: modA.bas:1: the lines end in a carriage return alone (old Mac text)"},
        {"project with CR line ends",
         {{"P.vbp", "Type=Exe\rModule=modA; modA.bas\r"}, {"modA.bas", kModA}},
         {},
         {"P.vbp"},
         "error: P.vbp:1: not a VB6 project file: the lines end in a carriage return alone"},
    };
    // Each case runs in its own folder, named 1, 2, 3 and so on under the root, so no case sees
    // another case's files.
    int index = 0;
    for (const RefusedCase &c : cases) {
        SCOPED_TRACE(c.what);
        CaseRun outcome = numberIn(std::to_string(++index), c.files, c.prepare, c.arguments);
        const Result &r = outcome.result;
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find(c.expected), std::string::npos) << r.err;
        // The snapshot must match the one taken before the run: no byte changed, no file was
        // created and none was removed.
        EXPECT_EQ(snapshot(outcome.dir), outcome.before);
    }
}

TEST_F(HostileInput, UnreadableFileIsRefused)
{
    fs::path dir = m_root / "unreadable";
    writeFile(dir / "P.vbp", vbp("Module=modA; modA.bas\r\nModule=modB; modB.bas\r\n"));
    writeFile(dir / "modA.bas", kModA);
    writeFile(dir / "modB.bas", kModB);
    // The path is stored before chmod so TearDown gives the rights back even if an assertion below
    // fails.
    m_unreadable = dir / "modB.bas";
    ::chmod(m_unreadable.c_str(), 0);
    // Root reads any file: run the command as nobody then, which may read the rest (and
    // write its output files, made beforehand).
    const bool asNobody = ::geteuid() == 0;
    if (asNobody) {
        fs::create_directories(m_root / "outputs");
        // Running as nobody, the command must be able to write its output files, so root creates
        // them first and hands them to nobody.
        for (const char *name : {"out.txt", "err.txt"}) {
            writeFile(m_root / "outputs" / name, "");
            ::chown((m_root / "outputs" / name).c_str(), kNobody, kNobody);
        }
    } else if (::access((dir / "modB.bas").c_str(), R_OK) == 0) {
        GTEST_SKIP() << "running with rights that read any file";
    }
    // The --version probe shows whether nobody can reach and run the built binary at all, before
    // the real run is judged.
    if (asNobody && run(dir, {"--version"}, true).status != 0)
        GTEST_SKIP() << "nobody cannot run the command where it was built";
    Result r = run(dir, {"number", "P.vbp"}, asNobody);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("error: modB.bas: cannot open: Permission denied"), std::string::npos)
        << r.err;
    // modA.bas was readable, yet it must be untouched: the refusal comes before any write.
    EXPECT_EQ(readFile(dir / "modA.bas"), kModA);
}

TEST_F(HostileInput, HugeLineIsRefusedWithoutHoldingItTwice)
{
    fs::path dir = m_root / "longline";
    // 50u << 20 is 52,428,800 bytes, one line far beyond the 65536-byte limit.
    const std::size_t size = 50u << 20;
    {
        fs::create_directories(dir);
        std::ofstream out(dir / "big.bas", std::ios::binary);
        out << "Attribute VB_Name = \"big\"\r\nSub A()\r\n"
            << std::string(size, 'x') << "\r\nEnd Sub\r\n";
    }
    const auto before = fs::file_size(dir / "big.bas");
    Result r = run(dir, {"number", "big.bas"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("error: big.bas:3: the line is longer than 65536 bytes"),
              std::string::npos)
        << r.err;
    // The file is read once; nothing splits the line into copies.
    EXPECT_LT(r.maxRssKb, static_cast<long>(3 * size / 1024));
    // The refused file keeps its size, which shows it was not rewritten.
    EXPECT_EQ(fs::file_size(dir / "big.bas"), before);
}

// A line that numbering (eight columns) would make longer than a line may be is refused before
// anything is written: saved, the file could never be opened again.
TEST_F(HostileInput, ALineTheEditWouldMakeTooLongIsRefusedBeforeWriting)
{
    // The line is exactly length bytes: 5 for x = " plus length - 6 letters plus the closing
    // quote. Numbering adds eight columns, so 65528 becomes 65536 and fits, while 65529 and 65536
    // go over.
    for (std::size_t length : {65528u, 65529u, 65536u}) {
        SCOPED_TRACE(length);
        const std::string line = "x = \"" + std::string(length - 6, 'a') + "\"";
        const std::string text =
            "Attribute VB_Name = \"m\"\r\nSub A()\r\n" + line + "\r\nEnd Sub\r\n";
        CaseRun c = numberIn("long" + std::to_string(length), {{"m.bas", text}}, {}, {"m.bas"});
        if (length + 8 <= 65536) {
            EXPECT_EQ(c.result.status, 0) << c.result.err;
            EXPECT_EQ(readFile(c.dir / "m.bas"),
                      "Attribute VB_Name = \"m\"\r\nSub A()\r\n10      " + line +
                          "\r\nEnd Sub\r\n");
            // Counting the numbered file shows it can be opened again after saving.
            EXPECT_EQ(run(c.dir, {"count", "m.bas"}).status, 0);
        } else {
            EXPECT_EQ(c.result.status, 2) << c.result.err;
            EXPECT_NE(
                c.result.err.find(
                    "error: m.bas:3: not saved, the new text could not be opened again (the line "
                    "is longer than 65536 bytes"),
                std::string::npos)
                << c.result.err;
            // In the refused cases, nothing in the folder changed.
            EXPECT_EQ(snapshot(c.dir), c.before);
        }
    }
}

// A file near 4 GB would wrap the line table's offsets: files over 1 GB are refused unread.
TEST_F(HostileInput, FilesOverAGigabyteAreRefused)
{
    fs::path dir = m_root / "huge";
    fs::create_directories(dir);
    writeFile(dir / "big.bas", "Attribute VB_Name = \"big\"\r\n");
    // (1 << 30) + 1 is 1,073,741,825 bytes, one byte over the limit, matching the size in the
    // message. Extending with resize_file leaves the file sparse.
    fs::resize_file(dir / "big.bas", (1ull << 30) + 1); // sparse: no disk space used
    Result r = run(dir, {"number", "big.bas"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(
        r.err.find(
            "error: big.bas: the file is too large (1073741825 bytes; files up to 1 GB are read"),
        std::string::npos)
        << r.err;
    // Peak memory under 200 MB shows the file was refused without being read into memory.
    EXPECT_LT(r.maxRssKb, 200 * 1024);
    EXPECT_EQ(fs::file_size(dir / "big.bas"), (1ull << 30) + 1);
    // Exactly one entry remains in the folder, so no temporary or output file was left beside
    // big.bas.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 1);
}

struct AcceptedCase {
    const char *what;
    std::vector<std::pair<std::string, std::string>> files;
    std::function<void(const fs::path &)> prepare;
    std::vector<std::string> arguments; // after "number"
    std::string warning;                // in standard error; empty: none at all
    // These files are checked byte by byte after the run; every other entry must be as it was
    // before.
    std::vector<std::pair<std::string, std::string>>
        after; // files that must hold these bytes afterwards
};

TEST_F(HostileInput, GoesOnWhereVB6GoesOn)
{
    const std::string form = "VERSION 5.00\r\nBegin VB.Form frmA\r\n   Caption = \"x\"\r\nEnd\r\n"
                             "Attribute VB_Name = \"frmA\"\r\nSub A()\r\n    x = 1\r\nEnd Sub\r\n";
    const std::string formNumbered =
        "VERSION 5.00\r\nBegin VB.Form frmA\r\n   Caption = \"x\"\r\nEnd\r\n"
        "Attribute VB_Name = \"frmA\"\r\nSub A()\r\n10      x = 1\r\nEnd Sub\r\n";
    const std::string frx = binaryBytes();
    // This module lies under root/shared, outside every case folder, so its edit is checked after
    // the loop, apart from the snapshots.
    const std::string absolute = (m_root / "shared" / "modB.bas").string();
    writeFile(absolute, kModB);
    // In the shared-modules case, ..\COMMON\moda.BAS matches Common/modA.bas, showing that
    // backslashes and letter case in project paths resolve on a case-sensitive disk.
    const AcceptedCase cases[] = {
        {"a missing component is skipped",
         {{"P.vbp", vbp("Module=modA; modA.bas\r\nModule=modGone; modGone.bas\r\n")},
          {"modA.bas", kModA}},
         {},
         {"P.vbp"},
         "warning: P.vbp:3: component file not found, skipped: modGone.bas",
         {{"modA.bas", kModANumbered}}},
        {"a component behind a link loop is skipped",
         {{"P.vbp", vbp("Module=modA; modA.bas\r\nModule=modL; loop.bas\r\n")},
          {"modA.bas", kModA}},
         [](const fs::path &d) { fs::create_symlink("loop.bas", d / "loop.bas"); },
         {"P.vbp"},
         "warning: P.vbp:3: component file cannot be opened, skipped: loop.bas: the symbolic link "
         "loops",
         {{"modA.bas", kModANumbered}}},
        {"shared modules up the tree and by absolute path",
         {{"App/P.vbp",
           vbp("Module=modA; ..\\COMMON\\moda.BAS\r\nModule=modB; " + absolute + "\r\n")},
          {"Common/modA.bas", kModA}},
         {},
         {"App/P.vbp"},
         "",
         {{"Common/modA.bas", kModANumbered}}},
        {"a folder holding a loop",
         {{"modA.bas", kModA}},
         [](const fs::path &d) { fs::create_directory_symlink(".", d / "loop"); },
         {"."},
         "",
         {{"modA.bas", kModANumbered}}},
        // "link\.." is the folder the link leads to, as the system resolves it; the module there
        // is the one that was found, so it is the one edited.
        {"a path through a linked folder",
         {{"App/P.vbp", vbp("Module=modA; deep\\..\\modA.bas\r\n")},
          {"App/modA.bas", kModB},
          {"Lib/Deep/x.txt", ""},
          {"Lib/modA.bas", kModA}},
         [](const fs::path &d) { fs::create_directory_symlink("../Lib/Deep", d / "App/deep"); },
         {"App/P.vbp"},
         "",
         {{"Lib/modA.bas", kModANumbered}, {"App/modA.bas", kModB}}},
        // The project file is Windows-1252, the names on disk UTF-8 (or the same bytes, copied as they were).
        {"accented file names in any letter case",
         {{"P.vbp", vbp("Module=modA; Fun\xE7\xE3o.bas\r\nModule=modB; sub\\PRE\xC7O.BAS\r\n")},
          {"Fun\u00e7\u00e3o.bas", kModA},
          {"sub/Pre\xE7o.bas", kModB}},
         {},
         {"P.vbp"},
         "",
         {{"Fun\u00e7\u00e3o.bas", kModANumbered}, {"sub/Pre\xE7o.bas", kModBNumbered}}},
        {"the .frx beside a form is left alone",
         {{"P.vbp", vbp("Form=frmA.frm\r\n")}, {"frmA.frm", form}, {"frmA.frx", frx}},
         {},
         {"P.vbp"},
         "",
         {{"frmA.frm", formNumbered}, {"frmA.frx", frx}}},
        {"a folder with a form and its .frx",
         {{"frmA.frm", form}, {"frmA.frx", frx}},
         {},
         {"."},
         "",
         {{"frmA.frm", formNumbered}, {"frmA.frx", frx}}},
        // The IDE opens a project that lists one file twice and keeps one component; the file
        // is edited once.
        {"a component listed twice",
         {{"P.vbp",
           vbp("Module=modA; modA.bas\r\nModule=modB; modB.bas\r\nModule=modA; modA.bas\r\n")},
          {"modA.bas", kModA},
          {"modB.bas", kModB}},
         {},
         {"P.vbp"},
         "warning: P.vbp:4: the file modA.bas is listed again (first at P.vbp:2); the second "
         "listing is skipped",
         {{"modA.bas", kModANumbered}, {"modB.bas", kModBNumbered}}},
        {"one file by another path",
         {{"P.vbp", vbp("Module=modA; modA.bas\r\nModule=modA; sub\\..\\MODA.BAS\r\n")},
          {"modA.bas", kModA},
          {"sub/x.txt", ""}},
         {},
         {"P.vbp"},
         "warning: P.vbp:3: the file modA.bas is listed again (first at P.vbp:2)",
         {{"modA.bas", kModANumbered}}},
        // The other name of a hard link keeps the old text: saving puts a new file in place.
        {"one file by a hard link",
         {{"P.vbp", vbp("Module=modA; modA.bas\r\nModule=modA; other.bas\r\n")},
          {"modA.bas", kModA}},
         [](const fs::path &d) { fs::create_hard_link(d / "modA.bas", d / "other.bas"); },
         {"P.vbp"},
         "warning: P.vbp:3: the file other.bas is listed again (first at P.vbp:2)",
         {{"modA.bas", kModANumbered}, {"other.bas", kModA}}},
        {"one file by a symbolic link in a folder",
         {{"modA.bas", kModA}},
         [](const fs::path &d) { fs::create_symlink("modA.bas", d / "zlink.bas"); },
         {"."},
         "warning: ./zlink.bas: the file ./zlink.bas is listed again (first at ./modA.bas)",
         {{"modA.bas", kModANumbered}}},
        {"module files given twice",
         {{"modA.bas", kModA}},
         {},
         {"modA.bas", "./modA.bas"},
         "warning: ./modA.bas: the file ./modA.bas is listed again (first at modA.bas)",
         {{"modA.bas", kModANumbered}}},
        {"an empty project",
         {{"P.vbp", "Type=Exe\r\n"}},
         {},
         {"P.vbp"},
         "warning: P.vbp: the project lists no components; there is nothing to process",
         {{"P.vbp", "Type=Exe\r\n"}}},
        {"an empty module",
         {{"P.vbp", vbp("Module=modE; modE.bas\r\n")}, {"modE.bas", ""}},
         {},
         {"P.vbp"},
         "",
         {{"modE.bas", ""}}},
    };
    int index = 0;
    for (const AcceptedCase &c : cases) {
        SCOPED_TRACE(c.what);
        // The folder names start with ok, so they never clash with the numbered folders of the
        // refused cases.
        CaseRun outcome = numberIn("ok" + std::to_string(++index), c.files, c.prepare, c.arguments);
        const fs::path &dir = outcome.dir;
        auto &before = outcome.before;
        const Result &r = outcome.result;
        EXPECT_EQ(r.status, 0) << r.err;
        // An empty warning means standard error must be wholly empty, not just free of one
        // message.
        if (c.warning.empty())
            EXPECT_EQ(r.err, "");
        else
            EXPECT_NE(r.err.find(c.warning), std::string::npos) << r.err;
        auto after = snapshot(dir);
        // Each named file is checked, then dropped from both maps. What remains must match
        // exactly: no other file changed, appeared or vanished.
        for (const auto &[name, bytes] : c.after) {
            EXPECT_EQ(readFile(dir / name), bytes) << name;
            before.erase(name);
            after.erase(name);
        }
        EXPECT_EQ(after, before) << "only the files named changed, and no file appeared";
    }
    // The shared module is listed by absolute path in one case and must come out numbered.
    EXPECT_EQ(readFile(absolute), kModBNumbered);
}

TEST_F(HostileInput, ReadOnlyFilesCanBeCheckedAndPreviewed)
{
    fs::path dir = m_root / "readonly";
    writeFile(dir / "P.vbp", vbp("Module=modA; modA.bas\r\n"));
    writeFile(dir / "modA.bas", kModA);
    ::chmod((dir / "modA.bas").c_str(), 0444);
    ::chmod((dir / "P.vbp").c_str(), 0444);
    // Both files are read-only. --check exits 1 for this module, which still lacks line numbers,
    // and --diff shows the numbered line without writing it.
    EXPECT_EQ(run(dir, {"number", "--check", "P.vbp"}).status, 1);
    Result r = run(dir, {"number", "--diff", "P.vbp"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("+10      x = 1"), std::string::npos) << r.out;
    EXPECT_EQ(readFile(dir / "modA.bas"), kModA);
}

TEST_F(HostileInput, ModulesBeyondTheEditorsLineLimitAreRefused)
{
    // Numbers ten apart in an eight-column field fit every module the VB6 editor can hold
    // (65,534 lines); a module of two million lines is no VB6 source.
    struct Case {
        long lines;
        int status;
        std::string expected;
    } cases[] = {
        {65534, 0, ""},
        {65535, 2,
         "error: m.bas: the module has 65535 lines of code; the VB6 editor holds at most 65534"},
        {2000000, 2, "error: m.bas: the module has 2000000 lines of code"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lines);
        fs::path dir = m_root / ("lines" + std::to_string(c.lines));
        fs::create_directories(dir);
        {
            std::ofstream out(dir / "m.bas", std::ios::binary);
            out << "Attribute VB_Name = \"m\"\r\nSub A()\r\n";
            // The loop writes c.lines - 2 statements. With Sub and End Sub that makes c.lines
            // lines of code; the Attribute line is not counted.
            for (long i = 2; i < c.lines; ++i)
                out << "    x = 1\r\n";
            out << "End Sub\r\n";
        }
        // This snapshot is compared only in the refused cases, to show that nothing was written.
        auto before = snapshot(dir);
        Result r = run(dir, {"number", "m.bas"});
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.status == 0) {
            std::string text = readFile(dir / "m.bas");
            // With 65534 lines there are 65532 statements numbered 10, 20 and so on, so the last
            // is 655320: six digits plus two spaces fill the eight-column field.
            EXPECT_NE(text.find("\r\n655320  x = 1\r\nEnd Sub\r\n"), std::string::npos);
        } else {
            EXPECT_NE(r.err.find(c.expected), std::string::npos) << r.err;
            EXPECT_EQ(snapshot(dir), before);
        }
    }
}

TEST_F(HostileInput, FiveThousandComponentsAreAllProcessed)
{
    fs::path dir = m_root / "many";
    // The same builder gives both the input, with a four-space indent, and the expected output,
    // with "10" and six spaces.
    auto module = [](const std::string &name, const char *statement) {
        std::string text = "Attribute VB_Name = \"";
        text.append(name)
            .append("\"\r\nSub A()\r\n")
            .append(statement)
            .append("x = 1\r\nEnd Sub\r\n");
        return text;
    };
    std::string project = "Type=Exe\r\n";
    for (int i = 0; i < 5000; ++i) {
        std::string name = "m";
        name += std::to_string(i);
        project.append("Module=").append(name).append("; ").append(name).append(".bas\r\n");
        writeFile(dir / (name + ".bas"), module(name, "    "));
    }
    writeFile(dir / "P.vbp", project);
    Result r = run(dir, {"number", "P.vbp"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Across all 5000 modules, not a single warning may be printed.
    EXPECT_EQ(r.err, "");
    // The first, middle and last modules are sampled as evidence that every component was
    // numbered.
    for (std::string name : {"m0", "m2500", "m4999"})
        EXPECT_EQ(readFile(dir / (name + ".bas")), module(name, "10      "));
}

} // namespace
