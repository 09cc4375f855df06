/*
 * Writes, reads and removes the registry entries that let the IDE create the add-in as a COM
 * class: the class, its ProgID, its type library and its own interfaces, plus the add-in list
 * entries and the per-user settings. classPlace picks the Classes path and registry view for each
 * root and bitness. registerServer, serverRegistered, serverPathRegistered and unregisterServer
 * all go through classPlace, so a registration is looked up and removed where it was written. Keys
 * that both bitnesses share are written and deleted through every view that sharedViews returns.
 * Failures come back as Win32 error codes, except in SaveSetting, which throws with
 * systemMessage's text.
 */
#include "connect/win32/registry.h"

#include "comhost/dispatch.h"

#include <stdexcept>
#include <vector>

namespace tolvane::addin {

namespace {

// Relative to whichever root is passed in. The trailing backslash lets ProgID, CLSID, TypeLib and
// Interface subkeys be appended directly.
constexpr const wchar_t *kClasses = L"Software\\Classes\\";
// Written as the ProxyStubClsid32 default value of each of the add-in's own interfaces.
constexpr const wchar_t *kPsOaInterface = L"{00020424-0000-0000-C000-000000000046}";
// The add-in's own interfaces (registered so that they marshal through the type library).
constexpr const wchar_t *kOwnInterfaces[] = {
    L"{EBE1A6D1-7B48-4B2B-AAFF-2B6969C32069}", // _Connect
    L"{4FF378EE-8F85-4EFD-9956-7CB3D033AA06}", // _ConnectTools
};
// Each setting lives at this root plus application\section, one REG_SZ value per key, always under
// HKEY_CURRENT_USER.
constexpr const wchar_t *kSettingsRoot = L"Software\\VB and VBA Program Settings\\";
// What the Add-In Manager shows under the add-in's name.
constexpr const wchar_t *kDescription =
    L"Numeração de linhas, variáveis não usadas, pilha qvPUSH/qvPOP e contagem de linhas";

// Creates the key if it is missing, opening only for KEY_SET_VALUE in the requested view, then
// writes a REG_SZ. A null name sets the key's default value. The byte count includes the
// terminator: "1.0" gives (3 + 1) * 2 = 8 bytes. The first failing call's code is returned.
LONG setString(const std::wstring &key, const wchar_t *name, const std::wstring &value,
               HKEY root = HKEY_CURRENT_USER, REGSAM view = 0)
{
    HKEY h = nullptr;
    LONG r = RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE | view, nullptr, &h,
                             nullptr);
    if (r != ERROR_SUCCESS)
        return r;
    r = RegSetValueExW(h, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(h);
    return r;
}

// Unlike setString, this takes no view parameter, so it always writes through the process's own
// view.
LONG setDword(const std::wstring &key, const wchar_t *name, DWORD value, HKEY root)
{
    HKEY h = nullptr;
    LONG r = RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &h, nullptr);
    if (r != ERROR_SUCCESS)
        return r;
    r = RegSetValueExW(h, name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value), sizeof value);
    RegCloseKey(h);
    return r;
}

// Both codes mean the key is absent, so deleting something already removed counts as success and
// repeated unregistration stays harmless.
bool gone(LONG r)
{
    return r == ERROR_FILE_NOT_FOUND || r == ERROR_PATH_NOT_FOUND;
}

/// Deletes `key` and everything under it in the view `view` (0: the process's own).
LONG deleteTree(const std::wstring &key, HKEY root, REGSAM view = 0)
{
    HKEY h = nullptr;
    LONG r = RegOpenKeyExW(root, key.c_str(), 0, KEY_ALL_ACCESS | view, &h);
    if (gone(r))
        return ERROR_SUCCESS;
    if (r != ERROR_SUCCESS)
        return r;
    // A null subkey empties h of values and children but leaves h itself, so the key is deleted
    // afterwards through its parent.
    r = RegDeleteTreeW(h, nullptr);
    RegCloseKey(h);
    if (r != ERROR_SUCCESS && !gone(r))
        return r;
    // Passing the same view here removes the key that was just emptied, not its counterpart in the
    // other view.
    r = RegDeleteKeyExW(root, key.c_str(), view, 0);
    return gone(r) ? ERROR_SUCCESS : r;
}

} // namespace

std::wstring guidText(const GUID &guid)
{
    // StringFromGUID2 writes the braced form, 38 characters plus the terminator, so 40 is enough.
    // The zeroed buffer makes a failed call yield an empty string.
    wchar_t text[40] = {};
    StringFromGUID2(guid, text, 40);
    return text;
}

