/// \file Registering the add-in in the host's add-in list: the line "Tolvane.Connect=0" in the
/// section "Add-Ins32" of vbaddin.ini in the Windows folder. VB6 runs under Wine here, so the
/// Windows folder is the Wine prefix's.
#pragma once

#include "connect/connect.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace tolvane {

inline constexpr std::string_view kAddInListFile = "vbaddin.ini";
inline constexpr std::string_view kAddInListSection = "Add-Ins32";
inline constexpr std::string_view kAddInProgId = "Tolvane.Connect";
inline constexpr std::string_view kRegistrationDone = "Registro concluído!";

/// True for the argument texts "W", "/W" and "-W", in any letter case.
bool isRegistrationArgument(std::string_view argumentText);

/// The Windows folder: `override` when not empty, else $TOLVANE_WINDOWS_DIR, else
/// $WINEPREFIX/drive_c/windows, else ~/.wine/drive_c/windows.
std::filesystem::path windowsFolder(const std::filesystem::path &override = {});

/// Writes key = value into section of the INI file, as WritePrivateProfileString does: section
/// and key found ignoring letter case, every other section, key and comment kept, the file's
/// line ends kept (CRLF for a new file). Returns false when the file could not be written.
bool writePrivateProfileString(std::string_view section, std::string_view key,
                               std::string_view value, const std::filesystem::path &file);

/// The startup routine of the add-in's process: with a registration argument, writes the
/// add-in list entry into `windowsDir`/vbaddin.ini (the result of the write is ignored) and
/// shows "Registro concluído!". Returns true when the argument was a registration argument.
bool addInStartup(std::string_view argumentText, const std::filesystem::path &windowsDir,
                  const MessageBoxFn &messageBox);

} // namespace tolvane
