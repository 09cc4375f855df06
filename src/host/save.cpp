// Atomic saving of changed component files.
//
// A save either replaces every changed file or leaves every original as it was:
//  1. refuse, before writing anything, a file that is read-only, can no longer be read, or
//     was changed on disk since it was read;
//  2. write each new text to a temporary file beside its original, with the original's mode;
//  3. make the temporary files durable (one syncfs per file system, fsync as a fallback);
//  4. rename them over the originals, each just after checking that the original is still
//     the file that was read;
//  5. sync the folders.
// When a step fails, every temporary file is removed and every original that was already
// replaced is written back from the bytes read at open, so the error can say that nothing was
// changed. If writing an original back fails as well, the error names the files that hold the
// new text.
#include "host/fileproject.h"

#include "host/fileio.h"
#include "host/savefs.h"
#include "host/sourcetext.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace tolvane {

#ifndef _WIN32
bool PosixSaveFileSystem::readFile(const fs::path &path, std::string &bytes, FileStat &st,
                                   std::string &error)
{
    return readWholeFile(path, bytes, st, error);
}
int PosixSaveFileSystem::stat(const fs::path &path, FileStat *st) { return ::stat(path.c_str(), st); }
int PosixSaveFileSystem::open(const fs::path &path, int flags, mode_t mode) { return ::open(path.c_str(), flags, mode); }
ssize_t PosixSaveFileSystem::write(int fd, const void *data, std::size_t size) { return ::write(fd, data, size); }
int PosixSaveFileSystem::fstat(int fd, FileStat *st) { return ::fstat(fd, st); }
int PosixSaveFileSystem::fchmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }
int PosixSaveFileSystem::fchown(int fd, uid_t uid, gid_t gid) { return ::fchown(fd, uid, gid); }
int PosixSaveFileSystem::fsync(int fd) { return ::fsync(fd); }
int PosixSaveFileSystem::syncfs(int fd) { return ::syncfs(fd); }
int PosixSaveFileSystem::close(int fd) { return ::close(fd); }
int PosixSaveFileSystem::rename(const fs::path &from, const fs::path &to) { return ::rename(from.c_str(), to.c_str()); }
int PosixSaveFileSystem::unlink(const fs::path &path) { return ::unlink(path.c_str()); }

PosixSaveFileSystem &PosixSaveFileSystem::instance()
{
    static PosixSaveFileSystem real; // stateless
    return real;
}
#endif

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

FileComponent::DiskState diskStateOf(const FileStat &st)
{
    return {static_cast<long long>(st.st_size), static_cast<long long>(st.st_mtim.tv_sec),
            static_cast<long long>(st.st_mtim.tv_nsec)};
}

