// vbhost.exe: plays the VB6 IDE for the add-in, through the same COM contract. It registers
// Tolvane.dll as regsvr32 would, reads the add-in lists as the IDE does, creates
// Tolvane.Connect by its ProgID, connects it, clicks its button, runs the tools through it on a
// project opened from disk, disconnects it and checks that every reference it handed out came
// back.
//
//   vbhost.exe DLL connect                      the connection's behaviour, with failures injected
//   vbhost.exe DLL tool TOOL PROJECT REPORT     run TOOL (number, unnumber, stack, count,
//                                               unused) inside the add-in, save, write its report
//   vbhost.exe DLL unicode PROJECT              characters outside Windows-1252 survive a tool
//   vbhost.exe DLL ide-install FOLDER | ide-uninstall
//                                               the profile's IDE installed (its folder and its
//                                               extensibility library registered) or taken away
//   vbhost.exe DLL faults PROJECT               every tool with the add-in's calls failing one
//                                               by one, and the add-in disconnected in a run
//   vbhost.exe DLL windows PROJECT REPORT [SHOTS]  the add-in's windows used as a user would,
//                                               the project saved, frmLog's lines in REPORT,
//                                               BMP screenshots in the folder SHOTS
//
// The IDE played is chosen by the environment variable VBHOST_PROFILE: vb6 (the default), vba
// or legacy (see Profile in hostobjects.h). Every scenario that clicks runs under vb6 and vba.
//
// Exit status 0 when every check passed; each failed check prints a "FAIL" line.
#include "hostobjects.h"
#include "addinwindows.h"
#include "faults.h"
#include "watchdog.h"

#include "analysis/unusedlists.h"
#include "connect/win32/registry.h"
#include "filehost/fileproject.h"
#include "vbide/addin.h"
#include "text/codepage.h"
#include "text/win32/utf16.h"

#include <initguid.h>
#include "tolvane_h.h"
#include "vbext_h.h"

#include <olectl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace vbhost;
using tolvane::utf8ToWide;
using tolvane::wideToUtf8;
using tolvane::addin::Bstr;
using tolvane::addin::ComPtr;
using tolvane::addin::keyExists;
using tolvane::addin::Variant;

