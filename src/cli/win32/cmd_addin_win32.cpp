// "tolvane.exe register" / "unregister": the add-in's per-user installation in one command.
// register: Tolvane.dll (beside tolvane.exe, or --dll) registers its class per user, as
// regsvr32 would have it do; the add-in goes into the IDE's per-user add-in list
// (HKCU\Software\Microsoft\Visual Basic\6.0\Addins\Tolvane.Connect) and, where this user may
// write there, into vbaddin.ini in the Windows folder. No administrator rights are needed.
#include "cli/cli.h"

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

int registerAddIn(const std::wstring &dll)
{
    if (GetFileAttributesW(dll.c_str()) == INVALID_FILE_ATTRIBUTES)
        return fail("cannot find " + win32::toUtf8(dll), static_cast<LONG>(GetLastError()));
    HMODULE module = LoadLibraryW(dll.c_str());
    if (!module)
        return fail("cannot load " + win32::toUtf8(dll), static_cast<LONG>(GetLastError()));
    using Entry = HRESULT(STDAPICALLTYPE *)();
    auto entry = reinterpret_cast<Entry>(reinterpret_cast<void *>(GetProcAddress(module, "DllRegisterServer")));
    HRESULT hr = entry ? entry() : HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
    FreeLibrary(module);
    if (FAILED(hr))
        return fail("cannot register the add-in's class", static_cast<LONG>(hr));
    if (LONG r = addin::registerAddInEntry(); r != ERROR_SUCCESS)
        return fail("cannot add the add-in to the IDE's add-in list", r);
    vbaddinEntry(L"0");
    std::printf("%s\n", std::string(kRegistrationDone).c_str());
    return ExitOk;
}

int unregisterAddIn()
{
    if (LONG r = addin::unregisterAddInEntry(); r != ERROR_SUCCESS)
        return fail("cannot remove the add-in from the IDE's add-in list", r);
    if (LONG r = addin::unregisterServer(); r != ERROR_SUCCESS)
        return fail("cannot remove the add-in's class", r);
    vbaddinEntry(nullptr);
    std::printf("Registro removido.\n");
    return ExitOk;
}

} // namespace

void registerAddInCommands(CLI::App &app, int &exitCode)
{
    auto dll = std::make_shared<std::string>();
    CLI::App *reg = app.add_subcommand(
        "register", "Install the VB6 add-in for this user: Tolvane.dll's COM class, the IDE's add-in "
                    "list and, where writable, vbaddin.ini. No administrator rights needed.");
    reg->add_option("--dll", *dll, "the add-in's DLL (default: Tolvane.dll beside tolvane.exe)");
    reg->callback([dll, &exitCode] {
        exitCode = registerAddIn(dll->empty() ? besideProgram(L"Tolvane.dll") : win32::fromUtf8(*dll));
    });
    CLI::App *unreg = app.add_subcommand("unregister", "Remove everything register wrote.");
    unreg->callback([&exitCode] { exitCode = unregisterAddIn(); });
}

} // namespace tolvane::cli
