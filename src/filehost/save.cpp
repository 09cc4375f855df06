// Atomic saving of changed component files.
//
// A save either replaces every changed file or leaves every original as it was:
//  1. lock each folder it writes into against other runs of Tolvane (held to the end), and
//     hold interrupts (Ctrl-C, SIGTERM, SIGHUP) so that they stop the save between steps;
//  2. refuse, before writing anything, a file that is read-only, can no longer be read, was
//     changed on disk since it was read, or whose new text would not load again (a line too
//     long, too many lines);
//  3. write each new text to a temporary file beside its original, with the original's mode,
//     owner where allowed, and extended attributes (access control list included);
//  4. make the temporary files durable (one syncfs per file system, fsync as a fallback);
//  5. for each file: check that the original is still the file that was read, keep it under a
//     backup name (a hard link, or a copy where the file system has none), rename the
//     temporary file over it;
//  6. sync the folders, check that every file replaced still holds the new text, and only then
//     remove the backups.
// When a step fails or an interrupt arrives, every temporary file is removed and every file
// already replaced is put back from its backup (the original file itself, by a rename), so the
// error can say that nothing was changed. A replaced file that no longer holds the text this
// save wrote (another program changed it meanwhile) is left as it is, and its backup is kept
// and named; so is a file whose backup cannot be renamed back.
//
// Temporary and backup files are named .NAME.tolvane-TAG-RANDOM.new and .old, where TAG tells
// the process that made them; a later run removes those whose process is gone.
#include "filehost/fileproject.h"

