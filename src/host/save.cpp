// Atomic saving of changed component files.
#include "host/fileproject.h"

#include "host/fileio.h"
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
namespace {

std::string errnoText()
{
    return std::strerror(errno);
}

bool writeAll(int fd, const std::string &bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

/// Reads the file again and compares it with what was read at open.
bool unchangedOnDisk(const FileComponent &c, std::string &why)
{
    std::string bytes, error;
    struct stat st {};
    if (!readWholeFile(c.path(), bytes, st, error)) {
        why = "it can no longer be read (" + error + ")";
        return false;
    }
    const auto &d = c.diskState();
    if (st.st_size != d.size || st.st_mtim.tv_sec != d.mtimeSec || st.st_mtim.tv_nsec != d.mtimeNsec ||
        bytes != c.originalBytes()) {
        why = "it was changed on disk after it was read";
        return false;
    }
    return true;
}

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
            std::error_code ec;
            std::string key = fs::weakly_canonical(c->path(), ec).string();
            if (ec || c->path().empty()) {
                unique.push_back(c);
                continue;
            }
            auto [it, inserted] = byFile.emplace(key, c);
            if (inserted) {
                unique.push_back(c);
            } else if (it->second->currentBytes() != c->currentBytes()) {
                throw SaveError(c->path().string() + ": the file belongs to several projects and "
                                "their runs changed it differently; nothing was written");
            } else {
                sharedCopies.emplace_back(c, it->second);
            }
        }
        changed = std::move(unique);
    }

    // 1. Refuse before writing anything when a file cannot be saved safely.
    for (FileComponent *c : changed) {
        if (c->path().empty())
            throw SaveError(c->Name() + ": the component has no file to save to");
        std::string why;
        if (!unchangedOnDisk(*c, why))
            throw SaveError(c->path().string() + ": not saved, " + why + "; nothing was written");
    }

    // 2. Write every new text to a temporary file beside its original.
    struct Pending {
        FileComponent *component;
        fs::path temp;
        std::string bytes;
        mode_t mode;
    };
    std::vector<Pending> pending;
    auto cleanup = [&] {
        for (auto &p : pending)
            ::unlink(p.temp.c_str());
    };
    int counter = 0;
    for (FileComponent *c : changed) {
        struct stat st {};
        if (::stat(c->path().c_str(), &st) != 0) {
            cleanup();
            throw SaveError(c->path().string() + ": " + errnoText() + "; nothing was written");
        }
        fs::path temp = c->path().parent_path() /
                        ("." + c->path().filename().string() + ".tolvane-" + std::to_string(::getpid()) + "-" +
                         std::to_string(++counter));
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
        if (fd < 0) {
            cleanup();
            throw SaveError(temp.string() + ": cannot create the temporary file (" + errnoText() +
                            "); nothing was written");
        }
        pending.push_back({c, temp, c->currentBytes(), static_cast<mode_t>(st.st_mode & 07777)});
        bool ok = writeAll(fd, pending.back().bytes);
        if (ok) {
            ::fchmod(fd, st.st_mode & 07777); // the umask may have taken bits away
            if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
                // Keeping the owner needs privileges; the file stays the user's own.
            }
        }
        if (::close(fd) != 0)
            ok = false;
        if (!ok) {
            std::string why = errnoText();
            cleanup();
            throw SaveError(temp.string() + ": cannot write (" + why + "); nothing was written");
        }
    }

    // 3. Make the new contents durable with one sync of each file system instead of one fsync a
    //    file, then rename them over the originals and sync the folders.
    std::set<dev_t> synced;
    for (auto &p : pending) {
        struct stat st {};
        if (::stat(p.temp.c_str(), &st) != 0 || synced.count(st.st_dev))
            continue;
        int fd = ::open(p.temp.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::syncfs(fd) != 0) {
            if (fd >= 0)
                ::close(fd);
            // Fall back to syncing each file of this file system.
            for (auto &q : pending) {
                int qfd = ::open(q.temp.c_str(), O_RDONLY | O_CLOEXEC);
                if (qfd < 0 || ::fsync(qfd) != 0) {
                    if (qfd >= 0)
                        ::close(qfd);
                    std::string why = errnoText();
                    cleanup();
                    throw SaveError(q.temp.string() + ": cannot sync (" + why + "); nothing was written");
                }
                ::close(qfd);
            }
        } else {
            ::close(fd);
        }
        synced.insert(st.st_dev);
    }
    // Replacing a file frees the old one's blocks, which can take milliseconds a file on some
    // file systems: the renames run on a few threads so that thousands of files save quickly.
    std::set<std::string> folders;
    for (auto &p : pending)
        folders.insert(p.component->path().parent_path().string());
    std::vector<int> renameErrno(pending.size(), 0);
    {
        std::atomic<std::size_t> next{0};
        auto worker = [&] {
            for (std::size_t k = next++; k < pending.size(); k = next++)
                if (::rename(pending[k].temp.c_str(), pending[k].component->path().c_str()) != 0)
                    renameErrno[k] = errno;
        };
        std::size_t threads = std::min<std::size_t>(8, (pending.size() + 31) / 32);
        std::vector<std::thread> pool;
        for (std::size_t t = 1; t < threads; ++t)
            pool.emplace_back(worker);
        worker();
        for (auto &t : pool)
            t.join();
    }
    std::string failures;
    std::size_t failed = 0;
    for (std::size_t k = 0; k < pending.size(); ++k) {
        if (renameErrno[k] == 0)
            continue;
        ++failed;
        ::unlink(pending[k].temp.c_str());
        failures += "\n  " + pending[k].component->path().string() + ": " + std::strerror(renameErrno[k]);
    }
    for (const std::string &folder : folders) {
        int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    }
    for (std::size_t k = 0; k < pending.size(); ++k) {
        if (renameErrno[k] != 0)
            continue;
        auto &p = pending[k];
        struct stat st {};
        ::stat(p.component->path().c_str(), &st);
        p.component->markSaved({static_cast<long long>(st.st_size), static_cast<long long>(st.st_mtim.tv_sec),
                                static_cast<long long>(st.st_mtim.tv_nsec)});
    }
    for (auto &[copy, written] : sharedCopies)
        if (!written->modified())
            copy->markSaved(written->diskState());
    if (failed > 0)
        throw SaveError(std::to_string(failed) + " file(s) could not be replaced and keep their old "
                        "contents; the other " + std::to_string(pending.size() - failed) +
                        " were saved:" + failures);
    return pending.size();
}

} // namespace tolvane
