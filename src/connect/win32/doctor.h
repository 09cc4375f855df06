/// \file What a Windows machine really has for the add-in, read without the IDE running: the
/// IDE's install folder, its extensibility library and what that library's type information
/// says about the interfaces the add-in relies on, Tolvane's own registration (class, ProgID,
/// the IDE's add-in list, vbaddin.ini and its per-user virtualised copy), whether the DLL loads
/// and which interfaces a fresh Tolvane.Connect answers, and the add-in's interface log.
///
/// Each problem found comes with the command or step that mends it. Nothing is written.
#pragma once

#include <nlohmann/json.hpp>

#include <windows.h>

#include <string>

namespace tolvane::addin {

/// Where the diagnosis looks; empty members mean the machine's own places.
struct DoctorPlaces {
    /// The Tolvane.dll a registration should point at (the one beside tolvane.exe); empty: not
    /// checked against.
    std::wstring expectedDll;
    /// The Windows folder (vbaddin.ini); empty: the system's.
    std::wstring windowsFolder;
    /// The per-user local application data folder (its VirtualStore); empty: the system's.
    std::wstring localAppData;
};

/// The whole diagnosis, as a JSON object: "ide", "library", "registration", "log", then
/// "problems" and "warnings" (each {"problem", "mend"}) and "ready" (no problem found).
/// COM must be initialised on the calling thread.
nlohmann::ordered_json diagnose(const DoctorPlaces &places);

/// Turns the add-in's interface log on (`file`, made absolute) or off (empty): the per-user
/// setting "LogFile" beside "DisplayOnConnect". Returns the Win32 error, or ERROR_SUCCESS.
LONG setLogSetting(const std::wstring &file);

/// The key under which the IDE's installer records its folder (HKLM, 32-bit view):
/// value "ProductDir".
inline constexpr const wchar_t *kVB6SetupKey =
    L"Software\\Microsoft\\VisualStudio\\6.0\\Setup\\Microsoft Visual Basic";

} // namespace tolvane::addin