REGSAM viewFlag(Bitness bits)
{
    // On 32-bit Windows every bitness maps to 0. On 64-bit Windows, Native falls to the default
    // case and also yields 0, meaning the process's own view.
    if (!windowsIs64Bit())
        return 0; // one view
    switch (bits) {
    case Bitness::Bits32: return KEY_WOW64_32KEY;
    case Bitness::Bits64: return KEY_WOW64_64KEY;
    default: return 0;
    }
}

bool windowsIs64Bit()
{
    // A 64-bit process implies 64-bit Windows. A 32-bit process asks whether it runs under WOW64,
    // and a failed IsWow64Process call reads as 32-bit Windows.
    if (sizeof(void *) == 8)
        return true;
    BOOL wow64 = FALSE;
    return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

// Reads the DOS header, seeks to e_lfanew, checks the PE signature and returns the file header's
// Machine field. It returns 0 when the file cannot be opened, is too short, or lacks either
// signature. The sharing flags let a DLL that another process holds open still be read.
WORD peMachine(const std::wstring &path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    WORD machine = 0;
    IMAGE_DOS_HEADER dos{};
    DWORD read = 0;
    if (ReadFile(file, &dos, sizeof dos, &read, nullptr) && read == sizeof dos &&
        dos.e_magic == IMAGE_DOS_SIGNATURE &&
        SetFilePointer(file, dos.e_lfanew, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER) {
        DWORD signature = 0;
        IMAGE_FILE_HEADER header{};
        if (ReadFile(file, &signature, sizeof signature, &read, nullptr) &&
            read == sizeof signature && signature == IMAGE_NT_SIGNATURE &&
            ReadFile(file, &header, sizeof header, &read, nullptr) && read == sizeof header)
            machine = header.Machine;
    }
    CloseHandle(file);
    return machine;
}

bool keyExists(HKEY root, const std::wstring &key)
{
    HKEY h = nullptr;
    // Opens in the process's own view. Any failure, access denial included, counts as absent.
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
        return false;
    RegCloseKey(h);
    return true;
}

namespace {

/// The bitness a Native registration stands for: the process's own.
Bitness resolved(Bitness bits)
{
    if (bits != Bitness::Native)
        return bits;
    // A 64-bit process's Native registration is a 64-bit one, and likewise for 32-bit.
    return sizeof(void *) == 8 ? Bitness::Bits64 : Bitness::Bits32;
}

/// The views a key shared by both bitnesses is written through: both on 64-bit Windows.
std::vector<REGSAM> sharedViews()
{
    // The single 0 entry means the loop writes or deletes a shared key exactly once on 32-bit
    // Windows.
    if (!windowsIs64Bit())
        return {0};
    return {KEY_WOW64_32KEY, KEY_WOW64_64KEY};
}

} // namespace

ClassPlace classPlace(HKEY root, Bitness bits)
{
    // With only one view there is nothing to redirect, so the plain Classes path is used with no
    // view flag.
    if (!windowsIs64Bit())
        return {kClasses, 0};
    // A user's 32-bit classes: Windows keeps the 32-bit view of HKCU\Software\Classes\CLSID
    // and \Interface in Software\Classes\Wow6432Node; it is written there by name, through
    // the 64-bit view, because Wine (8) shares those keys between the views, where the 64-bit
    // class would replace the 32-bit one. HKLM\Software is redirected by both.
    if (root == HKEY_CURRENT_USER && resolved(bits) == Bitness::Bits32)
        return {std::wstring(kClasses) + L"Wow6432Node\\", KEY_WOW64_64KEY};
    // Every other case uses the plain path through the bitness' own view. Native is resolved
    // first, so a 32-bit process gets KEY_WOW64_32KEY.
    return {kClasses, viewFlag(resolved(bits))};
}

std::wstring classKeyName(HKEY root, Bitness bits)
{
    // Because this comes from classPlace, a user's 32-bit class key already carries the
    // Wow6432Node segment.
    return classPlace(root, bits).classes + L"CLSID\\" + guidText(kClsidConnect);
}

// Collects every value first, then writes them in order and stops at the first error. Values
// written before the failure stay in place.
LONG registerServer(const std::wstring &dllPath, HKEY root, Bitness bits)
{
    const std::wstring clsid = guidText(kClsidConnect);
    const std::wstring libid = guidText(kLibidTolvane);
    const std::wstring classes = kClasses;
    const ClassPlace place = classPlace(root, bits);
    const std::wstring clsidKey = classKeyName(root, bits);
    const REGSAM view = place.view;
    const wchar_t *platform =
        resolved(bits) == Bitness::Bits64 ? L"\\1.0\\0\\win64" : L"\\1.0\\0\\win32";
    // Keeps everything up to and including the last slash or backslash: "C:\x\Tolvane.dll" gives
    // "C:\x\". With no separator, npos + 1 wraps to 0 and the folder is empty.
    std::wstring folder = dllPath.substr(0, dllPath.find_last_of(L"\\/") + 1);
    // The class and the interfaces go in the DLL's view; the ProgID and the type library are
    // one key for both views on Windows, written through each view (Wine keeps them apart).
    constexpr REGSAM shared = static_cast<REGSAM>(-1);
    // view holds either a real view flag or the shared marker, which the write loop expands into
    // sharedViews().
    struct Value {
        std::wstring key;
        const wchar_t *name;
        std::wstring data;
        REGSAM view;
    };
    std::vector<Value> values = {
        {classes + kProgId, nullptr, kProgId, shared},
        {classes + kProgId + L"\\CLSID", nullptr, clsid, shared},
        {clsidKey, nullptr, kProgId, view},
        {clsidKey + L"\\ProgID", nullptr, kProgId, view},
        {clsidKey + L"\\VersionIndependentProgID", nullptr, kProgId, view},
        {clsidKey + L"\\InprocServer32", nullptr, dllPath, view},
        {clsidKey + L"\\InprocServer32", L"ThreadingModel", L"Apartment", view},
        {clsidKey + L"\\TypeLib", nullptr, libid, view},
        {clsidKey + L"\\Version", nullptr, L"1.0", view},
        {classes + L"TypeLib\\" + libid + L"\\1.0", nullptr, L"Tolvane add-in for the VB6 IDE",
         shared},
        {classes + L"TypeLib\\" + libid + platform, nullptr, dllPath, shared},
        {classes + L"TypeLib\\" + libid + L"\\1.0\\FLAGS", nullptr, L"0", shared},
        {classes + L"TypeLib\\" + libid + L"\\1.0\\HELPDIR", nullptr, folder, shared},
    };
    // Interface keys use place.classes, so a user's 32-bit interfaces land under Wow6432Node
    // beside the class.
    for (const wchar_t *iid : kOwnInterfaces) {
        std::wstring key = place.classes + L"Interface\\" + iid;
        values.push_back({key + L"\\ProxyStubClsid32", nullptr, kPsOaInterface, view});
        values.push_back({key + L"\\TypeLib", nullptr, libid, view});
        values.push_back({key + L"\\TypeLib", L"Version", L"1.0", view});
    }
    for (const Value &value : values) {
        // Shared values are written once per view, so either bitness of the IDE finds the ProgID
        // and type library.
        for (REGSAM v : value.view == shared ? sharedViews() : std::vector<REGSAM>{value.view}) {
            LONG r = setString(value.key, value.name, value.data, root, v);
            if (r != ERROR_SUCCESS)
                return r;
        }
    }
    return ERROR_SUCCESS;
}

bool serverRegistered(HKEY root, Bitness bits)
{
    HKEY h = nullptr;
    if (RegOpenKeyExW(root, classKeyName(root, bits).c_str(), 0,
                      KEY_READ | classPlace(root, bits).view, &h) != ERROR_SUCCESS)
        return false;
    RegCloseKey(h);
    return true;
}

// Returns the registered DLL path, or an empty string when the key or value is missing or
// unreadable.
std::wstring serverPathRegistered(HKEY root, Bitness bits)
{
    const std::wstring key = classKeyName(root, bits) + L"\\InprocServer32";
    DWORD size = 0;
    const REGSAM view = classPlace(root, bits).view;
    // RegGetValueW takes its view through RRF_SUBKEY flags, so the KEY_WOW64 flag from classPlace
    // is translated here. A view of 0 adds no flag.
    const DWORD flags = RRF_RT_REG_SZ | (view == KEY_WOW64_64KEY   ? RRF_SUBKEY_WOW6464KEY
                                         : view == KEY_WOW64_32KEY ? RRF_SUBKEY_WOW6432KEY
                                                                   : 0);
    // The first call only learns the size in bytes.
    if (RegGetValueW(root, key.c_str(), nullptr, flags, nullptr, nullptr, &size) != ERROR_SUCCESS)
        return {};
    // One extra character of slack. The resize below cuts at the first null, so the value never
    // keeps trailing terminators.
    std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
    size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    if (RegGetValueW(root, key.c_str(), nullptr, flags, nullptr, value.data(), &size) !=
        ERROR_SUCCESS)
        return {};
    value.resize(wcsnlen(value.c_str(), value.size()));
    return value;
}

LONG unregisterServer(HKEY root, Bitness bits)
{
    const std::wstring classes = kClasses;
    const ClassPlace place = classPlace(root, bits);
    // result keeps the first error, but later deletions still run so that as much as possible is
    // removed.
    LONG result = deleteTree(classKeyName(root, bits), root, place.view);
    for (const wchar_t *iid : kOwnInterfaces) {
        LONG r = deleteTree(place.classes + L"Interface\\" + iid, root, place.view);
        if (result == ERROR_SUCCESS)
            result = r;
    }
    // The ProgID and the type library serve both views: they go with the last class.
    const bool other = windowsIs64Bit() &&
                       serverRegistered(root, resolved(bits) == Bitness::Bits64 ? Bitness::Bits32
                                                                                : Bitness::Bits64);
    const std::wstring library = classes + L"TypeLib\\" + guidText(kLibidTolvane);
    std::vector<std::wstring> sharedKeys = {classes + kProgId, library};
    if (other) // only this bitness' entry of the type library
        sharedKeys = {library + (resolved(bits) == Bitness::Bits64 ? L"\\1.0\\0\\win64"
                                                                   : L"\\1.0\\0\\win32")};
    for (const std::wstring &key : sharedKeys)
        for (REGSAM v : sharedViews()) {
            LONG r = deleteTree(key, root, v);
            if (result == ERROR_SUCCESS)
                result = r;
        }
    return result;
}

LONG registerAddInEntry(HKEY root)
{
    // Each step runs only if the previous one succeeded. LoadBehavior and CommandLineSafe are both
    // written as 0.
    LONG r = setString(kAddInsKey, L"FriendlyName", L"Tolvane", root);
    if (r == ERROR_SUCCESS)
        r = setString(kAddInsKey, L"Description", kDescription, root);
    if (r == ERROR_SUCCESS)
        r = setDword(kAddInsKey, L"LoadBehavior", 0, root);
    if (r == ERROR_SUCCESS)
        r = setDword(kAddInsKey, L"CommandLineSafe", 0, root);
    return r;
}

LONG unregisterAddInEntry(HKEY root)
{
    return deleteTree(kAddInsKey, root);
}

bool addInEntryExists(HKEY root)
{
    return keyExists(root, kAddInsKey);
}

LONG registerVbaAddInEntry(const wchar_t *listKey)
{
    // Always under HKEY_CURRENT_USER. LoadBehavior is taken from kVbaLoadAtStartup instead of the
    // 0 used by registerAddInEntry.
    LONG r = setString(listKey, L"FriendlyName", L"Tolvane");
    if (r == ERROR_SUCCESS)
        r = setString(listKey, L"Description", kDescription);
    if (r == ERROR_SUCCESS)
        r = setDword(listKey, L"LoadBehavior", kVbaLoadAtStartup, HKEY_CURRENT_USER);
    if (r == ERROR_SUCCESS)
        r = setDword(listKey, L"CommandLineSafe", 0, HKEY_CURRENT_USER);
    return r;
}

LONG unregisterVbaAddInEntry(const wchar_t *listKey)
{
    return deleteTree(listKey, HKEY_CURRENT_USER);
}

std::string RegistrySettingsStore::GetSetting(std::string_view application,
                                              std::string_view section, std::string_view key,
                                              std::string_view fallback)
{
    // application, section and key arrive as UTF-8 and are widened for the registry. The result is
    // converted back with wideToUtf8.
    std::wstring path = kSettingsRoot + utf8ToWide(application) + L"\\" + utf8ToWide(section);
    std::wstring name = utf8ToWide(key);
    DWORD type = 0, size = 0;
    // Any failure, including a missing key, a missing value or a value that is not REG_SZ, returns
    // fallback.
    if (RegGetValueW(HKEY_CURRENT_USER, path.c_str(), name.c_str(), RRF_RT_REG_SZ, &type, nullptr,
                     &size) != ERROR_SUCCESS)
        return std::string(fallback);
    std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
    size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    if (RegGetValueW(HKEY_CURRENT_USER, path.c_str(), name.c_str(), RRF_RT_REG_SZ, &type,
                     value.data(), &size) != ERROR_SUCCESS)
        return std::string(fallback);
    value.resize(wcsnlen(value.c_str(), value.size()));
    return wideToUtf8(value);
}

void RegistrySettingsStore::SaveSetting(std::string_view application, std::string_view section,
                                        std::string_view key, std::string_view value)
{
    std::wstring path = kSettingsRoot + utf8ToWide(application) + L"\\" + utf8ToWide(section);
    // Creates application\section on first save.
    LONG r = setString(path, utf8ToWide(key).c_str(), utf8ToWide(value));
    if (r != ERROR_SUCCESS)
        throw std::runtime_error(systemMessage(r));
}

std::string systemMessage(LONG error)
{
    wchar_t *text = nullptr;
    // Language 0 lets the system choose the message language. FormatMessageW allocates text, and
    // LocalFree releases it.
    DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    // An unknown code still produces text, for example "error 1234".
    std::wstring message = n ? std::wstring(text, n) : L"error " + std::to_wstring(error);
    LocalFree(text);
    // System messages end with CR LF and sometimes a space, and these are stripped before the text
    // is returned.
    while (!message.empty() &&
           (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
        message.pop_back();
    return wideToUtf8(message);
}

} // namespace tolvane::addin