namespace {

// The tally of failed checks of this run.
int &failures()
{
    static int count = 0;
    return count;
}

void check(bool ok, const std::string &what)
{
    if (!ok) {
        ++failures();
        std::printf("FAIL: %s\n", what.c_str());
    } else {
        std::printf("ok: %s\n", what.c_str());
    }
    std::fflush(stdout);
}

constexpr const wchar_t *kClsid = L"{B14F4539-4050-45D4-8395-F8A97BC34C00}";
constexpr const wchar_t *kSettingsKey = L"Software\\VB and VBA Program Settings\\Tolvane\\Settings";
// The platform a type library is registered under: the host's bitness (the 64-bit host stands
// for 64-bit Office, whose extensibility library is registered for win64).
constexpr SYSKIND kSysKind = sizeof(void *) == 8 ? SYS_WIN64 : SYS_WIN32;

bool underWine()
{
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

std::wstring readString(HKEY root, const std::wstring &key, const wchar_t *name)
{
    wchar_t buffer[1024] = {};
    DWORD size = sizeof buffer;
    if (RegGetValueW(root, key.c_str(), name, RRF_RT_REG_SZ, nullptr, buffer, &size) !=
        ERROR_SUCCESS)
        return L"<none>";
    return buffer;
}

// Wine does not merge the per-user classes into HKEY_CLASSES_ROOT: the add-in's per-user keys
// are copied to the machine's classes so that the ProgID resolves, as it does on Windows.
void mirrorClasses(bool copy)
{
    const std::wstring keys[] = {L"Tolvane.Connect", std::wstring(L"CLSID\\") + kClsid,
                                 L"TypeLib\\{DA35B5FD-47AA-4C3C-8630-F1DFDFEF158F}"};
    // This host's bitness' class: on 64-bit Windows a 32-bit one is under Wow6432Node.
    const tolvane::addin::ClassPlace place =
        tolvane::addin::classPlace(HKEY_CURRENT_USER, tolvane::addin::Bitness::Native);
    for (const auto &k : keys) {
        std::wstring user = L"Software\\Classes\\" + k;
        const bool isClass = k.rfind(L"CLSID", 0) == 0;
        const std::wstring from_key = isClass ? place.classes + k : user;
        if (copy) {
            HKEY from = nullptr, to = nullptr;
            if (RegOpenKeyExW(HKEY_CURRENT_USER, from_key.c_str(), 0,
                              KEY_READ | (isClass ? place.view : 0), &from) == ERROR_SUCCESS &&
                RegCreateKeyExW(HKEY_LOCAL_MACHINE, user.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                nullptr, &to, nullptr) == ERROR_SUCCESS)
                RegCopyTreeW(from, nullptr, to);
            if (from)
                RegCloseKey(from);
            if (to)
                RegCloseKey(to);
        } else {
            RegDeleteTreeW(HKEY_LOCAL_MACHINE, user.c_str());
            RegDeleteKeyW(HKEY_LOCAL_MACHINE, user.c_str());
        }
    }
}

// The class key of this host's bitness, per user (on 64-bit Windows a 32-bit class is under
// Software\\Classes\\Wow6432Node).
std::wstring ownClassKey()
{
    return tolvane::addin::classKeyName(HKEY_CURRENT_USER, tolvane::addin::Bitness::Native);
}

// regsvr32: load the DLL and call its registration entry.
bool callServerEntry(const std::wstring &dll, const char *entry)
{
    HMODULE m = LoadLibraryW(dll.c_str());
    if (!m)
        return false;
    using Fn = HRESULT(STDAPICALLTYPE *)();
    auto fn = reinterpret_cast<Fn>(reinterpret_cast<void *>(GetProcAddress(m, entry)));
    HRESULT hr = fn ? fn() : E_FAIL;
    FreeLibrary(m);
    return SUCCEEDED(hr);
}

void registration(const std::wstring &dll)
{
    check(callServerEntry(dll, "DllRegisterServer"), "DllRegisterServer succeeds");
    const std::wstring clsidKey = ownClassKey();
    wchar_t full[MAX_PATH];
    GetFullPathNameW(dll.c_str(), MAX_PATH, full, nullptr);
    check(lstrcmpiW(readString(HKEY_CURRENT_USER, clsidKey + L"\\InprocServer32", nullptr).c_str(),
                    full) == 0,
          "InprocServer32 names the DLL, per user");
    check(readString(HKEY_CURRENT_USER, clsidKey + L"\\InprocServer32", L"ThreadingModel") ==
              L"Apartment",
          "ThreadingModel Apartment");
    check(readString(HKEY_CURRENT_USER, L"Software\\Classes\\Tolvane.Connect\\CLSID", nullptr) ==
              kClsid,
          "ProgID Tolvane.Connect names the class");
    check(!keyExists(HKEY_CURRENT_USER,
                     L"Software\\Classes\\Interface\\{B65AD801-ABAF-11D0-BB8B-00A0C90F2744}"),
          "the IDE's interface is not registered by the add-in");
    if (underWine())
        mirrorClasses(true);
    CLSID clsid{};
    check(SUCCEEDED(CLSIDFromProgID(L"Tolvane.Connect", &clsid)), "the ProgID resolves");
}

void unregistration(const std::wstring &dll)
{
    if (underWine())
        mirrorClasses(false);
    check(callServerEntry(dll, "DllUnregisterServer"), "DllUnregisterServer succeeds");
    check(!keyExists(HKEY_CURRENT_USER, ownClassKey()) &&
              !keyExists(HKEY_CURRENT_USER, L"Software\\Classes\\Tolvane.Connect"),
          "unregistering removes the class and the ProgID");
}

void setDisplayOnConnect(const wchar_t *value)
{
    if (!value) {
        RegDeleteKeyValueW(HKEY_CURRENT_USER, kSettingsKey, L"DisplayOnConnect");
        return;
    }
    RegSetKeyValueW(HKEY_CURRENT_USER, kSettingsKey, L"DisplayOnConnect", REG_SZ, value,
                    static_cast<DWORD>((wcslen(value) + 1) * sizeof(wchar_t)));
}

std::wstring displayOnConnect()
{
    return readString(HKEY_CURRENT_USER, kSettingsKey, L"DisplayOnConnect");
}

// Message boxes the add-in shows are read and closed by a watcher thread, as a user would.
class BoxWatcher {
public:
    explicit BoxWatcher(HDESK desktop) : m_desktop(desktop), m_thread([this] { run(); }) {}
    ~BoxWatcher()
    {
        m_stop = true;
        m_thread.join();
    }
    std::vector<std::wstring> take()
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_boxes, {});
    }

private:
    void run()
    {
        while (!m_stop) {
            std::erase_if(m_closed, [](HWND w) { return !IsWindow(w); });
            EnumDesktopWindows(m_desktop, &BoxWatcher::onWindow, reinterpret_cast<LPARAM>(this));
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
    }
    static BOOL CALLBACK onWindow(HWND w, LPARAM self)
    {
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        wchar_t cls[64] = {};
        GetClassNameW(w, cls, 64);
        if (pid == GetCurrentProcessId() && lstrcmpW(cls, L"#32770") == 0)
            reinterpret_cast<BoxWatcher *>(self)->close(w);
        return TRUE;
    }
    static BOOL CALLBACK onChild(HWND c, LPARAM out)
    {
        wchar_t cls[64] = {}, t[1024] = {};
        GetClassNameW(c, cls, 64);
        GetWindowTextW(c, t, 1024);
        if (lstrcmpiW(cls, L"Static") == 0 && t[0])
            *reinterpret_cast<std::wstring *>(out) = t;
        return TRUE;
    }
    void close(HWND box)
    {
        // A box still closing when the desktop is walked again (a loaded machine) is one box.
        if (std::find(m_closed.begin(), m_closed.end(), box) != m_closed.end())
            return;
        m_closed.push_back(box);
        wchar_t title[256] = {};
        GetWindowTextW(box, title, 256);
        std::wstring text;
        EnumChildWindows(box, &BoxWatcher::onChild, reinterpret_cast<LPARAM>(&text));
        {
            std::lock_guard lock(m_mutex);
            m_boxes.push_back(std::wstring(title) + L"|" + text);
        }
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    HDESK m_desktop;
    std::vector<HWND> m_closed; // the watcher thread's own
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::vector<std::wstring> m_boxes;
    std::thread m_thread;
};

// Late-bound member access on the add-in, as VB code would do it.
Variant *getProperty(IDispatch *object, const wchar_t *name, Variant &out)
{
    DISPID id = 0;
    LPOLESTR n = const_cast<LPOLESTR>(name);
    if (FAILED(object->GetIDsOfNames(IID_NULL, &n, 1, LOCALE_USER_DEFAULT, &id)))
        return nullptr;
    DISPPARAMS none{};
    if (FAILED(object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT,
                              DISPATCH_METHOD | DISPATCH_PROPERTYGET, &none, &out.v, nullptr,
                              nullptr)))
        return nullptr;
    return &out;
}

bool formDisplayed(IDispatch *connect)
{
    Variant v;
    return getProperty(connect, L"FormDisplayed", v) && v.v.vt == VT_BOOL &&
           v.v.boolVal != VARIANT_FALSE;
}

long buttonCount(HostState &state, const wchar_t *caption)
{
    long n = 0;
    for (auto &bar : state.bars)
        for (auto &c : bar.controls)
            if (captionOf(c.get()) == caption)
                ++n;
    return n;
}

// The add-in's button, wherever it was put.
IDispatch *firstButton(HostState &state)
{
    for (auto &bar : state.bars)
        for (auto &c : bar.controls)
            if (captionOf(c.get()) == L"Tolvane...")
                return c.get();
    return nullptr;
}

struct Session {
    ComPtr<IDTExtensibility2> ext;
    ComPtr<IDispatch> disp;
};

Session create()
{
    Session s;
    CLSID clsid{};
    CLSIDFromProgID(L"Tolvane.Connect", &clsid);
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDTExtensibility2,
                                  reinterpret_cast<void **>(s.ext.put()));
    check(SUCCEEDED(hr), "Tolvane.Connect created by ProgID, IDTExtensibility2 answered");
    if (s.ext)
        s.ext->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(s.disp.put()));
    return s;
}

// A whole connection through the older interface `iid` (laid out as Old): by its slots, then
// its disconnection through IDispatch by name.
template <typename Old>
void olderInterfaceChecks(HostState &state, IDispatch *vbe, const IID &iid, long baseline,
                          const std::string &n)
{
    SAFEARRAY *custom = nullptr;
    setDisplayOnConnect(L"0");
    Session s = create();
    if (!s.ext)
        return;
    ComPtr<Old> old;
    s.ext->QueryInterface(iid, reinterpret_cast<void **>(old.put()));
    check(bool(old), n + ": answered");
    if (old) {
        check(SUCCEEDED(old->OnConnection(vbe, {}, nullptr, &custom)), n + ": OnConnection");
        check(buttonCount(state, L"Tolvane...") == 1, n + ": button on Add-Ins");
        check(clickControl(firstButton(state)) == 1 && formDisplayed(s.disp.get()),
              n + ": Click shows the main window");
        old->OnStartupComplete(&custom);
        old->OnAddInsUpdate(&custom);
        DISPID id = 0;
        LPOLESTR name = const_cast<LPOLESTR>(L"OnDisconnection");
        VARIANT args[2];
        VariantInit(&args[0]);
        VariantInit(&args[1]);
        args[1].vt = VT_I4;
        args[1].lVal = 1; // the user unloaded it
        args[0].vt = VT_ARRAY | VT_VARIANT | VT_BYREF;
        args[0].pparray = &custom;
        DISPPARAMS params{args, nullptr, 2, 0};
        check(SUCCEEDED(old->GetIDsOfNames(IID_NULL, &name, 1, 0, &id)) &&
                  SUCCEEDED(old->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr,
                                        nullptr)),
              n + ": OnDisconnection through IDispatch");
        check(buttonCount(state, L"Tolvane...") == 0 && displayOnConnect() == L"1",
              n + ": button deleted, DisplayOnConnect stored");
    }
    old.reset();
    s.disp.reset();
    s.ext.reset();
    check(state.liveObjects == baseline, n + ": every object released");
}

