#include "filehost/pathresolver.h"

#include "filehost/fileio.h"
#include "text/codepage.h"

#include <algorithm>

namespace fs = std::filesystem;

namespace tolvane {
namespace {

/// True when the bytes are well-formed UTF-8.
bool isUtf8(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t n = c < 0x80                          ? 0
                        : (c & 0xE0) == 0xC0 && c >= 0xC2 ? 1
                        : (c & 0xF0) == 0xE0              ? 2
                        : (c & 0xF8) == 0xF0 && c <= 0xF4
                            ? 3
                            : 4; // continuation bytes needed; 4: invalid
        if (n == 4 || i + n >= s.size())
            return false;
        for (std::size_t k = 1; k <= n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        i += n + 1;
    }
    return true;
}

/// Whether anything is at path (a symbolic link counts, wherever it leads).
bool present(const fs::path &path)
{
#ifdef _WIN32
    return pathKind(path) != PathKind::Missing; // past 260 characters too
#else
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
#endif
}

} // namespace

std::optional<fs::path> PathResolver::resolve(const fs::path &baseDir, const std::string &written)
{
    std::string p = written;
    std::replace(p.begin(), p.end(), '\\', '/');
    if (p.size() >= 2 && p[1] == ':')
        return std::nullopt; // a drive letter: not on this machine
    fs::path current = p.starts_with("/") ? fs::path("/") : baseDir;
    std::size_t pos = 0;
    while (pos <= p.size()) {
        std::size_t slash = p.find('/', pos);
        std::string part =
            p.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
        pos = slash == std::string::npos ? p.size() + 1 : slash + 1;
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            current /= "..";
            continue;
        }
        std::error_code ec;
#ifdef _WIN32
        // Windows matches names in any letter case itself: the name is taken as the folder
        // spells it, so that messages and diffs show it as on Linux.
        if (const std::string *name = nameOnDisk(current, part)) {
            current /= pathFromUtf8(*name);
            continue;
        }
        fs::path exact = current / pathFromUtf8(cp1252ToUtf8(part)); // a short (8.3) name
        if (!present(exact))
            return std::nullopt;
        current = exact;
#else
        // The project file is Windows-1252; names on disk are UTF-8 as a rule, or the same
        // Windows-1252 bytes when copied without conversion (an ASCII name reads the same both
        // ways: it is looked for once).
        fs::path exact = current / part;
        bool found = present(exact);
        if (!found) {
            const std::string utf8 = cp1252ToUtf8(part);
            if (utf8 != part) {
                exact = current / pathFromUtf8(utf8);
                found = present(exact);
            }
        }
        if (found) {
            current = exact;
            continue;
        }
        const std::string *name = nameOnDisk(current, part);
        if (!name)
            return std::nullopt;
        current /= pathFromUtf8(*name);
#endif
    }
    std::error_code ec;
    if (!present(current))
        return std::nullopt;
    // Dropping "x/.." is only right when x is not a symbolic link to another folder.
    fs::path normal = current.lexically_normal();
    if (normal != current && !fs::equivalent(normal, current, ec))
        return current;
    return normal;
}

const std::string *PathResolver::nameOnDisk(const fs::path &dir, const std::string &part)
{
    const Listing &names = listing(dir);
    auto it = names.byKey.find(upper1252(part));
    return it == names.byKey.end() ? nullptr : &names.names[it->second];
}

const PathResolver::Listing &PathResolver::listing(const fs::path &dir)
{
    auto key = pathText(dir.lexically_normal());
    auto it = m_cache.find(key);
    if (it != m_cache.end())
        return it->second;
    Listing list;
    std::vector<fs::path> names;
    std::error_code ec;
    folderNames(dir, names, ec);
    for (const fs::path &name : names)
        list.names.push_back(pathText(name));
    // A name matches in its own bytes or, when it is UTF-8, in Windows-1252; a folder (of a
    // case-sensitive file system) may hold several names that match: the first one listed wins.
    for (std::size_t i = 0; i < list.names.size(); ++i) {
        const std::string &n = list.names[i];
        list.byKey.emplace(upper1252(n), i);
        if (isUtf8(n))
            list.byKey.emplace(upper1252(utf8ToCp1252(n)), i);
    }
    return m_cache.emplace(key, std::move(list)).first->second;
}

} // namespace tolvane
