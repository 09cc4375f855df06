// comload EXPECTED-DLL | comload --absent: after a machine-wide install, creates Tolvane.Connect
// by its ProgID as the IDE does (the machine's classes are HKEY_CLASSES_ROOT, on Windows and
// under Wine alike) and checks that the object is served by EXPECTED-DLL, that the IDE's
// machine-wide add-in list (HKLM) names it and that vbaddin.ini lists it. --absent checks that
// none of it is left. Prints "FAIL: ..." lines; exit 1 on any.
#include <objbase.h>
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

int failures = 0;

void check(bool ok, const char *what)
{
    if (!ok) {
        std::printf("FAIL: %s\n", what);
        ++failures;
    }
}

bool keyExists(HKEY root, const wchar_t *key)
{
    HKEY h = nullptr;
    if (RegOpenKeyExW(root, key, 0, KEY_READ, &h) != ERROR_SUCCESS)
        return false;
    RegCloseKey(h);
    return true;
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    if (argc != 2)
        return 2;
    const bool absent = std::wstring(argv[1]) == L"--absent";
    const wchar_t *addins = L"Software\\Microsoft\\Visual Basic\\6.0\\Addins\\Tolvane.Connect";
    wchar_t value[16] = {};
    GetPrivateProfileStringW(L"Add-Ins32", L"Tolvane.Connect", L"<none>", value, 16,
                             L"vbaddin.ini");
    CoInitialize(nullptr);
    CLSID clsid{};
    HRESULT found = CLSIDFromProgID(L"Tolvane.Connect", &clsid);
    if (absent) {
        check(!keyExists(HKEY_LOCAL_MACHINE, addins), "the machine's add-in list entry is removed");
        check(FAILED(found), "the ProgID Tolvane.Connect is gone");
        check(std::wstring(value) == L"<none>", "vbaddin.ini no longer lists the add-in");
    } else {
        check(keyExists(HKEY_LOCAL_MACHINE, addins),
              "the machine's add-in list names Tolvane.Connect");
        check(std::wstring(value) == L"0", "vbaddin.ini lists Tolvane.Connect=0");
        IDispatch *object = nullptr;
        check(SUCCEEDED(found) &&
                  SUCCEEDED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                             reinterpret_cast<void **>(&object))),
              "Tolvane.Connect created by its ProgID");
        wchar_t loaded[MAX_PATH] = {};
        if (HMODULE module = GetModuleHandleW(L"Tolvane.dll"))
            GetModuleFileNameW(module, loaded, MAX_PATH);
        check(lstrcmpiW(loaded, argv[1]) == 0, "served by the installed Tolvane.dll");
        if (failures)
            std::printf("loaded: %ls\n", loaded);
        if (object)
            object->Release();
    }
    CoUninitialize();
    std::printf("%d failure(s)\n", failures);
    return failures ? 1 : 0;
}