// RunTool through the add-in's tools interface: its report, or the error's description.
std::string runToolText(IDTExtensibility2 *ext, const wchar_t *name, HRESULT &hr)
{
    ComPtr<IDispatch> tools;
    ext->QueryInterface(IID__ConnectTools, reinterpret_cast<void **>(tools.put()));
    Bstr t(name), none(L"");
    BSTR report = nullptr;
    hr = tools ? static_cast<_ConnectTools *>(tools.get())->RunTool(t.get(), none.get(), &report)
               : E_FAIL;
    std::string text = wideToUtf8(tolvane::addin::bstrView(report));
    SysFreeString(report);
    if (FAILED(hr)) {
        ComPtr<IErrorInfo> info;
        BSTR description = nullptr;
        if (GetErrorInfo(0, info.put()) == S_OK && info &&
            SUCCEEDED(info->GetDescription(&description)))
            text = wideToUtf8(tolvane::addin::bstrView(description));
        SysFreeString(description);
    }
    return text;
}

// What differs in the VBA editor: its Add-Ins menu found by control ID under a localised
// caption, a menu of the add-in's own where there is none, the tools on ActiveVBProject (not on
// VBProjects(1)), and a locked project left alone with a clear message.
void vbaEditorChecks(HostState &state, IDispatch *vbe, BoxWatcher &boxes, long baseline)
{
    SAFEARRAY *custom = nullptr;
    setDisplayOnConnect(L"0");
    for (bool addInsMenu : {true, false}) {
        const std::string n = addInsMenu ? "VBA editor, the Add-Ins menu by its ID"
                                         : "VBA editor without an Add-Ins menu";
        std::vector<HostState::Bar> saved = state.bars;
        vbaEditorBars(state, addInsMenu);
        const long before = state.liveObjects;
        Session s = create();
        check(SUCCEEDED(s.ext->OnConnection(vbe, 0, nullptr, &custom)), n + ": OnConnection");
        check(boxes.take().empty(), n + ": no message box");
        if (addInsMenu)
            check(controlCount(state, L"Tolvane...") == 1 && state.bars[1].name == L"Suplementos" &&
                      state.bars[1].controls.size() == 1 &&
                      captionOf(state.bars[1].controls[0].get()) == L"Tolvane...",
                  n + ": the button is on the menu of control 30038 (\"Suple&mentos\")");
        else
            check(controlCount(state, L"Tolvane") == 1 && controlCount(state, L"Tolvane...") == 1 &&
                      captionOf(state.bars[0].controls.back().get()) == L"Tolvane",
                  n + ": a \"Tolvane\" menu on the menu bar holds the button");
        check(clickControl(firstButton(state)) == 1 && formDisplayed(s.disp.get()),
              n + ": Click shows the main window");
        boxes.take();
        s.ext->OnDisconnection(0, &custom);
        check(controlCount(state, L"Tolvane...") == 0 && controlCount(state, L"Tolvane") == 0,
              n + ": the button (and the add-in's menu) deleted at disconnection");
        s.disp.reset();
        s.ext.reset();
        state.bars = saved;
        check(state.liveObjects <= before, n + ": every object released");
    }

    // Another project first in VBProjects (Word's Normal, an add-in's): the tools run on the
    // active one. Both are called "Projeto", as every workbook's project is "VBAProject": the
    // project is found again by more than its name.
    auto decoy = tolvane::projectFromTexts(
        {{"NewMacros.bas",
          "Attribute VB_Name = \"NewMacros\"\r\nSub Macro1()\r\n    x = 1\r\nEnd Sub\r\n"}});
    state.decoy = decoy.get();
    auto &decoyCode = decoy->VBProjects().Item(1).VBComponents().Item(1).CodeModule();
    auto &code = state.model->VBProjects().Item(1).VBComponents().Item(1).CodeModule();
    const std::string original = code.Lines(3, 1);
    setDisplayOnConnect(L"0"); // the window opens at the click below, on the locked project
    {
        Session s = create();
        s.ext->OnConnection(vbe, 0, nullptr, &custom);
        HRESULT hr = S_OK;
        std::string report = runToolText(s.ext.get(), L"count", hr);
        check(SUCCEEDED(hr) && report.find("Module1") != std::string::npos &&
                  report.find("NewMacros") == std::string::npos,
              "VBA editor: the line count lists ActiveVBProject's modules, not VBProjects(1)'s");
        runToolText(s.ext.get(), L"number", hr);
        check(SUCCEEDED(hr) && code.Lines(3, 1).find_first_of("0123456789") == 0 &&
                  decoyCode.Lines(2, 1) == "    x = 1",
              "VBA editor: numbers go into ActiveVBProject, VBProjects(1) is left alone");
        runToolText(s.ext.get(), L"unnumber", hr);

        // A locked project: a clear message, nothing read, nothing changed.
        state.lockedProject = state.model->VBProjects().Item(1).Name();
        const long touches = state.lockedTouches;
        const std::string text = runToolText(s.ext.get(), L"number", hr);
        check(FAILED(hr) && text.find("protegido") != std::string::npos &&
                  state.lockedTouches == touches && code.Lines(3, 1) == original,
              "VBA editor: a locked project is not read, the tool says so (" + text + ")");
        check(clickControl(firstButton(state)) == 1, "VBA editor, locked project: Click");
        std::vector<std::wstring> shown;
        for (int i = 0; i < 100 && shown.empty(); ++i) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&msg);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            shown = boxes.take();
        }
        check(shown.size() == 1 && shown.front().find(L"protegido") != std::wstring::npos &&
                  state.lockedTouches == touches,
              "VBA editor, locked project: the main window says so and lists nothing (" +
                  (shown.empty() ? std::string() : wideToUtf8(shown.front())) + ")");
        s.ext->OnDisconnection(0, &custom);
        state.lockedProject.clear();
    }
    state.decoy = nullptr;
    state.kept.clear();
    check(state.liveObjects == baseline, "VBA editor: every object released");
}

