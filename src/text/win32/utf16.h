/// \file UTF-8, the library's own encoding for names and messages, and the UTF-16 of Windows'
/// wide-character calls (Windows only).
#pragma once

#include <string>
#include <string_view>

namespace tolvane {

/// The UTF-16 of UTF-8 text. Invalid bytes become U+FFFD, as Windows converts them.
std::wstring utf8ToWide(std::string_view text);

/// The UTF-8 of UTF-16 text. An unpaired surrogate becomes U+FFFD.
std::string wideToUtf8(std::wstring_view text);

} // namespace tolvane
