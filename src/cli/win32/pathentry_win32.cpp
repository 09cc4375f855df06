/*
 * Adds or removes a folder in the Path value of the user's or the machine's Environment registry
 * key. changePath opens the key, reads the value unexpanded with readPath, hands it to an edit
 * callback, and writes back only what that callback returns, keeping the value's registry type; it
 * then broadcasts the change. addFolderToPath and removeFolderFromPath supply the edits through
 * pathListWith and pathListWithout, which receive expanded to resolve entries' %VARIABLE%s. When
 * either returns nothing, no write and no broadcast happen.
 */
#include "cli/win32/pathentry_win32.h"

#include "connect/pathlist.h"
#include "filehost/win32/winfile.h"
#include "text/win32/utf16.h"

#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

#include <windows.h>

namespace tolvane::cli {

namespace {

constexpr const wchar_t *kUserEnvironment = L"Environment";
constexpr const wchar_t *kMachineEnvironment =
    L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";

// When there is no Path value, exists stays false and type stays REG_EXPAND_SZ, the type a new
// value is then written with.
struct PathValue {
    bool exists = false;
    DWORD type = REG_EXPAND_SZ;
    std::wstring text;
};

struct Environment {
    HKEY root;
    const wchar_t *key;
    const char *name; ///< for messages
};

Environment environment(bool allUsers)
{
    return allUsers ? Environment{HKEY_LOCAL_MACHINE, kMachineEnvironment, "the system's PATH"}
                    : Environment{HKEY_CURRENT_USER, kUserEnvironment, "the user's PATH"};
}

bool fail(const Environment &env, const char *what, LONG error)
{
    std::fprintf(stderr, "error: cannot %s %s: %s\n", what, env.name,
                 win32::systemMessage(static_cast<DWORD>(error)).c_str());
    return false;
}

// The value as stored: REG_EXPAND_SZ is not expanded, so "%SystemRoot%" entries stay so.
LONG readPath(HKEY key, PathValue &value)
{
    // The first query asks only for the size in bytes. A missing value counts as success, with
    // `value` left as not existing.
    DWORD type = 0, size = 0;
    LONG r = RegQueryValueExW(key, L"Path", nullptr, &type, nullptr, &size);
    if (r == ERROR_FILE_NOT_FOUND)
        return ERROR_SUCCESS;
    if (r != ERROR_SUCCESS)
        return r;
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        return ERROR_INVALID_DATA; // not a list of folders: not ours to rewrite
    // One extra zeroed wchar_t guarantees a terminator even when the stored data has none, and
    // wcsnlen stops at the first NUL. For example, 10 bytes give 6 elements.
    std::vector<wchar_t> data(size / sizeof(wchar_t) + 1, L'\0');
    r = RegQueryValueExW(key, L"Path", nullptr, &type, reinterpret_cast<BYTE *>(data.data()),
                         &size);
    if (r != ERROR_SUCCESS)
        return r;
    value.exists = true;
    value.type = type;
    value.text.assign(data.data(), wcsnlen(data.data(), data.size()));
    return ERROR_SUCCESS;
}

// The entry as Windows reads it: its %VARIABLE%s expanded from this process's environment.
std::string expanded(std::string_view entry)
{
    const std::wstring text = utf8ToWide(std::string(entry));
    // With no buffer, the call returns the size needed including the terminator. 0 means failure,
    // and the entry is then used unexpanded.
    DWORD n = ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
    if (n == 0)
        return std::string(entry);
    std::wstring out(n, L'\0');
    n = ExpandEnvironmentStringsW(text.c_str(), out.data(), n);
    // The returned count includes the terminator, hence n − 1.
    out.resize(n ? n - 1 : 0);
    return wideToUtf8(out);
}

void announce()
{
    // Explorer and the programs it starts read the new PATH; no window may hold us up.
    DWORD_PTR result = 0;
    // Windows that hang are skipped, each window gets at most 2000 ms, and the result is not used.
    SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0,
                        reinterpret_cast<LPARAM>(L"Environment"), SMTO_ABORTIFHUNG, 2000, &result);
}

/// Opens the environment key, edits the value with `edit` (nothing: leave it) and writes it
/// back. `empty` decides what an empty result does: deleted when true.
bool changePath(bool allUsers, const char *verb,
                const std::function<std::optional<std::wstring>(const PathValue &)> &edit,
                bool deleteWhenEmpty)
{
    const Environment env = environment(allUsers);
    HKEY key = nullptr;
    // Creates the key when missing and opens it only for querying and setting values.
    LONG r = RegCreateKeyExW(env.root, env.key, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE,
                             nullptr, &key, nullptr);
    if (r != ERROR_SUCCESS)
        return fail(env, verb, r);
    PathValue value;
    r = readPath(key, value);
    if (r != ERROR_SUCCESS) {
        RegCloseKey(key);
        return fail(env, "read", r);
    }
    std::optional<std::wstring> changed = edit(value);
    if (changed) {
        // An empty result deletes the value only when deleteWhenEmpty is set; otherwise it is
        // written with its terminator counted. "C:\a" (4 characters) is written as 10 bytes.
        if (changed->empty() && deleteWhenEmpty)
            r = RegDeleteValueW(key, L"Path");
        else
            r = RegSetValueExW(key, L"Path", 0, value.type,
                               reinterpret_cast<const BYTE *>(changed->c_str()),
                               static_cast<DWORD>((changed->size() + 1) * sizeof(wchar_t)));
    }
    RegCloseKey(key);
    // When the edit returns nothing, r still holds readPath's success, so the call returns true
    // without writing.
    if (r != ERROR_SUCCESS)
        return fail(env, verb, r);
    if (changed)
        announce();
    return true;
}

} // namespace

bool addFolderToPath(const std::wstring &folder, bool allUsers)
{
    const Environment env = environment(allUsers);
    const std::string folderText = wideToUtf8(folder);
    return changePath(
        allUsers, "change",
        [&](const PathValue &value) -> std::optional<std::wstring> {
            // Returns nothing when the folder is already on the list, which is reported and leaves
            // the value unwritten.
            std::optional<std::string> list =
                pathListWith(wideToUtf8(value.text), folderText, expanded);
            if (!list) {
                std::printf("%s is already on %s.\n", folderText.c_str(), env.name);
                return std::nullopt;
            }
            std::wstring wide = utf8ToWide(*list);
            // The limit is counted in UTF-16 characters. A list that is too long is only warned
            // about: nothing is written and the call still returns true.
            if (wide.size() > kMaxEnvironmentValue) {
                std::fprintf(stderr,
                             "warning: %s not added to %s: the PATH would be %zu characters long, "
                             "more than Windows takes (%zu); add it by hand after making room\n",
                             folderText.c_str(), env.name, wide.size(), kMaxEnvironmentValue);
                return std::nullopt;
            }
            std::printf("%s added to %s.\n", folderText.c_str(), env.name);
            return wide;
        },
        false);
}

bool removeFolderFromPath(const std::wstring &folder, bool allUsers)
{
    const Environment env = environment(allUsers);
    const std::string folderText = wideToUtf8(folder);
    return changePath(
        allUsers, "change",
        [&](const PathValue &value) -> std::optional<std::wstring> {
            std::optional<std::string> list =
                pathListWithout(wideToUtf8(value.text), folderText, expanded);
            // Returns nothing when the folder is not on the list: nothing is printed or written.
            if (!list)
                return std::nullopt;
            std::printf("%s removed from %s.\n", folderText.c_str(), env.name);
            return utf8ToWide(*list);
        },
        !allUsers);
}

} // namespace tolvane::cli