// The connection's behaviour in each mode, with the setting and with injected failures.
void connectScenario(HostState &state, HDESK desktop)
{
    BoxWatcher boxes(desktop);
    // The add-in logs the interfaces it is asked for into the file TOLVANE_LOG names.
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring logPath =
        std::wstring(temp) + L"tolvane-vbhost-" + std::to_wstring(GetCurrentProcessId()) + L".log";
    DeleteFileW(logPath.c_str());
    SetEnvironmentVariableW(L"TOLVANE_LOG", logPath.c_str());
    ComPtr<IDispatch> vbe = ComPtr<IDispatch>::adopt(makeVBE(state));
    const long baseline = state.liveObjects;
    SAFEARRAY *custom = nullptr;

    // The older interface: the add-in reads it from the extensibility library when its first
    // object is made, so the profile's library is registered (or not) before that.
    wchar_t exe[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring folder = exe;
    folder = folder.substr(0, folder.find_last_of(L'\\') + 1);
    UnRegisterTypeLib(LIBID_VBIDE, 5, 3, 0, kSysKind);
    ComPtr<ITypeLib> vbext;
    switch (state.profile) {
    case Profile::VB6:
        // A library with an identity and member order of its own: the add-in answers what the
        // installed library says, not what it knows.
        check(SUCCEEDED(
                  LoadTypeLibEx((folder + L"vbext.tlb").c_str(), REGKIND_REGISTER, vbext.put())),
              "the extensibility library registered");
        olderInterfaceChecks<IDTExtensibility>(state, vbe.get(), IID_IDTExtensibility, baseline,
                                               "IDTExtensibility as the library describes it");
        {
            Session s = create();
            ComPtr<IUnknown> published;
            s.ext->QueryInterface(kIidPublishedExtensibility,
                                  reinterpret_cast<void **>(published.put()));
            check(!published,
                  "the published identity is not answered when the library describes another");
        }
        break;
    case Profile::VBA:
        // No VB extensibility library: the add-in answers the published identity.
        olderInterfaceChecks<IPublishedExtensibility>(
            state, vbe.get(), kIidPublishedExtensibility, baseline,
            "IDTExtensibility {0002E151} without a library");
        break;
    case Profile::Legacy:
        check(SUCCEEDED(
                  LoadTypeLibEx((folder + L"vbext5.tlb").c_str(), REGKIND_REGISTER, vbext.put())),
              "the published extensibility library registered");
        olderInterfaceChecks<IPublishedExtensibility>(
            state, vbe.get(), kIidPublishedExtensibility, baseline,
            "IDTExtensibility {0002E151} read from the library");
        break;
    }

    struct Case {
        const char *name;
        long mode;
        const wchar_t *setting; // DisplayOnConnect before connecting (nullptr: none)
        bool startupComplete;
        bool buttonExpected;
        bool shownAfterConnect;
        bool shownAfterStartup;
    };
    const Case cases[] = {
        {"mode 1 (startup), no setting", 1, nullptr, true, true, false, false},
        {"mode 1 (startup), DisplayOnConnect 1: shown at startup completion", 1, L"1", true, true,
         false, true},
        {"mode 0 (after startup), DisplayOnConnect 0", 0, L"0", false, true, false, false},
        {"mode 0 (after startup), DisplayOnConnect 1: shown at once", 0, L"1", false, true, true,
         true},
        {"mode 2 (external): shown, no button", 2, L"0", false, false, true, true},
        {"mode 3 (command line): no button, nothing shown, setting kept", 3, L"1", true, false,
         false, false},
    };
    for (const Case &c : cases) {
        std::string n = c.name;
        setDisplayOnConnect(c.setting);
        Session s = create();
        if (!s.ext)
            return;
        check(SUCCEEDED(s.ext->OnConnection(vbe.get(), c.mode, nullptr, &custom)),
              n + ": OnConnection");
        check(buttonCount(state, L"Tolvane...") == (c.buttonExpected ? 1 : 0),
              n + ": button on Add-Ins");
        check(formDisplayed(s.disp.get()) == c.shownAfterConnect,
              n + ": FormDisplayed after connection");
        check(state.advisedSinks == (c.buttonExpected ? 1 : 0), n + ": click sink advised");
        if (c.startupComplete) {
            s.ext->OnStartupComplete(&custom);
            check(formDisplayed(s.disp.get()) == c.shownAfterStartup,
                  n + ": FormDisplayed after startup");
        }
        Variant inst;
        check(getProperty(s.disp.get(), L"VBInstance", inst) && inst.v.vt == VT_DISPATCH &&
                  inst.v.pdispVal == vbe.get(),
              n + ": VBInstance is the IDE's root object");
        Variant handler;
        check(getProperty(s.disp.get(), L"MenuHandler", handler) &&
                  (handler.v.vt == VT_UNKNOWN || handler.v.vt == VT_DISPATCH) &&
                  (c.buttonExpected ? handler.v.punkVal != nullptr : handler.v.punkVal == nullptr),
              n + ": MenuHandler is the button's event source");
        if (c.buttonExpected) {
            // Hide, then a click shows the window again.
            Variant ignored;
            getProperty(s.disp.get(), L"Hide", ignored);
            check(!formDisplayed(s.disp.get()), n + ": Hide clears FormDisplayed");
            check(clickControl(firstButton(state)) == 1, n + ": Click reaches the add-in");
            check(formDisplayed(s.disp.get()), n + ": Click shows the main window");
            // Leave it hidden in half of the cases, so both stored values are seen.
            if (c.mode == 1) {
                Variant again;
                getProperty(s.disp.get(), L"Hide", again);
            }
        }
        bool shownAtEnd = formDisplayed(s.disp.get());
        check(SUCCEEDED(s.ext->OnDisconnection(0, &custom)), n + ": OnDisconnection");
        check(buttonCount(state, L"Tolvane...") == 0, n + ": button deleted");
        check(state.advisedSinks == 0, n + ": click sink unadvised");
        const std::wstring stored = c.mode == 3  ? std::wstring(c.setting)
                                    : shownAtEnd ? L"1"
                                                 : L"0";
        check(displayOnConnect() == stored, n + ": DisplayOnConnect " + wideToUtf8(stored));
        check(SUCCEEDED(s.ext->OnDisconnection(0, &custom)),
              n + ": a second OnDisconnection is harmless");
        VariantClear(&inst.v);
        VariantClear(&handler.v);
        s.disp.reset();
        s.ext.reset();
        check(state.liveObjects == baseline,
              n + ": every object handed to the add-in was released (" +
                  std::to_string(state.liveObjects - baseline) + " left)");
        boxes.take();
    }

    // The Add-Ins bar missing, and Controls.Add failing: OnConnection ends with a message box
    // holding the error's description, titled "Tolvane"; the add-in stays usable.
    for (int failure = 0; failure < 2; ++failure) {
        std::string n = failure == 0 ? "no Add-Ins bar" : "Controls.Add raises an error";
        state.hasAddInsBar = failure != 0;
        std::vector<HostState::Bar> saved = state.bars;
        if (failure == 0)
            state.bars.clear();
        state.failControlsAdd = failure == 1;
        Session s = create();
        check(SUCCEEDED(s.ext->OnConnection(vbe.get(), 0, nullptr, &custom)),
              n + ": OnConnection returns");
        std::vector<std::wstring> shown;
        for (int i = 0; i < 100 && shown.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            shown = boxes.take();
        }
        check(shown.size() == 1 &&
                  shown.front() ==
                      L"Tolvane|" +
                          utf8ToWide("Variável de objeto ou variável do bloco With não definida"),
              n + ": message box with the error's description (" +
                  (shown.empty() ? "" : wideToUtf8(shown.front())) + ")");
        check(buttonCount(state, L"Tolvane...") == 0, n + ": no button");
        s.ext->OnDisconnection(0, &custom);
        s.disp.reset();
        s.ext.reset();
        state.bars = saved;
        state.failControlsAdd = false;
        check(state.liveObjects == baseline, n + ": every object released");
    }

    // A tool whose CodeModule raises an error ends in its error trap with VB's number and text.
    {
        Session s = create();
        s.ext->OnConnection(vbe.get(), 0, nullptr, &custom);
        ComPtr<IDispatch> tools;
        s.ext->QueryInterface(IID__ConnectTools, reinterpret_cast<void **>(tools.put()));
        state.failLinesAt = 3;
        Bstr tool(L"count"), none(L"");
        BSTR report = nullptr;
        HRESULT hr = tools ? static_cast<_ConnectTools *>(tools.get())
                                 ->RunTool(tool.get(), none.get(), &report)
                           : E_FAIL;
        std::string text = wideToUtf8(tolvane::addin::bstrView(report));
        SysFreeString(report);
        state.failLinesAt = 0;
        check(SUCCEEDED(hr) &&
                  text.find("box\tErro\tErro: Erro de E/S de dispositivo\n") != std::string::npos &&
                  text.find("completed\t0") != std::string::npos,
              "an error raised by the IDE ends the tool in its error trap with the IDE's "
              "description");
        // A line the user changes between two runs is read anew by the second run (the add-in
        // keeps what it read only while a tool runs), also where the IDE hands out the same
        // project and component objects each time.
        state.stableObjects = true;
        auto runTool = [&](const wchar_t *name) {
            Bstr t(name);
            BSTR r = nullptr;
            HRESULT h =
                tools ? static_cast<_ConnectTools *>(tools.get())->RunTool(t.get(), none.get(), &r)
                      : E_FAIL;
            SysFreeString(r);
            return SUCCEEDED(h);
        };
        auto &code = state.model->VBProjects().Item(1).VBComponents().Item(1).CodeModule();
        const std::string before = code.Lines(3, 1);
        check(runTool(L"count"), "count runs");
        code.ReplaceLine(3, "    z = 5");
        check(runTool(L"number"), "number runs");
        const std::string numbered = code.Lines(3, 1);
        check(numbered.find("z = 5") != std::string::npos &&
                  numbered.find_first_of("0123456789") == 0,
              "a line changed in the IDE between two runs is numbered as it reads now: " +
                  numbered);
        check(runTool(L"unnumber"), "unnumber runs");
        code.ReplaceLine(3, before);
        state.stableObjects = false;
        // An IDE whose VBComponents.Item takes no name: the component is found by walking.
        state.refuseComponentNames = true;
        {
            Bstr t(L"number");
            BSTR r = nullptr;
            HRESULT h =
                tools ? static_cast<_ConnectTools *>(tools.get())->RunTool(t.get(), none.get(), &r)
                      : E_FAIL;
            std::string text = wideToUtf8(tolvane::addin::bstrView(r));
            SysFreeString(r);
            check(SUCCEEDED(h) && text.find("completed\t1") != std::string::npos &&
                      code.Lines(3, 1).find_first_of("0123456789") == 0,
                  "VBComponents.Item refusing names: the tool finds each component by walking");
        }
        check(runTool(L"unnumber"), "unnumber runs");
        state.refuseComponentNames = false;
        // The unknown interface is refused.
        ComPtr<IUnknown> none2;
        const GUID unknown = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
        check(s.ext->QueryInterface(unknown, reinterpret_cast<void **>(none2.put())) ==
                  E_NOINTERFACE,
              "an unknown interface is refused");
        s.ext->OnDisconnection(0, &custom);
        tools.reset();
        s.disp.reset();
        s.ext.reset();
        state.kept.clear();
        check(state.liveObjects == baseline, "every object released after the tool run");
    }
    if (state.profile == Profile::VBA)
        vbaEditorChecks(state, vbe.get(), boxes, baseline);
    vbe.reset();
    check(state.liveObjects == 0, "the host's own objects released");
    setDisplayOnConnect(nullptr);
    SetEnvironmentVariableW(L"TOLVANE_LOG", nullptr);
    std::string log;
    {
        std::ifstream in(std::filesystem::path(logPath), std::ios::binary);
        log.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    DeleteFileW(logPath.c_str());
    check(log.find("QueryInterface {B65AD801-ABAF-11D0-BB8B-00A0C90F2744} answered") !=
                  std::string::npos &&
              log.find("QueryInterface {12345678-1234-1234-0102-030405060708} refused") !=
                  std::string::npos &&
              log.find("OnConnection mode 2") != std::string::npos,
          "TOLVANE_LOG records the interfaces asked for and the connection events");
    check(state.sinksWithoutDispatch == 0,
          "every click sink answered its event IID, IDispatch and IUnknown");
    // The way the click source was found, as this IDE publishes it.
    const char *expected[3] = {};
    switch (state.profile) {
    case Profile::VB6:
        expected[0] = "click events: CommandBarEvents returned VT_DISPATCH";
        expected[1] = "click events: advised {0002E198-0000-0000-C000-000000000046} from "
                      "EnumConnectionPoints, "
                      "Click DISPID 1 from the registered extensibility library";
        break;
    case Profile::VBA:
        expected[0] = "click events: CommandBarEvents returned VT_UNKNOWN";
        expected[1] =
            "click events: FindConnectionPoint {0002E198-0000-0000-C000-000000000046} refused";
        expected[2] = "click events: advised {0002E131-0000-0000-C000-000000000046} from "
                      "FindConnectionPoint, "
                      "Click DISPID 1 from no type information, the published 1";
        break;
    case Profile::Legacy:
        expected[0] = "click events: advised {0002E198-0000-0000-C000-000000000046} from "
                      "EnumConnectionPoints";
        break;
    }
    for (const char *line : expected)
        if (line)
            check(log.find(line) != std::string::npos, std::string("TOLVANE_LOG: ") + line);
    UnRegisterTypeLib(LIBID_VBIDE, 5, 3, 0, kSysKind);
}

// One tool inside the add-in: its report is written to `reportPath`, the files are saved.
void toolScenario(HostState &state, const std::wstring &tool, const std::string &reportPath)
{
    ComPtr<IDispatch> vbe = ComPtr<IDispatch>::adopt(makeVBE(state));
    SAFEARRAY *custom = nullptr;
    Session s = create();
    if (!s.ext)
        return;
    s.ext->OnConnection(vbe.get(), 0, nullptr, &custom);
    ComPtr<IDispatch> tools;
    s.ext->QueryInterface(IID__ConnectTools, reinterpret_cast<void **>(tools.put()));
    check(bool(tools), "the tools interface is answered");
    // Late bound, as a script would call it.
    DISPID id = 0;
    LPOLESTR name = const_cast<LPOLESTR>(L"runtool");
    check(tools && SUCCEEDED(tools->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id)),
          "RunTool by name");
    Bstr t(tool), none(L"");
    VARIANT args[2];
    VariantInit(&args[0]);
    VariantInit(&args[1]);
    args[1].vt = VT_BSTR;
    args[1].bstrVal = t.get();
    args[0].vt = VT_BSTR;
    args[0].bstrVal = none.get();
    DISPPARAMS params{args, nullptr, 2, 0};
    Variant result;
    EXCEPINFO info{};
    long before = state.invokes;
    // Seconds of each tool's run inside the add-in on the generated project of 100,000 lines,
    // the largest these tests run: the slower of two runs under Wine 8 on a 2-core machine
    // while other builds ran on it (load 6; number 1.13, unnumber 0.75, stack 0.72, count 0.27,
    // unused 0.65), rounded up. No run may take ten times as long.
    const std::map<std::wstring, double> measured = {
        {L"number", 1.2}, {L"unnumber", 0.8}, {L"stack", 0.8}, {L"count", 0.3}, {L"unused", 0.7},
    };
    auto figure = measured.find(tool);
    const double limit = 10 * (figure == measured.end() ? 1.0 : figure->second);
    Watchdog watchdog;
    watchdog.arm(limit, "RunTool " + wideToUtf8(tool));
    auto started = std::chrono::steady_clock::now();
    HRESULT hr = tools->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params,
                               &result.v, &info, nullptr);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    watchdog.disarm();
    check(seconds <= limit, "RunTool " + wideToUtf8(tool) + " within ten times its measured time");
    check(SUCCEEDED(hr) && result.v.vt == VT_BSTR,
          "RunTool " + wideToUtf8(tool) + " returns its report");
    std::string report =
        result.v.vt == VT_BSTR ? wideToUtf8(tolvane::addin::bstrView(result.v.bstrVal)) : "";
    std::printf("host calls during the run: %ld, %.3f s\n", state.invokes - before, seconds);
    std::ofstream(reportPath, std::ios::binary) << report;
    s.ext->OnDisconnection(0, &custom);
    tools.reset();
    s.disp.reset();
    s.ext.reset();
    vbe.reset();
    check(state.liveObjects == 0, "every object handed to the add-in was released");
    if (state.decoy)
        check(state.decoy->VBProjects().Item(1).VBComponents().Item(1).CodeModule().Lines(2, 1) ==
                  "    x = 1",
              "VBProjects(1), not the active project, is left alone");
    state.model->save();
}

