/// \file What the add-in keeps in the registry: its COM registration and its entry in the IDE's
/// add-in list, per user (HKCU, no administrator rights) or for all users (HKLM, an
/// administrator), and VB's settings store (per user).
#pragma once

#include "connect/settings.h"

#include <windows.h>

#include <string>

namespace tolvane::addin {

/// The class Tolvane.Connect and its type library.
inline constexpr GUID kClsidConnect = {
    0xB14F4539, 0x4050, 0x45D4, {0x83, 0x95, 0xF8, 0xA9, 0x7B, 0xC3, 0x4C, 0x00}};
inline constexpr GUID kLibidTolvane = {
    0xDA35B5FD, 0x47AA, 0x4C3C, {0x86, 0x30, 0xF1, 0xDF, 0xDF, 0xEF, 0x15, 0x8F}};
inline constexpr const wchar_t *kProgId = L"Tolvane.Connect";
/// The IDE's per-user add-in list (add-ins of the IDTExtensibility2 kind).
inline constexpr const wchar_t *kAddInsKey =
    L"Software\\Microsoft\\Visual Basic\\6.0\\Addins\\Tolvane.Connect";

std::wstring guidText(const GUID &guid);

/// Tolvane.Connect's class key below a root's classes: Software\Classes\CLSID\{...}.
std::wstring connectClassKey();

/// True when `key` under `root` exists and may be read.
bool keyExists(HKEY root, const std::wstring &key);

/// Writes the COM registration of Tolvane.Connect served by `dllPath` under `root`
/// (HKEY_CURRENT_USER: per user; HKEY_LOCAL_MACHINE: for all users) \Software\Classes: the
/// ProgID, the CLSID with InprocServer32 and ThreadingModel Apartment, the type library and the
/// add-in's own interfaces; nothing of the IDE's. Where both exist COM takes the per-user one.
/// Returns the Win32 error of the first write that failed, or ERROR_SUCCESS.
LONG registerServer(const std::wstring &dllPath, HKEY root = HKEY_CURRENT_USER);
/// Removes what registerServer wrote under `root`. Keys already gone are no error.
LONG unregisterServer(HKEY root = HKEY_CURRENT_USER);

/// The IDE's add-in list entry under `root` (the IDE reads the per-user and the machine's
/// list): FriendlyName, Description, LoadBehavior 0 (loaded by the user in the Add-In
/// Manager), CommandLineSafe 0.
LONG registerAddInEntry(HKEY root = HKEY_CURRENT_USER);
LONG unregisterAddInEntry(HKEY root = HKEY_CURRENT_USER);
/// True when the add-in list under `root` holds the entry.
bool addInEntryExists(HKEY root);

/// VB's GetSetting/SaveSetting store: HKCU\Software\VB and VBA Program Settings\<app>\<section>,
/// REG_SZ values. A value that cannot be read reads as the fallback; a failed save throws
/// std::runtime_error.
class RegistrySettingsStore : public SettingsStore {
public:
    std::string GetSetting(std::string_view application, std::string_view section,
                           std::string_view key, std::string_view fallback) override;
    void SaveSetting(std::string_view application, std::string_view section, std::string_view key,
                     std::string_view value) override;
};

/// The text of a Win32 error (UTF-8, without the trailing line end).
std::string systemMessage(LONG error);

} // namespace tolvane::addin
