// "tolvane.exe register" / "unregister": the add-in's installation in one command.
// register: Tolvane.dll (beside tolvane.exe, or --dll) registers its class per user, as
// regsvr32 would have it do. For VB6 the add-in goes into the IDE's per-user add-in list
// (HKCU\Software\Microsoft\Visual Basic\6.0\Addins\Tolvane.Connect) and, where this user may
// write there, into vbaddin.ini in the Windows folder. For the Office VBA editor it goes into the
// editor's per-user lists: Addins (32-bit Office, the 32-bit DLL) and, on 64-bit Windows with
// the x64 DLL installed (x64\Tolvane.dll beside tolvane.exe, or --dll64), Addins64 (64-bit
// Office), each class in the registry view of its DLL's bitness. No administrator rights are
// needed. With --all-users the classes and VB6's list entry go under HKLM instead (an
// administrator: a machine-wide install); the VBA editor reads only per-user lists, so its
// entries stay this user's. --path also puts tolvane.exe's folder on the user's (or the
// system's) PATH.
#include "cli/cli.h"

#include "cli/win32/pathentry_win32.h"
#include "connect/win32/registry.h"
#include "connect/registration.h"
#include "filehost/win32/winfile.h"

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
    std::fprintf(stderr, "warning: %s not changed: %s\n", win32::toUtf8(file).c_str(),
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
    bool vb6 = false; ///< --vb6
    bool vba = false; ///< --vba
    /// Neither flag: both IDEs.
    bool forVb6() const { return vb6 || !vba; }
    bool forVba() const { return vba || !vb6; }
};