// A line holding characters outside Windows-1252 keeps them through a tool that edits it.
void unicodeScenario(HostState &state)
{
    auto &components = state.model->VBProjects().Item(1).VBComponents();
    // The first procedure line of the first module that has one.
    std::string component;
    long line = 0;
    for (long c = 1; c <= components.Count() && !line; ++c) {
        auto &m = components.Item(c).CodeModule();
        for (long i = 1; i <= m.CountOfLines(); ++i) {
            tolvane::ProcKind k = tolvane::ProcKind::Proc;
            std::string text = m.Lines(i, 1);
            if (!m.ProcOfLine(i, k).empty() && text.find("Dim ") != std::string::npos) {
                component = components.Item(c).Name();
                line = i;
                break;
            }
        }
    }
    check(line > 0, "a Dim line found");
    auto &module = components.Item(component).CodeModule();
    // The comment holds Greek, a mathematical sign and a character beyond the BMP.
    const std::wstring extra = L" ' \u03a9\u2211 \U0001F600";
    std::wstring wide = toWide(module.Lines(line, 1)) + extra;
    module.ReplaceLine(line, toBytes(wide));
    state.wideLines[tolvane::upper1252(component)][line] = wide;
    // An untouched line of the same module keeps its bytes whatever the tool does.
    toolScenario(state, L"number", "NUL");
    auto &after = state.wideLines[tolvane::upper1252(component)];
    auto it = after.find(line);
    std::wstring now = it == after.end() ? L"" : it->second;
    check(now.size() >= extra.size() &&
              now.compare(now.size() - extra.size(), extra.size(), extra) == 0,
          "the numbered line keeps its characters outside Windows-1252: " + wideToUtf8(now));
    // A run that fails once it has rewritten that line is undone, and the line has them again.
    const std::string key = tolvane::upper1252(component);
    bool armed = true;
    state.beforeCall = [&](VARIANT *, EXCEPINFO *, HRESULT &hr) {
        auto &wide = state.wideLines[key];
        auto at = wide.find(line);
        if (!armed || (at != wide.end() && at->second == now))
            return false;
        armed = false;
        hr = RPC_E_DISCONNECTED;
        return true;
    };
    toolScenario(state, L"unnumber", "NUL");
    state.beforeCall = nullptr;
    auto again = state.wideLines[key].find(line);
    check(!armed && again != state.wideLines[key].end() && again->second == now,
          "a run undone puts the line back with its characters outside Windows-1252");
}

