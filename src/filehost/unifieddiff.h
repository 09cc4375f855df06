/// \file The unified diff of a file whose lines were replaced or inserted, never removed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

/// A unified diff with 3 lines of context and a/ and b/ prefixes on displayPath: "---" and
/// "+++" lines, then a hunk per run of changes (changes closer than 6 lines share one). The
/// lines are Windows-1252 and are written as UTF-8. origin[k] is the index in oldLines of the
/// line newLines[k] stands for, or -1 for a line inserted; the old lines appear in order. An
/// old line no new line stands for was removed; a line that stands for one with other text
/// is shown removed and added.
std::string unifiedDiff(const std::vector<std::string_view> &oldLines,
                        const std::vector<std::string_view> &newLines,
                        const std::vector<long> &origin, const std::string &displayPath);

} // namespace tolvane