#include "filehost/fileio.h"
#include "filehost/savefs.h"
#include "filehost/sourcetext.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <map>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <thread>
#ifndef _WIN32
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace tolvane {

namespace {

std::string errnoText(int error)
{
#ifdef _WIN32
    // The Windows C runtime's text for it says nothing useful.
    if (error == EBUSY)
        return "the file is in use by another program";
#endif
    return std::strerror(error);
}

std::string signalName(int signal)
{
    switch (signal) {
#ifdef _WIN32
    case SIGINT: return "an interrupt (Ctrl-C)";
    case SIGBREAK: return "an interrupt (Ctrl-Break)";
    case SIGTERM: return "the console closing or the session ending";
#else
    case SIGINT: return "an interrupt (SIGINT)";
    case SIGTERM: return "a request to terminate (SIGTERM)";
    case SIGHUP: return "the terminal closing (SIGHUP)";
#endif
    }
    return "signal " + std::to_string(signal);
}

FileComponent::DiskState diskStateOf(const FileStat &st)
{
    return {static_cast<long long>(st.st_size), static_cast<long long>(st.st_mtim.tv_sec),
            static_cast<long long>(st.st_mtim.tv_nsec)};
}

/// The same file with the same size and time: nobody replaced or wrote it in between.
bool sameFile(const FileStat &a, const FileStat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

/// The folder of a file, as a path open() accepts.
std::string folderOf(const fs::path &file)
{
    std::string folder = pathText(file.parent_path());
    return folder.empty() ? "." : folder;
}

/// False (errno set) when the system denies us writing the file: permissions, a read-only
/// mount. On Windows the read-only attribute is in the mode's write bits already, and the
/// rights of an access-control list show when the file is replaced.
bool writableByUs([[maybe_unused]] const fs::path &file)
{
#ifdef _WIN32
    return true;
#else
    return ::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) == 0;
#endif
}

/// The file a save replaces: a module reached through a symbolic link (a module shared by
/// linking it into several project folders) is saved where the link leads, so that the link
/// and every other name of the file keep showing one text.
fs::path targetOf(const fs::path &path)
{
    std::error_code ec;
    if (!fs::is_symlink(path, ec))
        return path;
    fs::path resolved = fs::canonical(path, ec);
    return ec ? path : resolved;
}

/// A file a save writes: the file replaced (see targetOf) and its identity, "device:file
/// number" ("" when the file cannot be looked at).
struct SaveTarget {
    fs::path target;
    std::string id;
};

std::string idOf(const FileStat &st)
{
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

SaveTarget saveTargetOf(const fs::path &path)
{
#ifndef _WIN32
    // A name that is no link tells both at one look: the file replaced is the one named.
    FileStat st{};
    if (::lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode))
        return {path, idOf(st)};
#endif
    FileStat target{};
    return {targetOf(path), statFile(path, target) ? idOf(target) : std::string()};
}

constexpr const char *kTagMark = ".tolvane-";
constexpr const char *kTempSuffix = ".new";
constexpr const char *kBackupSuffix = ".old";

std::string hex16(std::uint64_t value)
{
    static const char digits[] = "0123456789abcdef";
    std::string s(16, '0');
    for (int i = 15; i >= 0; --i, value >>= 4)
        s[static_cast<std::size_t>(i)] = digits[value & 15];
    return s;
}

/// Creates a new file beside `original` named .NAME.tolvane-TAG-RANDOM<suffix>, RANDOM being
/// `random`, then other random numbers while the name is taken. Returns the descriptor, or -1
/// with errno.
int createBeside(SaveFileSystem &fsys, const fs::path &original, const std::string &tag,
                 const char *suffix, mode_t mode, std::uint64_t random, fs::path &made)
{
    const std::string stem =
        std::string(".").append(pathText(original.filename())) + kTagMark + tag + "-";
    for (int attempt = 0; attempt < 16; ++attempt) {
        if (attempt > 0)
            random = fsys.randomNumber();
        made = original.parent_path() / pathFromUtf8(stem + hex16(random) + suffix);
        int fd = fsys.open(pathText(made).c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

/// Fills the new file fd with bytes, gives it the mode, owner (where allowed) and extended
/// attributes of `like` (the file at likePath), syncs it when sync is set, and closes it.
/// Returns false with errno kept on failure (the descriptor is closed either way); a failed
/// attribute is named in attribute.
bool fillNewFile(SaveFileSystem &fsys, int fd, const std::string &bytes, const FileStat &like,
                 const fs::path &likePath, bool sync, std::string &attribute)
{
    const mode_t mode = like.st_mode & 07777;
    bool ok = true;
    std::size_t done = 0;
    while (ok && done < bytes.size()) {
        ssize_t n = fsys.write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            errno = ENOSPC; // a write that makes no progress would loop for ever
        if (n <= 0)
            ok = false;
        else
            done += static_cast<std::size_t>(n);
    }
    // Samba's DOS attributes, an access control list granting a colleague write access: the
    // new file must carry what the old one did. The list comes before the mode, which sets
    // its mask.
    if (ok && fsys.copyAttributes(pathText(likePath).c_str(), fd, attribute) != 0)
        ok = false;
    // The umask may have taken bits away: a file saved without its mode is not saved right.
    if (ok && fsys.fchmod(fd, mode) != 0)
        ok = false;
    if (ok && fsys.fchown(fd, like.st_uid, like.st_gid) != 0) {
        // Keeping another owner needs privileges; the file stays the user's own.
    }
    if (ok && sync && fsys.fsync(fd) != 0)
        ok = false;
    int error = errno;
    if (fsys.close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    errno = error;
    return ok;
}

/// Syncs each folder; returns the first folder whose sync failed, with its error, or "".
std::string syncFolders(SaveFileSystem &fsys, const std::set<std::string> &folders, int &error)
{
    std::string failed;
    for (const std::string &folder : folders) {
        int fd = fsys.open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
        if (fd < 0)
            continue; // a folder that cannot be opened for reading cannot be synced either
        if (fsys.fsync(fd) != 0 && failed.empty()) {
            failed = folder;
            error = errno;
        }
        fsys.close(fd);
    }
    return failed;
}

/// Most threads a step of the save runs on while it works on the files' bytes.
constexpr std::size_t kMaxThreads = 8;
/// Most threads removing files: removing a file can wait for the disk (a file system mounted
/// with discard tells the disk of every block freed, and waits for it), and the disk serves
/// many such requests at once.
constexpr std::size_t kMaxRemovalThreads = 32;

/// Runs work(k, slot) for k in [0, count) on up to maxThreads threads (the calling one
/// included) while keepGoing() holds; slot (below maxThreads) is the thread's own, for what a
/// thread reuses from one file to the next. Where threads cannot be started, fewer do all the
/// work.
template <class Work, class KeepGoing>
void forEachInParallel(SaveFileSystem &fsys, std::size_t count, std::size_t maxThreads, Work work,
                       KeepGoing keepGoing)
{
    std::atomic<std::size_t> next{0};
    auto worker = [&](std::size_t slot) {
        for (std::size_t k = next++; k < count && keepGoing(); k = next++)
            work(k, slot);
    };
    const std::size_t wanted = std::min<std::size_t>(maxThreads, (count + 31) / 32);
    std::vector<std::thread> pool;
    for (std::size_t t = 1; t < wanted; ++t) {
        std::thread thread;
        if (!fsys.startThread(thread, [&worker, t] { worker(t); }))
            break;
        pool.push_back(std::move(thread));
    }
    worker(0);
    for (auto &t : pool)
        t.join();
}

/// The first failure, in the order of the files, of a step run on several threads: the one a
/// step going through the files one by one would have stopped at. Files after a failure are
/// skipped; every file before it is still done, since its index was taken earlier.
class FirstFailure {
public:
    explicit FirstFailure(std::size_t count) : m_first(count), m_count(count) {}
    /// False when an earlier file failed already: file k need not be done.
    bool worthDoing(std::size_t k) const { return k < m_first.load(); }
    void fail(std::size_t k)
    {
        std::size_t seen = m_first.load();
        while (k < seen && !m_first.compare_exchange_weak(seen, k)) {
        }
    }
    /// The index of the first file that failed, or nothing.
    std::optional<std::size_t> index() const
    {
        std::size_t k = m_first.load();
        return k < m_count ? std::optional<std::size_t>(k) : std::nullopt;
    }

private:
    std::atomic<std::size_t> m_first;
    std::size_t m_count;
};

/// Interrupts are held for the lifetime of this object.
class InterruptHold {
public:
    explicit InterruptHold(SaveFileSystem &fsys) : m_fsys(fsys), m_held(fsys.holdInterrupts()) {}
    ~InterruptHold() { m_fsys.releaseInterrupts(m_held); }
    InterruptHold(const InterruptHold &) = delete;
    InterruptHold &operator=(const InterruptHold &) = delete;

private:
    SaveFileSystem &m_fsys;
    unsigned long m_held;
};

/// The folder locks taken, released when this object goes.
class FolderLocks {
public:
    explicit FolderLocks(SaveFileSystem &fsys) : m_fsys(fsys) {}
    ~FolderLocks()
    {
        for (int h : m_handles)
            m_fsys.unlockFolder(h);
    }
    FolderLocks(const FolderLocks &) = delete;
    FolderLocks &operator=(const FolderLocks &) = delete;
    void add(int handle) { m_handles.push_back(handle); }

private:
    SaveFileSystem &m_fsys;
    std::vector<int> m_handles;
};

/// A folder by its identity: two paths of one folder are locked once, and every run locks
/// folders in the same order.
struct FolderKey {
    decltype(FileStat::st_dev) dev = 0;
    decltype(FileStat::st_ino) ino = 0;
    auto operator<=>(const FolderKey &) const = default;
};

/// How long a save waits for another run of Tolvane saving into the same folder.
constexpr auto kLockWait = std::chrono::seconds(60);

/// One file to replace.
struct Pending {
    FileComponent *component = nullptr;
    fs::path target;    // the file replaced: the component's path, or where its link leads
    FileStat checked{}; // the original as checked before writing
    FileStat written{}; // the temporary file once written: what the target is after the rename
    fs::path temp;      // beside the original
    fs::path backup;    // the original's other name while the save runs
    std::uint64_t tempRandom = 0, backupRandom = 0; // the random parts of their names, first tried
    bool tempExists = false;
    bool backupExists = false;
    bool renamed = false;
    /// The new text as opening the file would read it (checked before writing): its bytes are
    /// written, and it becomes the component's text once saved.
    std::unique_ptr<SourceText> newText;
    enum class Failure { None, Interrupted, Changed, Backup, Replace } failure = Failure::None;
    int error = 0; // the errno of the failure
};

class Saver {
    using Failure = Pending::Failure;

public:
    /// files: each component with the file it replaces.
    Saver(SaveFileSystem &fsys, std::vector<std::pair<FileComponent *, fs::path>> files,
          std::vector<std::string> *notes)
        : m_fsys(fsys), m_notes(notes)
    {
        for (auto &[c, target] : files) {
            Pending &p = m_pending.emplace_back();
            p.component = c;
            p.target = std::move(target);
        }
    }

    std::size_t run()
    {
        InterruptHold hold(m_fsys);
        FolderLocks locks(m_fsys);
        try {
            lockFolders(locks);
            check();
            m_tag = m_fsys.processTag();
            drawRandomNames();
            writeTemps();
            syncTemps();
            stopIfInterrupted();
            renameAll();
            finish();
        } catch (const SaveError &) {
            throw;
        } catch (const std::exception &e) {
            // Out of memory, or any other failure: undo like any failed step.
            undoAndThrow(std::string("the save failed (") + e.what() + ")");
        }
        return m_pending.size();
    }

private:
    void note(const std::string &text)
    {
        if (m_notes)
            m_notes->push_back(text);
    }

    /// True (and the signal kept) when an interrupt has arrived; safe from the rename threads.
    bool interrupted()
    {
        if (m_signal != 0)
            return true;
        int s = m_fsys.takeInterrupt();
        if (s == 0)
            return false;
        int none = 0;
        m_signal.compare_exchange_strong(none, s);
        return true;
    }
    void stopIfInterrupted()
    {
        if (interrupted())
            undoAndThrow("stopped by " + signalName(m_signal));
    }

    /// Locks every folder written into, waiting for another run that saves there.
    void lockFolders(FolderLocks &locks)
    {
        std::map<FolderKey, std::string> folders;
        std::set<std::string> seen; // a folder of many files is looked at once
        for (const auto &p : m_pending) {
            std::string folder = folderOf(p.target);
            if (!seen.insert(folder).second)
                continue;
            FileStat st{};
            if (m_fsys.stat(folder.c_str(), &st) != 0)
                throw SaveError(folder + ": not saved, the folder cannot be read (" +
                                errnoText(errno) + "); nothing was written");
            folders.emplace(FolderKey{st.st_dev, st.st_ino}, folder);
        }
        for (const auto &[key, folder] : folders) {
            const auto deadline = std::chrono::steady_clock::now() + kLockWait;
            for (;;) {
                int handle = -1;
                if (m_fsys.lockFolder(folder.c_str(), handle) == 0) {
                    locks.add(handle);
                    break;
                }
                if (errno != EWOULDBLOCK) {
                    note(folder + ": the folder cannot be locked against other runs of Tolvane (" +
                         errnoText(errno) + "); saved without the lock");
                    break;
                }
                if (interrupted())
                    throw SaveInterrupted(
                        m_signal, "stopped by " + signalName(m_signal) +
                                      " while waiting for another run of Tolvane saving into " +
                                      folder + "; nothing was written");
                if (std::chrono::steady_clock::now() > deadline)
                    throw SaveError(folder +
                                    ": not saved, another run of Tolvane has been saving into this "
                                    "folder for a minute; nothing was written");
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
    }

    /// Refuses, before anything is written, a file that cannot be saved safely. The files are
    /// checked on several threads; the error is the first file's in order, as if they were
    /// checked one by one.
    void check()
    {
        FirstFailure first(m_pending.size());
        std::vector<std::exception_ptr> errors(m_pending.size());
        // Each thread reads the files into one buffer of its own: a buffer as large as the
        // file, made afresh for every file, would cost a page fault for every page read.
        std::vector<std::string> buffers(kMaxThreads);
        forEachInParallel(
            m_fsys, m_pending.size(), kMaxThreads,
            [&](std::size_t k, std::size_t slot) {
                if (!first.worthDoing(k))
                    return;
                try {
                    checkOne(m_pending[k], buffers[slot]);
                } catch (...) {
                    errors[k] = std::current_exception();
                    first.fail(k);
                }
            },
            [] { return true; });
        if (std::optional<std::size_t> k = first.index())
            std::rethrow_exception(errors[*k]);
    }

    void checkOne(Pending &p, std::string &bytes)
    {
        if (interrupted())
            throw SaveInterrupted(m_signal,
                                  "stopped by " + signalName(m_signal) + "; nothing was written");
        FileComponent &c = *p.component;
        if (c.path().empty())
            throw SaveError(c.Name() + ": the component has no file to save to");
        std::string error;
        if (!m_fsys.readFile(c.path(), bytes, p.checked, error))
            throw SaveError(pathText(c.path()) + ": not saved, it can no longer be read (" + error +
                            "); nothing was written");
        const auto &d = c.diskState();
        if (p.checked.st_size != d.size || p.checked.st_mtim.tv_sec != d.mtimeSec ||
            p.checked.st_mtim.tv_nsec != d.mtimeNsec || bytes != c.originalBytes())
            throw SaveError(
                pathText(c.path()) +
                ": not saved, it was changed on disk after it was read; nothing was written");
        // Files checked in to source control are read-only until checked out: replacing
        // one would go behind the team's back (a rename would succeed all the same).
        if ((p.checked.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
            (!writableByUs(c.path()) && (errno == EACCES || errno == EPERM || errno == EROFS)))
            throw SaveError(pathText(c.path()) +
                            ": not saved, the file is read-only; nothing was written");
        p.newText = checkLoadsAgain(c);
    }

    /// The new text must be one that opening the file accepts: otherwise every later run would
    /// refuse the file (a line made longer than the limit by a line number or an apostrophe).
    static std::unique_ptr<SourceText> checkLoadsAgain(FileComponent &c)
    {
        std::string where = pathText(c.path());
        try {
            auto text = SourceText::parse(where, c.currentBytes(), c.type(),
                                          c.encoding() == FileEncoding::Ansi ? TextEncoding::Ansi
                                                                             : TextEncoding::Utf8);
            if (text->count() > kMaxModuleLines)
                throw SaveError(where + ": not saved, the new text would have " +
                                std::to_string(text->count()) +
                                " lines of code, more than the VB6 editor holds (" +
                                std::to_string(kMaxModuleLines) + "); nothing was written");
            return text;
        } catch (const LoadError &e) {
            // LoadError reads "file:line: reason".
            std::string prefix =
                pathText(e.file()) + (e.line() > 0 ? ":" + std::to_string(e.line()) : "") + ": ";
            std::string reason = e.what();
            if (reason.starts_with(prefix))
                reason.erase(0, prefix.size());
            throw SaveError(prefix + "not saved, the new text could not be opened again (" +
                            reason + "); nothing was written");
        }
    }

    /// The random parts of the temporary and backup names, drawn at once for every file.
    void drawRandomNames()
    {
        std::vector<std::uint64_t> random(2 * m_pending.size());
        m_fsys.randomNumbers(random.data(), random.size());
        for (std::size_t k = 0; k < m_pending.size(); ++k) {
            m_pending[k].tempRandom = random[2 * k];
            m_pending[k].backupRandom = random[2 * k + 1];
        }
    }

    /// Writes the temporary files, several at a time; a failure undoes the save with the error
    /// of the first file in order that failed.
    void writeTemps()
    {
        FirstFailure first(m_pending.size());
        std::vector<std::string> errors(m_pending.size());
        forEachInParallel(
            m_fsys, m_pending.size(), kMaxThreads,
            [&](std::size_t k, std::size_t) {
                if (!first.worthDoing(k))
                    return;
                errors[k] = writeTemp(m_pending[k]);
                if (!errors[k].empty())
                    first.fail(k);
            },
            [] { return true; });
        if (std::optional<std::size_t> k = first.index())
            undoAndThrow(errors[*k]);
    }

    /// Writes p's temporary file; the error, or "" when it was written.
    std::string writeTemp(Pending &p)
    {
        if (interrupted())
            return "stopped by " + signalName(m_signal);
        try {
            int fd = createBeside(m_fsys, p.target, m_tag, kTempSuffix, p.checked.st_mode & 07777,
                                  p.tempRandom, p.temp);
            p.tempExists = fd >= 0;
            if (fd < 0)
                return pathText(p.temp) + ": cannot write the temporary file (" + errnoText(errno) +
                       ")";
            std::string attribute;
            bool ok = fillNewFile(m_fsys, fd, p.newText->fileOriginal(), p.checked, p.target, false,
                                  attribute);
            if (!ok && !attribute.empty())
                return pathText(p.target) + ": not saved, its extended attribute " + attribute +
                       " cannot be given to the new file (" + errnoText(errno) + ")";
            if (!ok)
                return pathText(p.temp) + ": cannot write the temporary file (" + errnoText(errno) +
                       ")";
            // Taken once the file is closed: some network file systems set the time when the data
            // reaches the server. A rename keeps it.
            if (m_fsys.stat(pathText(p.temp).c_str(), &p.written) != 0)
                return pathText(p.temp) + ": cannot check the temporary file (" + errnoText(errno) +
                       ")";
            return {};
        } catch (const std::exception &e) { // out of memory
            return std::string("the save failed (") + e.what() + ")";
        }
    }

    /// One sync of each file system instead of one fsync a file; fsync where syncfs fails.
    void syncTemps()
    {
        std::set<decltype(FileStat::st_dev)> synced;
        for (auto &p : m_pending) {
            auto dev = p.checked.st_dev; // the temporary file is in the original's folder
            if (!synced.insert(dev).second)
                continue;
            int fd = m_fsys.open(pathText(p.temp).c_str(), O_RDONLY | O_CLOEXEC, 0);
            bool ok = fd >= 0 && m_fsys.syncfs(fd) == 0;
            if (fd >= 0)
                m_fsys.close(fd);
            if (ok)
                continue;
            for (auto &q : m_pending) {
                if (q.checked.st_dev != dev)
                    continue;
                int qfd = m_fsys.open(pathText(q.temp).c_str(), O_RDONLY | O_CLOEXEC, 0);
                bool qSynced = qfd >= 0 && m_fsys.fsync(qfd) == 0;
                int error = errno;
                if (qfd >= 0)
                    m_fsys.close(qfd);
                if (!qSynced)
                    undoAndThrow(pathText(q.temp) + ": cannot sync the temporary file (" +
                                 errnoText(error) + ")");
            }
        }
    }

    /// Keeps the original under a backup name: a hard link (nothing copied), or, where the file
    /// system has no hard links, a synced copy of the bytes read with the original's mode and
    /// attributes.
    bool makeBackup(Pending &p)
    {
        const std::string stem =
            std::string(".").append(pathText(p.target.filename())) + kTagMark + m_tag + "-";
        int error = 0;
        for (int attempt = 0; attempt < 16; ++attempt) {
            const std::uint64_t random = attempt == 0 ? p.backupRandom : m_fsys.randomNumber();
            p.backup = p.target.parent_path() / pathFromUtf8(stem + hex16(random) + kBackupSuffix);
            if (m_fsys.link(pathText(p.target).c_str(), pathText(p.backup).c_str()) == 0) {
                p.backupExists = true;
                return true;
            }
            error = errno;
            if (error != EEXIST)
                break;
        }
        p.backup.clear();
        if (error != EPERM && error != EOPNOTSUPP && error != ENOTSUP && error != EMLINK &&
            error != ENOSYS) {
            p.error = error;
            return false;
        }
        int fd = createBeside(m_fsys, p.target, m_tag, kBackupSuffix, p.checked.st_mode & 07777,
                              m_fsys.randomNumber(), p.backup);
        if (fd < 0) {
            p.error = errno;
            return false;
        }
        p.backupExists = true;
        std::string attribute;
        if (!fillNewFile(m_fsys, fd, p.component->originalBytes(), p.checked, p.target, true,
                         attribute)) {
            p.error = errno;
            return false;
        }
        return true;
    }

    /// Replacing a file frees the old one's blocks, which can take milliseconds a file on some
    /// file systems: the renames run on a few threads so that thousands of files save quickly.
    /// The first failure (or an interrupt) stops the others from taking more files.
    void renameAll()
    {
        std::atomic<bool> failed{false};
        forEachInParallel(
            m_fsys, m_pending.size(), kMaxThreads,
            [&](std::size_t k, std::size_t) {
                Pending &p = m_pending[k];
                FileStat now{};
                if (interrupted()) {
                    p.failure = Failure::Interrupted;
                } else if (m_fsys.stat(pathText(p.target).c_str(), &now) != 0) {
                    // Someone may have saved the file since it was checked: look again just
                    // before replacing it, so that the window is one call wide.
                    p.failure = Failure::Replace;
                    p.error = errno;
                } else if (!sameFile(now, p.checked)) {
                    p.failure = Failure::Changed;
                } else if (!makeBackup(p)) {
                    p.failure = Failure::Backup;
                } else if (m_fsys.rename(pathText(p.temp).c_str(), pathText(p.target).c_str()) !=
                           0) {
                    p.failure = Failure::Replace;
                    p.error = errno;
                } else {
                    p.renamed = true;
                    p.tempExists = false;
                    return;
                }
                failed = true;
            },
            [&] { return !failed; });

        for (auto &p : m_pending) {
            const std::string file = pathText(p.component->path());
            switch (p.failure) {
            case Failure::None: continue;
            case Failure::Interrupted: undoAndThrow("stopped by " + signalName(m_signal));
            case Failure::Changed:
                undoAndThrow(file + ": not saved, it was changed on disk after it was read");
            case Failure::Backup:
                undoAndThrow(file +
                             ": cannot keep its old text under a backup name while saving (" +
                             errnoText(p.error) + ")");
            case Failure::Replace:
                undoAndThrow(file + ": cannot replace the file (" + errnoText(p.error) + ")");
            }
        }
    }

    /// After the renames: make them durable, make sure each file still holds the new text,
    /// drop the backups. Nothing here throws but the undo's SaveError.
    void finish()
    {
        int error = 0;
        std::string folder = syncFolders(m_fsys, folders(), error);
        if (!folder.empty())
            undoAndThrow(folder + ": cannot sync the folder (" + errnoText(error) + ")");
        // Another program may have replaced a file right after its rename (no other run of
        // Tolvane can: the folders are locked): the save must not report success then.
        for (auto &p : m_pending) {
            FileStat now{};
            if (m_fsys.stat(pathText(p.target).c_str(), &now) != 0 || !sameFile(now, p.written))
                undoAndThrow(
                    pathText(p.component->path()) +
                    ": another program changed or replaced the file right after it was saved");
        }
        std::atomic<std::size_t> failures{0};
        forEachInParallel(
            m_fsys, m_pending.size(), kMaxRemovalThreads,
            [&](std::size_t k, std::size_t) {
                Pending &p = m_pending[k];
                if (m_fsys.unlink(pathText(p.backup).c_str()) == 0)
                    p.backupExists = false;
                else
                    p.error = errno, ++failures;
            },
            [] { return true; });
        if (failures != 0)
            for (auto &p : m_pending)
                if (p.backupExists)
                    note(pathText(p.backup) + ": the old text of " + pathText(p.component->path()) +
                         " could not be removed after the save (" + errnoText(p.error) + ")");
        for (auto &p : m_pending) {
            try {
                p.component->markSaved(diskStateOf(p.written), std::move(p.newText));
            } catch (...) {
                // Out of memory while reading the saved text again: the component keeps its old
                // original, so a later save refuses the file as changed on disk.
            }
        }
    }

    /// Removes the temporary files, puts back every original already replaced, and throws
    /// SaveError with reason (SaveInterrupted when an interrupt stopped the save).
    [[noreturn]] void undoAndThrow(const std::string &reason)
    {
        std::string leftTemps;
        for (auto &p : m_pending) {
            if (p.tempExists) {
                if (m_fsys.unlink(pathText(p.temp).c_str()) == 0)
                    p.tempExists = false;
                else
                    leftTemps +=
                        "\n  " + pathText(p.temp) +
                        " (a new text not saved) could not be removed: " + errnoText(errno);
            }
        }
        std::string stuck;
        std::set<std::string> restoredFolders;
        bool anyReplaced = false;
        for (auto &p : m_pending) {
            const std::string file = pathText(p.component->path());
            if (!p.renamed) {
                // Its original was never replaced: the backup is a second name of it, or a copy.
                if (p.backupExists && m_fsys.unlink(pathText(p.backup).c_str()) == 0)
                    p.backupExists = false;
                continue;
            }
            anyReplaced = true;
            // Only bytes this save wrote are replaced: a file another program changed since
            // keeps that program's text.
            FileStat now{};
            if (m_fsys.stat(pathText(p.target).c_str(), &now) != 0 || !sameFile(now, p.written)) {
                stuck += "\n  " + file +
                         " was changed by another program after this save replaced it, so it " +
                         "was left as it is; its old text is in " + pathText(p.backup);
                continue;
            }
            if (m_fsys.rename(pathText(p.backup).c_str(), pathText(p.target).c_str()) != 0) {
                stuck += "\n  " + file + " holds the new text; its old text is in " +
                         pathText(p.backup) + " (" + errnoText(errno) + ")";
                continue;
            }
            p.backupExists = false;
            p.renamed = false;
            restoredFolders.insert(folderOf(p.target));
            // The original file itself is back; where it was kept as a copy, the copy is a new
            // file with its own time.
            FileStat back = p.checked;
            m_fsys.stat(pathText(p.target).c_str(), &back);
            p.component->setDiskState(diskStateOf(back));
        }
        int error = 0;
        syncFolders(m_fsys, restoredFolders, error);
        std::string what;
        if (!stuck.empty())
            what = reason + "; the save was undone except for these:" + stuck + leftTemps +
                   "\nevery other file keeps its old text";
        else if (anyReplaced)
            what = reason + "; nothing was changed, every file keeps its old text" +
                   (leftTemps.empty() ? std::string() : "; remove by hand:" + leftTemps);
        else
            what = reason + "; nothing was written" +
                   (leftTemps.empty() ? std::string() : "; remove by hand:" + leftTemps);
        if (m_signal != 0)
            throw SaveInterrupted(m_signal, what);
        throw SaveError(what);
    }

    std::set<std::string> folders() const
    {
        std::set<std::string> result;
        for (const auto &p : m_pending)
            result.insert(folderOf(p.target));
        return result;
    }

    SaveFileSystem &m_fsys;
    std::vector<std::string> *m_notes;
    std::vector<Pending> m_pending;
    std::string m_tag;
    std::atomic<int> m_signal{0};
};

/// A temporary or backup file of a save, by its name: the file it belongs to and the tag of
/// the process that made it. Earlier versions named temporary files .NAME.tolvane-PID-N.
bool parseSaveFileName(const std::string &entry, std::string &of, std::string &tag)
{
    if (entry.size() < 2 || entry[0] != '.')
        return false;
    std::size_t mark = entry.rfind(kTagMark);
    if (mark == std::string::npos || mark < 2)
        return false;
    of = entry.substr(1, mark - 1);
    std::string rest = entry.substr(mark + std::strlen(kTagMark));
    auto digits = [](std::string_view s, const char *allowed) {
        return !s.empty() && s.find_first_not_of(allowed) == std::string_view::npos;
    };
    if (rest.ends_with(kTempSuffix) || rest.ends_with(kBackupSuffix)) {
        rest.resize(rest.size() - 4);
        std::size_t dash = rest.rfind('-');
        if (dash == std::string::npos || rest.size() - dash - 1 != 16 ||
            !digits(std::string_view(rest).substr(dash + 1), "0123456789abcdef"))
            return false;
        tag = rest.substr(0, dash);
        return digits(tag, "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-");
    }
    std::size_t dash = rest.find('-');
    if (dash == std::string::npos ||
        !digits(std::string_view(rest).substr(0, dash), "0123456789") ||
        !digits(std::string_view(rest).substr(dash + 1), "0123456789"))
        return false;
    tag = rest.substr(0, dash); // a process id alone
    return true;
}

} // namespace

void FileComponent::markSaved(const DiskState &state, std::unique_ptr<SourceText> saved)
{
    if (saved)
        m_module.text() = std::move(*saved);
    else
        m_module.text().markSaved();
    m_disk = state;
}

std::vector<FileComponent *> FileVBE::changedComponents()
{
    std::vector<FileComponent *> changed;
    for (long p = 1; p <= m_projects.Count(); ++p) {
        auto &components = m_projects.Item(p).VBComponents();
        for (long c = 1; c <= components.Count(); ++c)
            if (components.Item(c).modified())
                changed.push_back(&components.Item(c));
    }
    return changed;
}

std::size_t FileVBE::save(std::vector<std::string> *notes)
{
    return save(NativeSaveFileSystem::instance(), notes);
}

std::size_t FileVBE::save(SaveFileSystem &fileSystem, std::vector<std::string> *notes)
{
    std::vector<FileComponent *> changed;
    try {
        changed = changedComponents();
    } catch (const std::exception &e) { // out of memory
        throw SaveError(std::string("the save failed (") + e.what() + "); nothing was written");
    }
    if (changed.empty())
        return 0;

    // A module shared by several projects of a group is read once per project: write it once,
    // and refuse when the projects' runs left it with different texts.
    std::vector<std::pair<FileComponent *, FileComponent *>>
        sharedCopies;                                         // (copy, the one written)
    std::vector<std::pair<FileComponent *, fs::path>> unique; // with the file each replaces
    {
        std::map<std::string, FileComponent *> byFile;
        for (FileComponent *c : changed) {
            if (c->path().empty()) {
                unique.emplace_back(c, fs::path());
                continue;
            }
            // One file under two names (letter case on Windows, "..", links, hard links
            // included) is known by its device and file number.
            SaveTarget target = saveTargetOf(c->path());
            std::error_code ec;
            std::string key =
                !target.id.empty() ? target.id : pathText(fs::weakly_canonical(c->path(), ec));
            if (ec) {
                unique.emplace_back(c, std::move(target.target));
                continue;
            }
            auto [it, inserted] = byFile.emplace(key, c);
            if (inserted) {
                unique.emplace_back(c, std::move(target.target));
            } else if (it->second->currentBytes() != c->currentBytes()) {
                throw SaveError(pathText(c->path()) +
                                ": the file belongs to several projects and "
                                "their runs changed it differently; nothing was written");
            } else {
                sharedCopies.emplace_back(c, it->second);
            }
        }
    }

    std::size_t written = 0;
    try {
        written = Saver(fileSystem, std::move(unique), notes).run();
    } catch (const SaveError &) {
        for (auto &[copy, original] : sharedCopies)
            copy->setDiskState(original->diskState());
        throw;
    }
    for (auto &[copy, original] : sharedCopies) {
        try {
            if (!original->modified())
                copy->markSaved(original->diskState());
        } catch (...) {
            // As for the file written (see Saver::finish): a later save refuses it.
        }
    }
    return written;
}

std::vector<std::string> FileVBE::removeLeftovers()
{
    return removeLeftovers(NativeSaveFileSystem::instance());
}

std::vector<std::string> FileVBE::removeLeftovers(SaveFileSystem &fsys)
{
    // The names of the files opened, by folder (where a save writes: beside a link's target).
    std::map<std::string, std::set<std::string>> names;
    for (long p = 1; p <= m_projects.Count(); ++p) {
        auto &components = m_projects.Item(p).VBComponents();
        for (long c = 1; c <= components.Count(); ++c) {
            const fs::path &path = components.Item(c).path();
            if (path.empty())
                continue;
            fs::path target = targetOf(path);
            names[folderOf(target)].insert(pathText(target.filename()));
        }
    }
    std::vector<std::string> notes;
    for (const auto &[folder, files] : names) {
        // A folder where a save is running now is left for that save to tidy.
        int handle = -1;
        if (fsys.lockFolder(folder.c_str(), handle) != 0 && errno == EWOULDBLOCK)
            continue;
        std::vector<std::string> entries;
        if (fsys.listFolder(folder.c_str(), entries) == 0) {
            for (const std::string &entry : entries) {
                std::string of, tag;
                if (!parseSaveFileName(entry, of, tag) || !files.count(of))
                    continue;
                std::string path = pathText(pathFromUtf8(folder) / pathFromUtf8(entry));
                FileStat st{};
                if (fsys.lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
                    fsys.processRunning(tag))
                    continue;
                const char *what =
                    entry.ends_with(kBackupSuffix) ? "the old text of " : "an unsaved new text of ";
                if (fsys.unlink(path.c_str()) == 0)
                    notes.push_back("removed " + path + " (" + what + of +
                                    " left by an interrupted run of Tolvane, process " +
                                    tag.substr(0, tag.find('-')) + ")");
                else
                    notes.push_back("cannot remove " + path + " (" + what + of +
                                    " left by an interrupted run of Tolvane): " + errnoText(errno));
            }
        }
        if (handle >= 0)
            fsys.unlockFolder(handle);
    }
    return notes;
}

} // namespace tolvane