// After "tolvane.exe register": the add-in is found where the IDE looks for it, and loads.
void installedScenario(HostState &state)
{
    const std::wstring addins = L"Software\\Microsoft\\Visual Basic\\6.0\\Addins";
    std::vector<std::wstring> progIds;
    HKEY h = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, addins.c_str(), 0, KEY_READ, &h) == ERROR_SUCCESS) {
        wchar_t name[256];
        for (DWORD i = 0;; ++i) {
            DWORD size = 256;
            if (RegEnumKeyExW(h, i, name, &size, nullptr, nullptr, nullptr, nullptr) !=
                ERROR_SUCCESS)
                break;
            progIds.push_back(name);
        }
        RegCloseKey(h);
    }
    check(progIds.size() == 1 && progIds.front() == L"Tolvane.Connect",
          "the IDE's per-user add-in list names Tolvane.Connect");
    DWORD behavior = 99, size = sizeof behavior;
    RegGetValueW(HKEY_CURRENT_USER, (addins + L"\\Tolvane.Connect").c_str(), L"LoadBehavior",
                 RRF_RT_REG_DWORD, nullptr, &behavior, &size);
    check(behavior == 0 && readString(HKEY_CURRENT_USER, addins + L"\\Tolvane.Connect",
                                      L"FriendlyName") == L"Tolvane",
          "LoadBehavior 0, FriendlyName Tolvane");
    wchar_t value[16] = {};
    GetPrivateProfileStringW(L"Add-Ins32", L"Tolvane.Connect", L"<none>", value, 16,
                             L"vbaddin.ini");
    check(std::wstring(value) == L"0", "vbaddin.ini lists Tolvane.Connect=0");
    // The VBA editor's per-user lists: Addins for 32-bit Office; Addins64 only where 64-bit
    // Office can be (64-bit Windows) and only with the x64 DLL.
    const std::wstring vbaList = L"Software\\Microsoft\\VBA\\VBE\\6.0\\Addins\\Tolvane.Connect";
    DWORD vbaBehavior = 99;
    size = sizeof vbaBehavior;
    RegGetValueW(HKEY_CURRENT_USER, vbaList.c_str(), L"LoadBehavior", RRF_RT_REG_DWORD, nullptr,
                 &vbaBehavior, &size);
    check(vbaBehavior == 3 &&
              readString(HKEY_CURRENT_USER, vbaList, L"FriendlyName") == L"Tolvane" &&
              readString(HKEY_CURRENT_USER, vbaList, L"Description") != L"<none>",
          "the VBA editor's list names Tolvane.Connect: FriendlyName, Description, LoadBehavior 3");
    BOOL wow64 = FALSE;
    IsWow64Process(GetCurrentProcess(), &wow64);
    if (sizeof(void *) == 4 && !wow64)
        check(!keyExists(HKEY_CURRENT_USER,
                         L"Software\\Microsoft\\VBA\\VBE\\6.0\\Addins64\\Tolvane.Connect"),
              "no Addins64 entry on 32-bit Windows");
    if (sizeof(void *) == 8) {
        // The 64-bit host plays 64-bit Office, whose editor reads the Addins64 list only; the
        // class it then creates is the one of the 64-bit registry view (the x64 DLL).
        const std::wstring list64 =
            L"Software\\Microsoft\\VBA\\VBE\\6.0\\Addins64\\Tolvane.Connect";
        DWORD behavior64 = 99;
        size = sizeof behavior64;
        RegGetValueW(HKEY_CURRENT_USER, list64.c_str(), L"LoadBehavior", RRF_RT_REG_DWORD, nullptr,
                     &behavior64, &size);
        check(
            behavior64 == 3 && readString(HKEY_CURRENT_USER, list64, L"FriendlyName") == L"Tolvane",
            "64-bit Office's list (Addins64) names Tolvane.Connect: FriendlyName, LoadBehavior 3");
    }
    if (underWine())
        mirrorClasses(true);
    {
        ComPtr<IDispatch> vbe = ComPtr<IDispatch>::adopt(makeVBE(state));
        SAFEARRAY *custom = nullptr;
        Session s = create();
        if (s.ext) {
            s.ext->OnConnection(vbe.get(), 1, nullptr, &custom);
            check(buttonCount(state, L"Tolvane...") == 1,
                  "the installed add-in puts its button on Add-Ins");
            s.ext->OnDisconnection(0, &custom);
        }
    }
    CoFreeUnusedLibraries();
    if (underWine())
        mirrorClasses(false);
    check(state.liveObjects == 0, "every object released");
}

