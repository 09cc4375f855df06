#include "connect/win32/registry.h"

#include "comhost/dispatch.h"
#include "text/win32/utf16.h"

#include <stdexcept>
#include <vector>

namespace tolvane::addin {

namespace {

constexpr const wchar_t *kClasses = L"Software\\Classes\\";
constexpr const wchar_t *kPsOaInterface = L"{00020424-0000-0000-C000-000000000046}";
// The add-in's own interfaces (registered so that they marshal through the type library).
constexpr const wchar_t *kOwnInterfaces[] = {
    L"{EBE1A6D1-7B48-4B2B-AAFF-2B6969C32069}", // _Connect
    L"{4FF378EE-8F85-4EFD-9956-7CB3D033AA06}", // _ConnectTools
};
constexpr const wchar_t *kSettingsRoot = L"Software\\VB and VBA Program Settings\\";

LONG setString(const std::wstring &key, const wchar_t *name, const std::wstring &value,
               HKEY root = HKEY_CURRENT_USER)
{
    HKEY h = nullptr;
    LONG r = RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &h, nullptr);
    if (r != ERROR_SUCCESS)
        return r;
    r = RegSetValueExW(h, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(h);
    return r;
}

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

LONG deleteTree(const std::wstring &key, HKEY root)
{
    LONG r = RegDeleteTreeW(root, key.c_str());
    if (r == ERROR_SUCCESS || r == ERROR_FILE_NOT_FOUND || r == ERROR_PATH_NOT_FOUND)
        r = RegDeleteKeyW(root, key.c_str());
    return (r == ERROR_FILE_NOT_FOUND || r == ERROR_PATH_NOT_FOUND) ? ERROR_SUCCESS : r;
}

} // namespace

std::wstring guidText(const GUID &guid)
{
    wchar_t text[40] = {};
    StringFromGUID2(guid, text, 40);
    return text;
}

std::wstring connectClassKey()
{
    return std::wstring(kClasses) + L"CLSID\\" + guidText(kClsidConnect);
}

bool keyExists(HKEY root, const std::wstring &key)
{
    HKEY h = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
        return false;
    RegCloseKey(h);
    return true;
}

LONG registerServer(const std::wstring &dllPath, HKEY root)
{
    const std::wstring clsid = guidText(kClsidConnect);
    const std::wstring libid = guidText(kLibidTolvane);
    const std::wstring classes = kClasses;
    const std::wstring clsidKey = connectClassKey();
    std::wstring folder = dllPath.substr(0, dllPath.find_last_of(L"\\/") + 1);
    std::vector<std::pair<std::wstring, std::pair<const wchar_t *, std::wstring>>> values = {
        {classes + kProgId, {nullptr, kProgId}},
        {classes + kProgId + L"\\CLSID", {nullptr, clsid}},
        {clsidKey, {nullptr, kProgId}},
        {clsidKey + L"\\ProgID", {nullptr, kProgId}},
        {clsidKey + L"\\VersionIndependentProgID", {nullptr, kProgId}},
        {clsidKey + L"\\InprocServer32", {nullptr, dllPath}},
        {clsidKey + L"\\InprocServer32", {L"ThreadingModel", L"Apartment"}},
        {clsidKey + L"\\TypeLib", {nullptr, libid}},
        {clsidKey + L"\\Version", {nullptr, L"1.0"}},
        {classes + L"TypeLib\\" + libid + L"\\1.0", {nullptr, L"Tolvane add-in for the VB6 IDE"}},
        {classes + L"TypeLib\\" + libid + L"\\1.0\\0\\win32", {nullptr, dllPath}},
        {classes + L"TypeLib\\" + libid + L"\\1.0\\FLAGS", {nullptr, L"0"}},
        {classes + L"TypeLib\\" + libid + L"\\1.0\\HELPDIR", {nullptr, folder}},
    };
    for (const wchar_t *iid : kOwnInterfaces) {
        std::wstring key = classes + L"Interface\\" + iid;
        values.push_back({key + L"\\ProxyStubClsid32", {nullptr, kPsOaInterface}});
        values.push_back({key + L"\\TypeLib", {nullptr, libid}});
        values.push_back({key + L"\\TypeLib", {L"Version", L"1.0"}});
    }
    for (const auto &[key, value] : values) {
        LONG r = setString(key, value.first, value.second, root);
        if (r != ERROR_SUCCESS)
            return r;
    }
    return ERROR_SUCCESS;
}

LONG unregisterServer(HKEY root)
{
    const std::wstring classes = kClasses;
    LONG result = ERROR_SUCCESS;
    std::vector<std::wstring> keys = {classes + kProgId, connectClassKey(),
                                      classes + L"TypeLib\\" + guidText(kLibidTolvane)};
    for (const wchar_t *iid : kOwnInterfaces)
        keys.push_back(classes + L"Interface\\" + iid);
    for (const auto &key : keys) {
        LONG r = deleteTree(key, root);
        if (result == ERROR_SUCCESS)
            result = r;
    }
    return result;
}

LONG registerAddInEntry(HKEY root)
{
    LONG r = setString(kAddInsKey, L"FriendlyName", L"Tolvane", root);
    if (r == ERROR_SUCCESS)
        r = setString(
            kAddInsKey, L"Description",
            L"Numeração de linhas, variáveis não usadas, pilha qvPUSH/qvPOP e contagem de linhas",
            root);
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

std::string RegistrySettingsStore::GetSetting(std::string_view application,
                                              std::string_view section, std::string_view key,
                                              std::string_view fallback)
{
    std::wstring path = kSettingsRoot + utf8ToWide(application) + L"\\" + utf8ToWide(section);
    std::wstring name = utf8ToWide(key);
    DWORD type = 0, size = 0;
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
    LONG r = setString(path, utf8ToWide(key).c_str(), utf8ToWide(value));
    if (r != ERROR_SUCCESS)
        throw std::runtime_error(systemMessage(r));
}

std::string systemMessage(LONG error)
{
    wchar_t *text = nullptr;
    DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    std::wstring message = n ? std::wstring(text, n) : L"error " + std::to_wstring(error);
    LocalFree(text);
    while (!message.empty() &&
           (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
        message.pop_back();
    return wideToUtf8(message);
}

} // namespace tolvane::addin