HKEY rootOf(const Scope &scope)
{
    return scope.allUsers ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

// The 32-bit DLL: shown to load, then registered by its own entry point (per user) or here
// (for all users).
int registerDll32(const std::wstring &dll, const Scope &scope)
{
    if (GetFileAttributesW(dll.c_str()) == INVALID_FILE_ATTRIBUTES)
        return fail("cannot find " + win32::toUtf8(dll), static_cast<LONG>(GetLastError()));
    if (addin::peMachine(dll) != IMAGE_FILE_MACHINE_I386) {
        std::fprintf(stderr,
                     "error: %s is not a 32-bit DLL (VB6 and 32-bit Office load only "
                     "32-bit add-ins)\n",
                     win32::toUtf8(dll).c_str());
        return ExitBadInput;
    }
    HMODULE module = LoadLibraryW(dll.c_str());
    if (!module)
        return fail("cannot load " + win32::toUtf8(dll), static_cast<LONG>(GetLastError()));
    HRESULT hr = S_OK;
    if (scope.allUsers) {
        // The DLL's own entry point registers per user; the machine's keys are written here, the
        // DLL having shown above that it loads.
        FreeLibrary(module);
        hr = HRESULT_FROM_WIN32(
            addin::registerServer(dll, HKEY_LOCAL_MACHINE, addin::Bitness::Bits32));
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
    return ExitOk;
}

// The x64 DLL, which this 32-bit program cannot load: its class is written in the 64-bit view
// once the file shows it is a 64-bit DLL. Returns false (nothing written) when there is none.
bool registerDll64(const std::wstring &dll, const Scope &scope, int &exitCode)
{
    if (!addin::windowsIs64Bit() || GetFileAttributesW(dll.c_str()) == INVALID_FILE_ATTRIBUTES)
        return false;
    if (addin::peMachine(dll) != IMAGE_FILE_MACHINE_AMD64) {
        std::fprintf(stderr, "warning: %s is not a 64-bit DLL: 64-bit Office not registered\n",
                     win32::toUtf8(dll).c_str());
        return false;
    }
    if (LONG r = addin::registerServer(dll, rootOf(scope), addin::Bitness::Bits64);
        r != ERROR_SUCCESS) {
        exitCode = fail("cannot register the add-in's 64-bit class", r);
        return false;
    }
    return true;
}

int registerAddIn(const std::wstring &dll, const std::wstring &dll64, const Scope &scope)
{
    if (int r = registerDll32(dll, scope); r != ExitOk)
        return r;
    const std::string forWhom = scope.allUsers ? " for all users (run as administrator)" : "";
    if (scope.forVb6()) {
        if (LONG r = addin::registerAddInEntry(rootOf(scope)); r != ERROR_SUCCESS)
            return fail("cannot add the add-in to the IDE's add-in list" + forWhom, r);
        vbaddinEntry(L"0");
    }
    if (scope.forVba()) {
        if (LONG r = addin::registerVbaAddInEntry(addin::kVbaAddInsKey); r != ERROR_SUCCESS)
            return fail("cannot add the add-in to the VBA editor's add-in list", r);
        int exitCode = ExitOk;
        if (registerDll64(dll64, scope, exitCode)) {
            if (LONG r = addin::registerVbaAddInEntry(addin::kVbaAddIns64Key); r != ERROR_SUCCESS)
                return fail("cannot add the add-in to the 64-bit VBA editor's add-in list", r);
        } else if (exitCode != ExitOk) {
            return exitCode;
        } else {
            // A list entry without a DLL its Office can load would only fail there.
            addin::unregisterVbaAddInEntry(addin::kVbaAddIns64Key);
        }
    }
    if (scope.path && !addFolderToPath(programFolder(), scope.allUsers))
        return ExitBadInput;
    std::printf("%s\n", std::string(kRegistrationDone).c_str());
    return ExitOk;
}

// True when the class of `bits` is registered for this user or for the machine.
bool classAnywhere(addin::Bitness bits)
{
    return addin::serverRegistered(HKEY_CURRENT_USER, bits) ||
           addin::serverRegistered(HKEY_LOCAL_MACHINE, bits);
}

int unregisterAddIn(const Scope &scope)
{
    using addin::Bitness;
    if (scope.path && !removeFolderFromPath(programFolder(), scope.allUsers))
        return ExitBadInput;
    const HKEY root = rootOf(scope);
    const bool os64 = addin::windowsIs64Bit();
    // The lists first.
    if (scope.forVb6()) {
        if (LONG r = addin::unregisterAddInEntry(root); r != ERROR_SUCCESS)
            return fail("cannot remove the add-in from the IDE's add-in list", r);
        // vbaddin.ini is one file for every user: its entry stays while the other install (per
        // user or for all users) still lists the add-in.
        if (!addin::addInEntryExists(scope.allUsers ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE))
            vbaddinEntry(nullptr);
    }
    if (scope.forVba() && !scope.allUsers) {
        for (const wchar_t *list : {addin::kVbaAddInsKey, addin::kVbaAddIns64Key})
            if (LONG r = addin::unregisterVbaAddInEntry(list); r != ERROR_SUCCESS)
                return fail("cannot remove the add-in from the VBA editor's add-in list", r);
    }
    // Then the classes no list under this scope names any more: the 64-bit one serves only the
    // VBA editor; the 32-bit one serves VB6 and 32-bit Office.
    if (scope.forVba() && os64)
        if (LONG r = addin::unregisterServer(root, Bitness::Bits64); r != ERROR_SUCCESS)
            return fail("cannot remove the add-in's 64-bit class", r);
    const bool vb6Listed = addin::addInEntryExists(root);
    const bool vbaListed =
        !scope.allUsers && addin::keyExists(HKEY_CURRENT_USER, addin::kVbaAddInsKey);
    if (!vb6Listed && !vbaListed)
        if (LONG r = addin::unregisterServer(root, os64 ? Bitness::Bits32 : Bitness::Native);
            r != ERROR_SUCCESS)
            return fail("cannot remove the add-in's class", r);
    // The VBA editor's entries are this user's whatever the scope: an entry whose class is
    // registered nowhere any more would only fail in the editor.
    if (!classAnywhere(os64 ? Bitness::Bits64 : Bitness::Native) || !os64)
        addin::unregisterVbaAddInEntry(addin::kVbaAddIns64Key);
    if (!classAnywhere(os64 ? Bitness::Bits32 : Bitness::Native))
        addin::unregisterVbaAddInEntry(addin::kVbaAddInsKey);
    std::printf("Registro removido.\n");
    return ExitOk;
}

} // namespace

void registerAddInCommands(CLI::App &app, int &exitCode)
{
    auto dll = std::make_shared<std::string>();
    auto dll64 = std::make_shared<std::string>();
    auto scope = std::make_shared<Scope>();
    CLI::App *reg = app.add_subcommand(
        "register",
        "Install the add-in for this user, for VB6 and for the Office VBA editor: Tolvane.dll's "
        "COM class, VB6's add-in list and, where writable, vbaddin.ini; the VBA editor's lists "
        "Addins (32-bit Office) and, on 64-bit Windows with x64\\Tolvane.dll, Addins64 (64-bit "
        "Office). No administrator rights needed.");
    reg->add_option("--dll", *dll, "the add-in's DLL (default: Tolvane.dll beside tolvane.exe)");
    reg->add_option("--dll64", *dll64,
                    "the add-in's 64-bit DLL, for 64-bit Office (default: x64\\Tolvane.dll beside "
                    "tolvane.exe; when there is none, 64-bit Office is not registered)");
    reg->add_flag("--vb6", scope->vb6, "register for VB6 only");
    reg->add_flag("--vba", scope->vba, "register for the Office VBA editor only");
    reg->add_flag("--all-users", scope->allUsers,
                  "register for every user of the machine instead (HKLM; run as administrator). "
                  "Where both exist, the per-user registration is the one in effect. The VBA "
                  "editor reads only per-user lists: its entries are this user's");
    reg->add_flag("--path", scope->path,
                  "also add tolvane.exe's folder to the user's PATH (with --all-users, the "
                  "system's PATH); an entry already there is not doubled");
    reg->callback([dll, dll64, scope, &exitCode] {
        exitCode = registerAddIn(
            dll->empty() ? besideProgram(L"Tolvane.dll") : win32::fromUtf8(*dll),
            dll64->empty() ? besideProgram(L"x64\\Tolvane.dll") : win32::fromUtf8(*dll64), *scope);
    });
    auto unscope = std::make_shared<Scope>();
    CLI::App *unreg = app.add_subcommand(
        "unregister", "Remove what register wrote (for VB6 and the VBA editor, or one of them).");
    unreg->add_flag("--vb6", unscope->vb6,
                    "remove VB6's list entries only (the class stays while the VBA editor's "
                    "list names it)");
    unreg->add_flag("--vba", unscope->vba,
                    "remove the VBA editor's list entries and the 64-bit class only");
    unreg->add_flag("--all-users", unscope->allUsers,
                    "remove the registration for all users (HKLM; run as administrator)");
    unreg->add_flag("--path", unscope->path,
                    "also remove tolvane.exe's folder from the user's PATH (with --all-users, the "
                    "system's PATH); the other entries stay as they are");
    unreg->callback([unscope, &exitCode] { exitCode = unregisterAddIn(*unscope); });
}

} // namespace tolvane::cli