// After "tolvane.exe unregister": nothing of the add-in is left where the IDE looks.
void uninstalledScenario()
{
    check(!keyExists(HKEY_CURRENT_USER,
                     L"Software\\Microsoft\\Visual Basic\\6.0\\Addins\\Tolvane.Connect"),
          "the add-in list entry is removed");
    check(!keyExists(HKEY_CURRENT_USER, ownClassKey()) &&
              !keyExists(HKEY_CURRENT_USER, L"Software\\Classes\\Tolvane.Connect") &&
              !keyExists(HKEY_CURRENT_USER,
                         L"Software\\Classes\\TypeLib\\{DA35B5FD-47AA-4C3C-8630-F1DFDFEF158F}"),
          "the class, ProgID and type library registrations are removed");
    wchar_t value[16] = {};
    GetPrivateProfileStringW(L"Add-Ins32", L"Tolvane.Connect", L"<none>", value, 16,
                             L"vbaddin.ini");
    check(std::wstring(value) == L"<none>", "vbaddin.ini no longer lists the add-in");
    check(!keyExists(HKEY_CURRENT_USER,
                     L"Software\\Microsoft\\VBA\\VBE\\6.0\\Addins\\Tolvane.Connect") &&
              !keyExists(HKEY_CURRENT_USER,
                         L"Software\\Microsoft\\VBA\\VBE\\6.0\\Addins64\\Tolvane.Connect"),
          "the VBA editor's list entries are removed");
}

// What the IDE's installation leaves on a machine, as the profile's IDE: its folder under the
// setup key (vb6, legacy) and its extensibility library registered (vb6: the host's own layout,
// legacy: the published one; the VBA editor registers no VB extensibility library). `folder`
// null: everything taken away again.
void ideInstallation(Profile profile, const wchar_t *folder)
{
    const wchar_t *setupKey =
        L"Software\\Microsoft\\VisualStudio\\6.0\\Setup\\Microsoft Visual Basic";
    UnRegisterTypeLib(LIBID_VBIDE, 5, 3, 0, kSysKind);
    RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, setupKey, L"ProductDir");
    if (!folder || profile == Profile::VBA)
        return;
    check(RegSetKeyValueW(HKEY_LOCAL_MACHINE, setupKey, L"ProductDir", REG_SZ, folder,
                          static_cast<DWORD>((wcslen(folder) + 1) * sizeof(wchar_t))) ==
              ERROR_SUCCESS,
          "the IDE's folder recorded");
    wchar_t exe[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring tlb = exe;
    tlb = tlb.substr(0, tlb.find_last_of(L'\\') + 1) +
          (profile == Profile::Legacy ? L"vbext5.tlb" : L"vbext.tlb");
    ComPtr<ITypeLib> lib;
    check(SUCCEEDED(LoadTypeLibEx(tlb.c_str(), REGKIND_REGISTER, lib.put())),
          "the extensibility library registered");
}

