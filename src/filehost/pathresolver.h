/// \file Finding the file a .vbp or .vbg names: its paths are written on Windows, with "\",
/// relative to the project file, in any letter case.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tolvane {

class PathResolver {
public:
    /// The file that `written` ("..\Common\X.bas", Windows-1252, any letter case) names
    /// relative to the folder baseDir, each name matched on disk ignoring letter case; nothing
    /// when a part is not there or the path holds a drive letter.
    std::optional<std::filesystem::path> resolve(const std::filesystem::path &baseDir,
                                                 const std::string &written);

private:
    /// The names of one folder and, by their upper-cased Windows-1252 spelling, the first of
    /// them that matches it.
    struct Listing {
        std::vector<std::string> names; ///< as the file system gives them, in its order
        std::unordered_map<std::string, std::size_t> byKey;
    };
    const Listing &listing(const std::filesystem::path &dir);
    /// The name in dir that `part` (Windows-1252) names ignoring letter case, or null.
    const std::string *nameOnDisk(const std::filesystem::path &dir, const std::string &part);

    std::map<std::string, Listing> m_cache;
};

} // namespace tolvane
