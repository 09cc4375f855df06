/// \file The add-in's diagnostic log: when the environment variable TOLVANE_LOG names a file,
/// one line is appended to it for each interface the host asks the add-in for and for each
/// connection event, so that one run in a real IDE shows which interfaces it uses.
#pragma once

#include <windows.h>

#include <string_view>

namespace tolvane::addin {

/// Appends `line` (UTF-8) and a line end to the log; nothing when TOLVANE_LOG is not set.
/// Never throws.
void trace(std::string_view line) noexcept;

/// "QueryInterface {iid} answered" / "... refused".
void traceQueryInterface(REFIID iid, bool answered) noexcept;

} // namespace tolvane::addin