// Failing calls injected into every tool's run (faults.cpp), with the trace log on.
void faultsMain(HostState &state, const std::filesystem::path &project)
{
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring logPath = std::wstring(temp) + L"tolvane-vbhost-faults-" +
                                 std::to_wstring(GetCurrentProcessId()) + L".log";
    DeleteFileW(logPath.c_str());
    SetEnvironmentVariableW(L"TOLVANE_LOG", logPath.c_str());
    setDisplayOnConnect(L"0");
    FaultHooks hooks;
    hooks.check = check;
    hooks.create = [] { return create().ext; };
    hooks.traceLog = [&] {
        std::ifstream in(std::filesystem::path(logPath), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    faultScenario(state, project, hooks);
    SetEnvironmentVariableW(L"TOLVANE_LOG", nullptr);
    DeleteFileW(logPath.c_str());
    setDisplayOnConnect(nullptr);
}

// The add-in's windows inside the host's own main window and message loop.
void windowsMain(HostState &state, HDESK desktop, const std::string &reportPath,
                 const std::wstring &shots)
{
    ComPtr<IDispatch> vbe = ComPtr<IDispatch>::adopt(makeVBE(state));
    SAFEARRAY *custom = nullptr;
    setDisplayOnConnect(L"0");
    Session s;
    std::string report;
    WindowsHooks hooks;
    hooks.check = check;
    hooks.connect = [&] {
        s = create();
        if (s.ext)
            check(SUCCEEDED(s.ext->OnConnection(vbe.get(), 0, nullptr, &custom)) &&
                      clickControl(firstButton(state)) == 1 && formDisplayed(s.disp.get()),
                  "connected, button clicked");
    };
    hooks.click = [&] { clickControl(firstButton(state)); };
    hooks.formDisplayed = [&] { return formDisplayed(s.disp.get()); };
    hooks.uncomment = [&](const tolvane::AddIn &expected) {
        auto &components = state.model->VBProjects().Item(1).VBComponents();
        for (const tolvane::UnusedList &list : tolvane::kUnusedLists) {
            if (list.scope != tolvane::DeclScope::Public)
                continue;
            for (const auto &e : expected.*list.unused) {
                auto &module = components.Item(e.ModuleName).CodeModule();
                std::string line = module.Lines(e.LineIndex, 1);
                if (!line.empty() && line[0] == '\'')
                    module.ReplaceLine(e.LineIndex, line.substr(1));
            }
        }
    };
    hooks.logLines = [&](const std::vector<std::wstring> &lines) {
        for (const auto &line : lines)
            report += "log\t" + wideToUtf8(line) + "\n";
    };
    hooks.screenshots = shots;
    windowsScenario(state, desktop, hooks);
    if (s.ext) {
        // Disconnected with the window showing: it goes, and the setting remembers it.
        clickControl(firstButton(state));
        check(formDisplayed(s.disp.get()), "shown again before the disconnection");
        s.ext->OnDisconnection(0, &custom);
        MSG msg;
        for (int i = 0; i < 20; ++i) {
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&msg);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        check(!FindWindowW(L"TolvaneFrmAddIn", nullptr),
              "no add-in window left after the disconnection");
        check(displayOnConnect() == L"1", "DisplayOnConnect 1: the window was showing");
    }
    s.disp.reset();
    s.ext.reset();
    vbe.reset();
    check(state.liveObjects == 0, "every object handed to the add-in was released");
    setDisplayOnConnect(nullptr);
    std::ofstream(std::filesystem::path(reportPath), std::ios::binary) << report;
    state.model->save();
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: vbhost DLL connect | tool TOOL PROJECT REPORT | unicode PROJECT\n");
        return 2;
    }
    std::wstring dll = argv[1], scenario = argv[2];
    Profile profile = Profile::VB6;
    if (const wchar_t *name = _wgetenv(L"VBHOST_PROFILE"); name && *name) {
        if (lstrcmpiW(name, L"vba") == 0)
            profile = Profile::VBA;
        else if (lstrcmpiW(name, L"legacy") == 0)
            profile = Profile::Legacy;
        else if (lstrcmpiW(name, L"vb6") != 0) {
            std::fprintf(stderr, "unknown profile (vb6, vba, legacy)\n");
            return 2;
        }
    }
    std::printf("profile %s\n", profile == Profile::VBA      ? "vba"
                                : profile == Profile::Legacy ? "legacy"
                                                             : "vb6");
    // The add-in's windows go to a desktop of this run's own, made before COM makes its first
    // window: a desktop that another Wine program opened without a display would hide them.
    HDESK desktop = nullptr;
    if (scenario == L"connect" || scenario == L"windows") {
        desktop = CreateDesktopW(L"vbhost", nullptr, nullptr, 0, GENERIC_ALL, nullptr);
        if (!desktop || !SetThreadDesktop(desktop)) {
            std::printf("FAIL: no desktop of its own (error %lu)\n", GetLastError());
            return 1;
        }
    }
    OleInitialize(nullptr);
    int status = 0;
    try {
        if (scenario == L"ide-install" || scenario == L"ide-uninstall") {
            ideInstallation(profile, scenario == L"ide-install" && argc >= 4 ? argv[3] : nullptr);
            OleUninitialize();
            std::printf("%d failure(s)\n", failures());
            return failures() ? 1 : 0;
        }
        if (scenario == L"installed" || scenario == L"uninstalled") {
            HostState state;
            state.profile = profile;
            if (profile == Profile::VBA)
                vbaEditorBars(state, true);
            else
                state.bars.push_back({L"Add-Ins", {}});
            if (scenario == L"installed")
                installedScenario(state);
            else
                uninstalledScenario();
            OleUninitialize();
            std::printf("%d failure(s)\n", failures());
            return failures() ? 1 : 0;
        }
        registration(dll);
        HostState state;
        state.profile = profile;
        if (profile == Profile::VBA) {
            vbaEditorBars(state, true);
        } else {
            state.bars.push_back({L"Menu Bar", {}});
            state.bars.push_back({L"Add-Ins", {}});
        }
        std::unique_ptr<tolvane::FileVBE> model;
        // The VBA editor lists other projects first (Word's Normal, an add-in's): the tools run
        // on ActiveVBProject, the opened project.
        std::unique_ptr<tolvane::FileVBE> decoy;
        if (profile == Profile::VBA && scenario != L"connect") {
            decoy = tolvane::projectFromTexts(
                {{"NewMacros.bas", "Attribute VB_Name = \"NewMacros\"\r\nSub Macro1()\r\n    x = "
                                   "1\r\nEnd Sub\r\n"}});
            state.decoy = decoy.get();
        }
        if (scenario == L"connect") {
            model = tolvane::projectFromTexts(
                {{"Module1.bas", "Attribute VB_Name = \"Module1\"\r\nSub A()\r\n    x = 1\r\n    y "
                                 "= 2\r\nEnd Sub\r\n"}});
            state.model = model.get();
            connectScenario(state, desktop);
        } else if (scenario == L"faults" && argc >= 4) {
            faultsMain(state, argv[3]);
        } else if (scenario == L"windows" && argc >= 5) {
            std::vector<std::string> warnings;
            model = tolvane::openProjects({std::filesystem::path(argv[3])}, warnings);
            state.model = model.get();
            windowsMain(state, desktop, wideToUtf8(argv[4]), argc >= 6 ? argv[5] : L"");
        } else if ((scenario == L"tool" && argc >= 6) || (scenario == L"unicode" && argc >= 4)) {
            std::vector<std::string> warnings;
            std::filesystem::path project(scenario == L"tool" ? argv[4] : argv[3]);
            model = tolvane::openProjects({project}, warnings);
            state.model = model.get();
            if (scenario == L"tool")
                toolScenario(state, argv[3], wideToUtf8(argv[5]));
            else
                unicodeScenario(state);
        } else {
            std::fprintf(stderr, "unknown scenario\n");
            status = 2;
        }
        CoFreeUnusedLibraries();
        unregistration(dll);
    } catch (const std::exception &e) {
        std::printf("FAIL: %s\n", e.what());
        ++failures();
    }
    OleUninitialize();
    if (status)
        return status;
    std::printf("%d failure(s)\n", failures());
    return failures() ? 1 : 0;
}
