/// \file Editing a PATH-style list of folders ("C:\A;C:\B"), as an installer adds its folder to
/// the user's or the system's PATH and takes it out again: every other entry, its spelling,
/// order and empty entries kept byte for byte.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tolvane {

/// What an entry reads as once its %VARIABLE%s are expanded (a PATH stored as REG_EXPAND_SZ);
/// empty: entries are compared as written.
using PathEntryExpander = std::function<std::string(std::string_view)>;

/// True when a list entry names `folder`: letter case (ASCII), surrounding blanks and quotes and
/// trailing backslashes or slashes ignored, as Windows finds a program in either spelling; with
/// `expand`, also when the expanded entry names it.
bool pathEntryNames(std::string_view entry, std::string_view folder,
                    const PathEntryExpander &expand = {});

/// The list with `folder` appended (after a ';' unless the list is empty or ends in one), or
/// nothing when an entry names it already.
std::optional<std::string> pathListWith(std::string_view list, std::string_view folder,
                                        const PathEntryExpander &expand = {});

/// The list without the entries that name `folder` (each with one separator), or nothing when
/// none does.
std::optional<std::string> pathListWithout(std::string_view list, std::string_view folder,
                                           const PathEntryExpander &expand = {});

/// The longest value of an environment variable Windows takes, in UTF-16 units without the
/// terminating NUL: a PATH longer than this would be cut short, losing its last entries.
inline constexpr std::size_t kMaxEnvironmentValue = 32766;

} // namespace tolvane
