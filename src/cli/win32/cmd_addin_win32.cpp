// "tolvane.exe register" / "unregister": the add-in's installation in one command.
// register: Tolvane.dll (beside tolvane.exe, or --dll) registers its class per user, as
// regsvr32 would have it do; the add-in goes into the IDE's per-user add-in list
// (HKCU\Software\Microsoft\Visual Basic\6.0\Addins\Tolvane.Connect) and, where this user may
// write there, into vbaddin.ini in the Windows folder. No administrator rights are needed.
// With --all-users the class and the add-in list entry go under HKLM instead (an administrator:
// a machine-wide install); --path also puts tolvane.exe's folder on the user's (or the
// system's) PATH.
#include "cli/cli.h"

#include "cli/win32/pathentry_win32.h"
#include "connect/win32/registry.h"
#include "connect/registration.h"
#include "filehost/win32/winfile.h"
#include "text/win32/utf16.h"

#include <cstdio>
#include <memory>
#include <string>

#include <windows.h>

namespace tolvane::cli {

namespace {

std::wstring besideProgram(const wchar_t *name)
{
    std::wstring path(MAX_PATH, L'\0');
    DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(n);
    return path.substr(0, path.find_last_of(L"\\/") + 1) + name;
}

std::wstring programFolder()
{
    std::wstring path = besideProgram(L"");
    if (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/'))
        path.pop_back();
    return path;
}

std::wstring vbaddinIni()
{
    std::wstring dir(MAX_PATH, L'\0');
    UINT n = GetWindowsDirectoryW(dir.data(), static_cast<UINT>(dir.size()));
    dir.resize(n);
    return dir + L"\\vbaddin.ini";
}

// Writes (value) or removes (nullptr) the vbaddin.ini entry; a refusal is a warning: the
// per-user add-in list is what this command promises.
void vbaddinEntry(const wchar_t *value)
{
    const std::wstring file = vbaddinIni();
    if (WritePrivateProfileStringW(L"Add-Ins32", L"Tolvane.Connect", value, file.c_str())) {
        WritePrivateProfileStringW(nullptr, nullptr, nullptr, file.c_str());
        return;
    }
    DWORD error = GetLastError();
    std::fprintf(stderr, "warning: %s not changed: %s\n", wideToUtf8(file).c_str(),
                 win32::systemMessage(error).c_str());
}

int fail(const std::string &what, LONG error)
{
    std::fprintf(stderr, "error: %s: %s\n", what.c_str(), addin::systemMessage(error).c_str());
    return ExitBadInput;
}

struct Scope {
    bool allUsers = false;
    bool path = false;
};

HKEY rootOf(const Scope &scope)
{
    return scope.allUsers ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

int registerAddIn(const std::wstring &dll, const Scope &scope)
{
    if (GetFileAttributesW(dll.c_str()) == INVALID_FILE_ATTRIBUTES)
        return fail("cannot find " + wideToUtf8(dll), static_cast<LONG>(GetLastError()));
    HMODULE module = LoadLibraryW(dll.c_str());
    if (!module)
        return fail("cannot load " + wideToUtf8(dll), static_cast<LONG>(GetLastError()));
    HRESULT hr = S_OK;
    if (scope.allUsers) {
        // The DLL's own entry point registers per user; the machine's keys are written here, the
        // DLL having shown above that it loads.
        FreeLibrary(module);
        hr = HRESULT_FROM_WIN32(addin::registerServer(dll, HKEY_LOCAL_MACHINE));
    } else {
        using Entry = HRESULT(STDAPICALLTYPE *)();
        auto entry = reinterpret_cast<Entry>(
            reinterpret_cast<void *>(GetProcAddress(module, "DllRegisterServer")));
        hr = entry ? entry() : HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
        FreeLibrary(module);
    }
    const std::string forWhom = scope.allUsers ? " for all users (run as administrator)" : "";
    if (FAILED(hr))
        return fail("cannot register the add-in's class" + forWhom, static_cast<LONG>(hr));
    if (LONG r = addin::registerAddInEntry(rootOf(scope)); r != ERROR_SUCCESS)
        return fail("cannot add the add-in to the IDE's add-in list" + forWhom, r);
    vbaddinEntry(L"0");
    if (scope.path && !addFolderToPath(programFolder(), scope.allUsers))
        return ExitBadInput;
    std::printf("%s\n", std::string(kRegistrationDone).c_str());
    return ExitOk;
}

int unregisterAddIn(const Scope &scope)
{
    if (scope.path && !removeFolderFromPath(programFolder(), scope.allUsers))
        return ExitBadInput;
    if (LONG r = addin::unregisterAddInEntry(rootOf(scope)); r != ERROR_SUCCESS)
        return fail("cannot remove the add-in from the IDE's add-in list", r);
    if (LONG r = addin::unregisterServer(rootOf(scope)); r != ERROR_SUCCESS)
        return fail("cannot remove the add-in's class", r);
    // vbaddin.ini is one file for every user: its entry stays while the other install (per user
    // or for all users) still lists the add-in.
    if (!addin::addInEntryExists(scope.allUsers ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE))
        vbaddinEntry(nullptr);
    std::printf("Registro removido.\n");
    return ExitOk;
}

} // namespace

void registerAddInCommands(CLI::App &app, int &exitCode)
{
    auto dll = std::make_shared<std::string>();
    auto scope = std::make_shared<Scope>();
    CLI::App *reg = app.add_subcommand(
        "register",
        "Install the VB6 add-in for this user: Tolvane.dll's COM class, the IDE's add-in "
        "list and, where writable, vbaddin.ini. No administrator rights needed.");
    reg->add_option("--dll", *dll, "the add-in's DLL (default: Tolvane.dll beside tolvane.exe)");
    reg->add_flag("--all-users", scope->allUsers,
                  "register for every user of the machine instead (HKLM; run as administrator). "
                  "Where both exist, the per-user registration is the one in effect");
    reg->add_flag("--path", scope->path,
                  "also add tolvane.exe's folder to the user's PATH (with --all-users, the "
                  "system's PATH); an entry already there is not doubled");
    reg->callback([dll, scope, &exitCode] {
        exitCode =
            registerAddIn(dll->empty() ? besideProgram(L"Tolvane.dll") : utf8ToWide(*dll), *scope);
    });
    auto unscope = std::make_shared<Scope>();
    CLI::App *unreg = app.add_subcommand("unregister", "Remove everything register wrote.");
    unreg->add_flag("--all-users", unscope->allUsers,
                    "remove the registration for all users (HKLM; run as administrator)");
    unreg->add_flag("--path", unscope->path,
                    "also remove tolvane.exe's folder from the user's PATH (with --all-users, the "
                    "system's PATH); the other entries stay as they are");
    unreg->callback([unscope, &exitCode] { exitCode = unregisterAddIn(*unscope); });
}

} // namespace tolvane::cli