bool sameFile(const FileStat &a, const FileStat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

/// The folder of a file, as a path open() accepts.
fs::path folderOf(const fs::path &file)
{
    fs::path folder = file.parent_path();
    return folder.empty() ? fs::path(".") : folder;
}

/// False when the system denies us writing the file (permissions, a read-only mount). On
/// Windows the read-only attribute is in the mode's write bits already; the rights of an
/// access-control list show when the file is replaced.
bool writableByUs([[maybe_unused]] const fs::path &file)
{
#ifdef _WIN32
    return true;
#else
    return ::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) == 0 ||
           (errno != EACCES && errno != EPERM && errno != EROFS);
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

/// One file to replace.
struct Pending {
    FileComponent *component;
    fs::path target;      // the file replaced: the component's path, or where its link leads
    FileStat checked;  // the original as checked before writing
    fs::path temp;        // beside the original
    bool tempExists = false;
    FileComponent::DiskState written; // the new file, for markSaved
};

/// Writes bytes to a new file at path with the given mode, owner kept where allowed; syncs it
/// when sync is set. Returns false with errno kept on failure; created tells whether the file
/// was made (and is for the caller to remove).
bool writeNewFile(SaveFileSystem &fsys, const fs::path &path, const std::string &bytes,
                  const FileStat &like, bool sync, FileComponent::DiskState *state, bool &created)
{
    const mode_t mode = like.st_mode & 07777;
    int fd = fsys.open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    created = fd >= 0;
    if (fd < 0)
        return false;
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
    // The umask may have taken bits away: a file saved without its mode is not saved right.
    if (ok && fsys.fchmod(fd, mode) != 0)
        ok = false;
    if (ok && fsys.fchown(fd, like.st_uid, like.st_gid) != 0) {
        // Keeping another owner needs privileges; the file stays the user's own.
    }
    FileStat st {};
    if (ok && state) {
        if (fsys.fstat(fd, &st) != 0)
            ok = false;
        else
            *state = diskStateOf(st); // a rename keeps the size and time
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
std::string syncFolders(SaveFileSystem &fsys, const std::set<fs::path> &folders, int &error)
{
    std::string failed;
    for (const fs::path &folder : folders) {
        int fd = fsys.open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
        if (fd < 0)
            continue; // a folder that cannot be opened for reading cannot be synced either
        if (fsys.fsync(fd) != 0 && failed.empty()) {
            failed = pathText(folder);
            error = errno;
        }
        fsys.close(fd);
    }
    return failed;
}

class Saver {
public:
    Saver(SaveFileSystem &fsys, std::vector<FileComponent *> files) : m_fsys(fsys)
    {
        for (FileComponent *c : files)
            m_pending.push_back({c, targetOf(c->path()), {}, {}, false, {}});
    }

    std::size_t run()
    {
        check();
        writeTemps();
        syncTemps();
        renameAll();
        int error = 0;
        std::string folder = syncFolders(m_fsys, folders(), error);
        if (!folder.empty()) {
            std::vector<std::size_t> all(m_pending.size());
            for (std::size_t k = 0; k < all.size(); ++k)
                all[k] = k;
            rollBack(all, folder + ": cannot sync the folder (" + errnoText(error) + ")");
        }
        for (auto &p : m_pending) {
            // Some network file systems set the time when the data reaches the server: take
            // it from the file now in place, and from the written file if that fails.
            FileStat st {};
            if (m_fsys.stat(p.target, &st) == 0)
                p.written = diskStateOf(st);
            p.component->markSaved(p.written);
        }
        return m_pending.size();
    }

private:
    /// Refuses, before anything is written, a file that cannot be saved safely.
    void check()
    {
        for (auto &p : m_pending) {
            FileComponent &c = *p.component;
            if (c.path().empty())
                throw SaveError(c.Name() + ": the component has no file to save to");
            std::string bytes, error;
            if (!m_fsys.readFile(c.path(), bytes, p.checked, error))
                throw SaveError(pathText(c.path()) + ": not saved, it can no longer be read (" + error +
                                "); nothing was written");
            const auto &d = c.diskState();
            if (p.checked.st_size != d.size || p.checked.st_mtim.tv_sec != d.mtimeSec ||
                p.checked.st_mtim.tv_nsec != d.mtimeNsec || bytes != c.originalBytes())
                throw SaveError(pathText(c.path()) +
                                ": not saved, it was changed on disk after it was read; nothing was written");
            // Files checked in to source control are read-only until checked out: replacing
            // one would go behind the team's back (a rename would succeed all the same).
            if ((p.checked.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || !writableByUs(c.path()))
                throw SaveError(pathText(c.path()) + ": not saved, the file is read-only; nothing was written");
        }
    }

    void writeTemps()
    {
        int counter = 0;
        const std::string tag = ".tolvane-" + std::to_string(::getpid()) + "-";
        for (auto &p : m_pending) {
            const fs::path &original = p.target;
            p.temp = original.parent_path() /
                     pathFromUtf8("." + pathText(original.filename()) + tag + std::to_string(++counter));
            bool created = false;
            bool ok = writeNewFile(m_fsys, p.temp, p.component->currentBytes(), p.checked, false, &p.written,
                                   created);
            p.tempExists = created;
            if (!ok)
                failBeforeReplacing(pathText(p.temp) + ": cannot write the temporary file (" + errnoText(errno) + ")");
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
            int fd = m_fsys.open(p.temp, O_RDONLY | O_CLOEXEC, 0);
            bool ok = fd >= 0 && m_fsys.syncfs(fd) == 0;
            if (fd >= 0)
                m_fsys.close(fd);
            if (ok)
                continue;
            for (auto &q : m_pending) {
                if (q.checked.st_dev != dev)
                    continue;
                int qfd = m_fsys.open(q.temp, O_RDONLY | O_CLOEXEC, 0);
                bool synced = qfd >= 0 && m_fsys.fsync(qfd) == 0;
                int error = errno;
                if (qfd >= 0)
                    m_fsys.close(qfd);
                if (!synced)
                    failBeforeReplacing(pathText(q.temp) + ": cannot sync the temporary file (" +
                                        errnoText(error) + ")");
            }
        }
    }

    /// Replacing a file frees the old one's blocks, which can take milliseconds a file on some
    /// file systems: the renames run on a few threads so that thousands of files save quickly.
    /// The first failure stops the others from taking more files.
    void renameAll()
    {
        constexpr int kChanged = -1;
        std::vector<int> result(m_pending.size(), 0);
        std::vector<char> renamed(m_pending.size(), 0);
        std::atomic<std::size_t> next{0};
        std::atomic<bool> failed{false};
        auto worker = [&] {
            for (std::size_t k = next++; k < m_pending.size() && !failed; k = next++) {
                Pending &p = m_pending[k];
                // Someone may have saved the file since it was checked: look again just before
                // replacing it, so that the window is one call wide.
                FileStat now {};
                if (m_fsys.stat(p.target, &now) != 0) {
                    result[k] = errno;
                } else if (!sameFile(now, p.checked)) {
                    result[k] = kChanged;
                } else if (m_fsys.rename(p.temp, p.target) != 0) {
                    result[k] = errno;
                } else {
                    renamed[k] = 1;
                    continue;
                }
                failed = true;
            }
        };
        std::size_t threads = std::min<std::size_t>(8, (m_pending.size() + 31) / 32);
        std::vector<std::thread> pool;
        for (std::size_t t = 1; t < threads; ++t)
            pool.emplace_back(worker);
        worker();
        for (auto &t : pool)
            t.join();

        std::vector<std::size_t> done;
        std::string reason;
        for (std::size_t k = 0; k < m_pending.size(); ++k) {
            if (renamed[k]) {
                m_pending[k].tempExists = false;
                done.push_back(k);
            } else if (result[k] != 0 && reason.empty()) {
                reason = pathText(m_pending[k].component->path()) +
                         (result[k] == kChanged ? ": not saved, it was changed on disk after it was read"
                                                : ": cannot replace the file (" + errnoText(result[k]) + ")");
            }
        }
        if (!reason.empty())
            rollBack(done, reason);
    }

    /// Writes the old bytes back over the originals already replaced, removes the temporary
    /// files, and throws SaveError with reason.
    [[noreturn]] void rollBack(const std::vector<std::size_t> &replaced, const std::string &reason)
    {
        std::string stuck = removeTemps();
        std::set<fs::path> restoredFolders;
        for (std::size_t k : replaced) {
            Pending &p = m_pending[k];
            FileComponent &c = *p.component;
            // The temporary name is free again since its file was renamed away.
            bool created = false;
            bool written = writeNewFile(m_fsys, p.temp, c.originalBytes(), p.checked, true, nullptr, created);
            int error = errno;
            if (!written && created && m_fsys.unlink(p.temp) != 0)
                stuck += "\n  " + pathText(p.temp) + " (incomplete) could not be removed: " + errnoText(errno);
            if (written && m_fsys.rename(p.temp, p.target) == 0) {
                restoredFolders.insert(folderOf(p.target));
                FileStat st {};
                if (m_fsys.stat(p.target, &st) == 0)
                    c.setDiskState(diskStateOf(st)); // the old bytes, in a new file
                continue;
            }
            if (written)
                error = errno;
            stuck += "\n  " + pathText(c.path()) + " holds the new text";
            if (written)
                stuck += "; its old text is in " + pathText(p.temp) + " (" + errnoText(error) + ")";
            else
                stuck += "; its old text could not be written back (" + errnoText(error) + ")";
        }
        int error = 0;
        syncFolders(m_fsys, restoredFolders, error);
        if (stuck.empty())
            throw SaveError(reason + "; nothing was changed, every file keeps its old text");
        throw SaveError(reason + "; the save was undone except for these:" + stuck +
                        "\nevery other file keeps its old text");
    }

    /// Removes the temporary files not renamed; returns a line for each that stays.
    std::string removeTemps()
    {
        std::string left;
        for (auto &p : m_pending) {
            if (!p.tempExists)
                continue;
            if (m_fsys.unlink(p.temp) == 0)
                p.tempExists = false;
            else
                left += "\n  " + pathText(p.temp) + " (a new text not saved) could not be removed: " + errnoText(errno);
        }
        return left;
    }
    [[noreturn]] void failBeforeReplacing(const std::string &reason)
    {
        std::string left = removeTemps();
        throw SaveError(reason + "; nothing was written" +
                        (left.empty() ? std::string() : "; remove by hand:" + left));
    }

    std::set<fs::path> folders() const
    {
        std::set<fs::path> result;
        for (const auto &p : m_pending)
            result.insert(folderOf(p.target));
        return result;
    }

    SaveFileSystem &m_fsys;
    std::vector<Pending> m_pending;
};

} // namespace

void FileComponent::markSaved(const DiskState &state)
{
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

std::size_t FileVBE::save()
{
    return save(NativeSaveFileSystem::instance());
}

std::size_t FileVBE::save(SaveFileSystem &fileSystem)
{
    std::vector<FileComponent *> changed = changedComponents();
    if (changed.empty())
        return 0;

    // A module shared by several projects of a group is read once per project: write it once,
    // and refuse when the projects' runs left it with different texts.
    std::vector<std::pair<FileComponent *, FileComponent *>> sharedCopies; // (copy, the one written)
    {
        std::vector<FileComponent *> unique;
        std::map<std::string, FileComponent *> byFile;
        for (FileComponent *c : changed) {
            // One file under two names (letter case on Windows, "..", links, hard links
            // included) is known by its device and file number.
            std::error_code ec;
            FileStat st {};
            std::string key = !c->path().empty() && statFile(c->path(), st)
                                  ? std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino)
                                  : pathText(fs::weakly_canonical(c->path(), ec));
            if (ec || c->path().empty()) {
                unique.push_back(c);
                continue;
            }
            auto [it, inserted] = byFile.emplace(key, c);
            if (inserted) {
                unique.push_back(c);
            } else if (it->second->currentBytes() != c->currentBytes()) {
                throw SaveError(pathText(c->path()) + ": the file belongs to several projects and "
                                "their runs changed it differently; nothing was written");
            } else {
                sharedCopies.emplace_back(c, it->second);
            }
        }
        changed = std::move(unique);
    }

    std::size_t written = 0;
    try {
        written = Saver(fileSystem, std::move(changed)).run();
    } catch (const SaveError &) {
        // Files written back after a failure are new files with the old bytes.
        for (auto &[copy, original] : sharedCopies)
            copy->setDiskState(original->diskState());
        throw;
    }
    for (auto &[copy, original] : sharedCopies)
        if (!original->modified())
            copy->markSaved(original->diskState());
    return written;
}

} // namespace tolvane
