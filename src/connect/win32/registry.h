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
/// The Office VBA editor's per-user add-in lists: Addins for 32-bit Office (which loads the
/// 32-bit DLL), Addins64 for 64-bit Office (the x64 DLL). The editor reads no machine-wide list.
inline constexpr const wchar_t *kVbaAddInsKey =
    L"Software\\Microsoft\\VBA\\VBE\\6.0\\Addins\\Tolvane.Connect";
inline constexpr const wchar_t *kVbaAddIns64Key =
    L"Software\\Microsoft\\VBA\\VBE\\6.0\\Addins64\\Tolvane.Connect";
/// LoadBehavior of the VBA editor's list: 3, loaded when the editor starts (0: not loaded; the
/// editor writes 0 itself after a connection that failed).
inline constexpr DWORD kVbaLoadAtStartup = 3;

/// Which registry view a class is written in. On 64-bit Windows HKCU\Software\Classes is one
/// key for both bitnesses except its CLSID and Interface subkeys (and HKLM\Software as a whole),
/// which each bitness sees apart: a 32-bit class lives in the 32-bit view (Wow6432Node), a
/// 64-bit one in the 64-bit view. On 32-bit Windows there is one view and the flags do nothing.
enum class Bitness { Native, Bits32, Bits64 };
/// KEY_WOW64_32KEY or KEY_WOW64_64KEY for `bits` (0 for Native).
REGSAM viewFlag(Bitness bits);
/// True on 64-bit Windows (this process 64-bit, or 32-bit under WOW64).
bool windowsIs64Bit();
/// The machine a PE file is built for (IMAGE_FILE_MACHINE_...), 0 when it is no PE file.
WORD peMachine(const std::wstring &path);

std::wstring guidText(const GUID &guid);

/// Where the classes of a DLL of `bits` are under `root`: the Classes key holding their CLSID
/// and Interface keys, and the view flag to open it with.
struct ClassPlace {
    std::wstring classes;
    REGSAM view;
};
ClassPlace classPlace(HKEY root, Bitness bits);
/// The class key of Tolvane.Connect in that place (opened with classPlace's view).
std::wstring classKeyName(HKEY root, Bitness bits);

/// Writes the COM registration of Tolvane.Connect served by `dllPath` under `root`
/// (HKEY_CURRENT_USER: per user; HKEY_LOCAL_MACHINE: for all users) \Software\Classes, the
/// class and the interfaces in the view of `bits` (the DLL's bitness): the ProgID, the CLSID
/// with InprocServer32 and ThreadingModel Apartment, the type library (its win32 or win64
/// entry) and the add-in's own interfaces; nothing of the IDE's. Where both exist COM takes
/// the per-user one. Returns the Win32 error of the first write that failed, or ERROR_SUCCESS.
LONG registerServer(const std::wstring &dllPath, HKEY root = HKEY_CURRENT_USER,
                    Bitness bits = Bitness::Native);
/// Removes the class and the interfaces registerServer wrote under `root` in the view of
/// `bits`, and the ProgID and the type library (one for both views) once neither view holds
/// the class. Keys already gone are no error.
LONG unregisterServer(HKEY root = HKEY_CURRENT_USER, Bitness bits = Bitness::Native);
/// True when `root`'s view of `bits` holds the class Tolvane.Connect.
bool serverRegistered(HKEY root, Bitness bits);
/// InprocServer32 of the class under `root` in the view of `bits` (empty: none).
std::wstring serverPathRegistered(HKEY root, Bitness bits);

/// The IDE's add-in list entry under `root` (the IDE reads the per-user and the machine's
/// list): FriendlyName, Description, LoadBehavior 0 (loaded by the user in the Add-In
/// Manager), CommandLineSafe 0.
LONG registerAddInEntry(HKEY root = HKEY_CURRENT_USER);
LONG unregisterAddInEntry(HKEY root = HKEY_CURRENT_USER);
/// True when the add-in list under `root` holds the entry.
bool addInEntryExists(HKEY root);

/// The VBA editor's list entry (kVbaAddInsKey or kVbaAddIns64Key): FriendlyName, Description,
/// LoadBehavior 3 (loaded when the editor starts), CommandLineSafe 0. Per user only.
LONG registerVbaAddInEntry(const wchar_t *listKey);
LONG unregisterVbaAddInEntry(const wchar_t *listKey);
bool keyExists(HKEY root, const std::wstring &key);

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
