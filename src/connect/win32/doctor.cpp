/*
 * Builds a JSON diagnosis of whether the add-in can load in the VB6 IDE and in the Office VBA
 * editor. Diagnosis::run calls one method per area; each reads the registry, files or type
 * library, returns a JSON object and adds findings to shared problem and warning arrays. ready is
 * true only when no problem was recorded. Call order matters. vbaEditor runs first and sets the
 * Office flags that vb6Problem uses to downgrade VB6 findings. library records the library's IID
 * for interfacesOf. registration picks the root and the mend command used by classRegistration,
 * progId and addInList, and addInList's result feeds vbaddinIni. setLogSetting writes or removes
 * the log-file value that log reports.
 */
#include "connect/win32/doctor.h"

#include "comhost/comhost.h"
#include "comhost/dispatch.h"
#include "comhost/trace.h"
#include "connect/win32/registry.h"

#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace tolvane::addin {

namespace {

using Json = nlohmann::ordered_json;

// --- registry and files --------------------------------------------------------------------

/// A REG_SZ value (a REG_EXPAND_SZ one expanded); `found` false when there is none. `view`:
/// KEY_WOW64_32KEY or KEY_WOW64_64KEY to read that registry view, 0 this process's own.
std::wstring regString(HKEY root, const std::wstring &key, const wchar_t *name,
                       bool *found = nullptr, REGSAM view = 0)
{
    // The first call passes no buffer and learns the size in bytes. The second reads into size/2 +
    // 1 wide characters; a size of 10 bytes, for example, gets a 6-character buffer.
    DWORD size = 0;
    if (found)
        *found = false;
    // The RRF_SUBKEY_WOW64* flags make RegGetValueW read the requested view regardless of this
    // process's bitness.
    const DWORD flags = RRF_RT_REG_SZ | (view == KEY_WOW64_64KEY   ? RRF_SUBKEY_WOW6464KEY
                                         : view == KEY_WOW64_32KEY ? RRF_SUBKEY_WOW6432KEY
                                                                   : 0);
    if (RegGetValueW(root, key.c_str(), name, flags, nullptr, nullptr, &size) != ERROR_SUCCESS)
        return {};
    std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
    size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    if (RegGetValueW(root, key.c_str(), name, flags, nullptr, value.data(), &size) != ERROR_SUCCESS)
        return {};
    // The byte size includes the terminating NUL, so the text is cut at the first NUL.
    value.resize(wcsnlen(value.c_str(), value.size()));
    if (found)
        *found = true;
    return value;
}

bool regDword(HKEY root, const std::wstring &key, const wchar_t *name, DWORD &value)
{
    // Only a REG_DWORD value is accepted; any other type returns false.
    DWORD size = sizeof value;
    return RegGetValueW(root, key.c_str(), name, RRF_RT_REG_DWORD, nullptr, &value, &size) ==
           ERROR_SUCCESS;
}

bool fileExists(const std::wstring &path)
{
    // A directory of that name counts as absent.
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string utf8(const std::wstring &text)
{
    return wideToUtf8(text);
}

std::wstring fullPath(const std::wstring &path)
{
    wchar_t buffer[MAX_PATH * 2];
    DWORD n = GetFullPathNameW(path.c_str(), MAX_PATH * 2, buffer, nullptr);
    // A result of buffer size or more is the size GetFullPathNameW needs, not a path. In that
    // case, as on failure, the input is returned unchanged.
    return n > 0 && n < MAX_PATH * 2 ? std::wstring(buffer, n) : path;
}

std::wstring windowsFolder()
{
    wchar_t buffer[MAX_PATH];
    UINT n = GetWindowsDirectoryW(buffer, MAX_PATH);
    // Empty when the call fails or the folder does not fit in MAX_PATH.
    return n > 0 && n < MAX_PATH ? std::wstring(buffer, n) : std::wstring();
}

std::wstring localAppData()
{
    wchar_t *path = nullptr;
    std::wstring result;
    // The pointer is freed whether or not the call succeeded; CoTaskMemFree accepts null.
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &path)) && path)
        result = path;
    CoTaskMemFree(path);
    return result;
}

/// The value of Tolvane.Connect in [Add-Ins32] of `file`; `listed` false when it has none.
std::wstring iniEntry(const std::wstring &file, bool &listed)
{
    wchar_t value[64] = {};
    const wchar_t *none = L"\x01none";
    // The default passed is a sentinel that a written value is not expected to equal, so the
    // result tells a missing key from an empty value. Values longer than 63 characters are cut
    // short.
    GetPrivateProfileStringW(L"Add-Ins32", kProgId, none, value, 64, file.c_str());
    // listed is true whenever the returned text differs from the sentinel, including an empty
    // value.
    listed = std::wstring(value) != none;
    return listed ? value : L"";
}

// --- type information ------------------------------------------------------------------------

std::string nameOf(ITypeInfo *info, MEMBERID id = MEMBERID_NIL)
{
    BSTR name = nullptr;
    // With MEMBERID_NIL, GetDocumentation names the type itself; on failure the name is empty.
    if (FAILED(info->GetDocumentation(id, &name, nullptr, nullptr, nullptr)))
        return {};
    std::string result = utf8(std::wstring(bstrView(name)));
    SysFreeString(name);
    return result;
}

/// The type named `name` in `lib` (the type itself, not a member of that name).
ComPtr<ITypeInfo> typeNamed(ITypeLib *lib, const std::string &name)
{
    // Linear scan with an exact, case-sensitive comparison of the UTF-8 names. The first match
    // wins, and none yields an empty pointer.
    const UINT n = lib->GetTypeInfoCount();
    for (UINT i = 0; i < n; ++i) {
        BSTR doc = nullptr;
        if (FAILED(lib->GetDocumentation(static_cast<INT>(i), &doc, nullptr, nullptr, nullptr)))
            continue;
        bool same = utf8(std::wstring(bstrView(doc))) == name;
        SysFreeString(doc);
        ComPtr<ITypeInfo> info;
        if (same && SUCCEEDED(lib->GetTypeInfo(i, info.put())))
            return info;
    }
    return {};
}

struct Attr {
    GUID guid{};
    TYPEKIND kind = TKIND_MAX;
    WORD flags = 0, functions = 0, implemented = 0;
};

Attr attrOf(ITypeInfo *info)
{
    Attr a;
    TYPEATTR *attr = nullptr;
    if (info && SUCCEEDED(info->GetTypeAttr(&attr))) {
        // On a null info or a failed GetTypeAttr, the defaults remain (kind TKIND_MAX, zero
        // counts), which no caller mistakes for a match.
        a = {attr->guid, attr->typekind, attr->wTypeFlags, attr->cFuncs, attr->cImplTypes};
        info->ReleaseTypeAttr(attr);
    }
    return a;
}

/// The vtable part of a dual interface, or `info` itself.
ComPtr<ITypeInfo> vtablePart(ComPtr<ITypeInfo> info)
{
    Attr a = attrOf(info.get());
    if (a.kind == TKIND_DISPATCH && (a.flags & TYPEFLAG_FDUAL)) {
        HREFTYPE ref = 0;
        ComPtr<ITypeInfo> part;
        // Index -1 in GetRefTypeOfImplType asks a dual dispinterface for its vtable interface. If
        // that fails, the dispinterface itself is returned.
        if (SUCCEEDED(info->GetRefTypeOfImplType(static_cast<UINT>(-1), &ref)) &&
            SUCCEEDED(info->GetRefTypeInfo(ref, part.put())))
            return part;
    }
    return info;
}

/// The default interface of a coclass, or `info` itself when it is no coclass.
ComPtr<ITypeInfo> defaultInterface(ComPtr<ITypeInfo> info, bool source)
{
    Attr a = attrOf(info.get());
    if (a.kind != TKIND_COCLASS)
        return info;
    for (UINT i = 0; i < a.implemented; ++i) {
        INT flags = 0;
        HREFTYPE ref = 0;
        ComPtr<ITypeInfo> part;
        // The default flag must be set and the source flag must equal `source`. So true picks the
        // default event interface and false the default incoming one.
        if (SUCCEEDED(info->GetImplTypeFlags(i, &flags)) && (flags & IMPLTYPEFLAG_FDEFAULT) &&
            bool(flags & IMPLTYPEFLAG_FSOURCE) == source &&
            SUCCEEDED(info->GetRefTypeOfImplType(i, &ref)) &&
            SUCCEEDED(info->GetRefTypeInfo(ref, part.put())))
            return part;
    }
    // A coclass with no matching implemented interface yields an empty pointer, not the coclass.
    return {};
}

// The older connection interface as the library describes it: identity and members by slot.
Json olderInterface(ITypeLib *lib)
{
    ComPtr<ITypeInfo> info = typeNamed(lib, "IDTExtensibility");
    if (!info)
        return nullptr;
    // The dual flag may sit on the dispinterface rather than its vtable part, so the outer
    // attributes are kept.
    Attr outer = attrOf(info.get());
    info = vtablePart(info);
    Attr a = attrOf(info.get());
    std::vector<std::pair<SHORT, std::string>> members;
    for (WORD f = 0; f < a.functions; ++f) {
        FUNCDESC *desc = nullptr;
        if (FAILED(info->GetFuncDesc(f, &desc)))
            continue;
        // Each entry pairs the vtable offset with "Name (DISPID n)"; sorting the pairs orders
        // members by slot.
        members.emplace_back(desc->oVft, nameOf(info.get(), desc->memid) + " (DISPID " +
                                             std::to_string(desc->memid) + ")");
        info->ReleaseFuncDesc(desc);
    }
    std::sort(members.begin(), members.end());
    Json result;
    result["iid"] = guidUtf8(a.guid);
    result["dual"] = (outer.flags & TYPEFLAG_FDUAL) != 0 || (a.flags & TYPEFLAG_FDUAL) != 0;
    Json order = Json::array();
    for (const auto &m : members)
        order.push_back(m.second);
    result["members"] = order;
    return result;
}

// The command-bar events class: its event (source) interface and Click's DISPID there.
Json commandBarEvents(ITypeLib *lib)
{
    ComPtr<ITypeInfo> info = typeNamed(lib, "CommandBarEvents");
    if (!info)
        return nullptr;
    ComPtr<ITypeInfo> source = defaultInterface(info, true);
    Json result;
    result["class"] = guidUtf8(attrOf(info.get()).guid);
    if (!source) {
        result["source"] = nullptr;
        return result;
    }
    result["source"] = guidUtf8(attrOf(source.get()).guid);
    result["sourceName"] = nameOf(source.get());
    // GetIDsOfNames takes a non-const array of names, hence the cast.
    LPOLESTR click = const_cast<LPOLESTR>(L"Click");
    MEMBERID id = MEMBERID_NIL;
    if (SUCCEEDED(source->GetIDsOfNames(&click, 1, &id)))
        result["clickDispId"] = id;
    else
        result["clickDispId"] = nullptr;
    return result;
}

// Whether VBProjects.Item takes a VARIANT (null when the library does not say).
Json projectsItemTakesVariant(ITypeLib *lib)
{
    ComPtr<ITypeInfo> info = typeNamed(lib, "_VBProjects");
    // When _VBProjects is absent, the default incoming interface of the VBProjects coclass is
    // used.
    if (!info)
        info = defaultInterface(typeNamed(lib, "VBProjects"), false);
    if (!info)
        return nullptr;
    info = vtablePart(info);
    Attr a = attrOf(info.get());
    for (WORD f = 0; f < a.functions; ++f) {
        FUNCDESC *desc = nullptr;
        if (FAILED(info->GetFuncDesc(f, &desc)))
            continue;
        Json answer = nullptr;
        // The first function named Item with at least one parameter decides; functions of other
        // names leave the answer null and the scan continues.
        if (nameOf(info.get(), desc->memid) == "Item" && desc->cParams >= 1)
            answer = desc->lprgelemdescParam[0].tdesc.vt == VT_VARIANT;
        info->ReleaseFuncDesc(desc);
        if (!answer.is_null())
            return answer;
    }
    return nullptr;
}

// --- the parts of the diagnosis --------------------------------------------------------------

class Diagnosis {
public:
    explicit Diagnosis(const DoctorPlaces &places) : m_places(places) {}

    Json run()
    {
        Json report;
        // The VBA editor's side is read first: on a machine with Office and no VB6, what VB6
        // lacks is no problem.
        Json vba = vbaEditor();
        // The VBA editor's part is stored after the VB6 parts, though it ran first.
        report["ide"] = ide();
        report["library"] = library();
        report["registration"] = registration();
        report["vba"] = std::move(vba);
        report["log"] = log();
        report["problems"] = m_problems;
        report["warnings"] = m_warnings;
        // Warnings never affect ready; only problems do.
        report["ready"] = m_problems.empty();
        return report;
    }

private:
    void problem(const std::string &what, const std::string &mend)
    {
        m_problems.push_back({{"problem", what}, {"mend", mend}});
    }
    void warning(const std::string &what, const std::string &mend)
    {
        m_warnings.push_back({{"problem", what}, {"mend", mend}});
    }
    /// A finding about VB6: a problem where VB6 is installed or nothing else is, else (Office
    /// without VB6) a warning.
    void vb6Problem(const std::string &what, const std::string &mend)
    {
        // VB6 found gives a problem, no Office gives a problem, and Office without VB6 gives a
        // warning. m_vb6Found comes from ide and m_officeFound from office.
        if (m_vb6Found || !m_officeFound)
            problem(what, mend);
        else
            warning(what, mend);
    }

    Json ide()
    {
        Json result;
        bool found = false;
        std::wstring folder = regString(HKEY_LOCAL_MACHINE, kVB6SetupKey, L"ProductDir", &found);
        result["found"] = found && !folder.empty();
        result["setupKey"] = "HKLM\\" + utf8(kVB6SetupKey);
        // A ProductDir that is present but empty counts as not installed, here and in the finding
        // below.
        m_vb6Found = found && !folder.empty();
        if (!found || folder.empty()) {
            result["folder"] = nullptr;
            vb6Problem("VB6 is not installed on this machine (no ProductDir under HKLM\\" +
                           utf8(kVB6SetupKey) + ")",
                       "run tolvane doctor on the machine where VB6 is installed, as the user who "
                       "runs it");
            return result;
        }
        // Trailing separators are stripped, so "C:\VB98\" gives "C:\VB98\VB6.EXE".
        while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/'))
            folder.pop_back();
        std::wstring exe = folder + L"\\VB6.EXE";
        result["folder"] = utf8(folder);
        result["executable"] = utf8(exe);
        result["executablePresent"] = fileExists(exe);
        // A missing VB6.EXE is only a warning; the registration checks still run.
        if (!fileExists(exe))
            warning("VB6.EXE is not in " + utf8(folder), "repair the VB6 installation");
        return result;
    }

    Json library()
    {
        Json result;
        result["libid"] = guidUtf8(kLibidVBIDE);
        result["version"] = "5.3";
        BSTR path = nullptr;
        HRESULT hr = QueryPathOfRegTypeLib(kLibidVBIDE, 5, 3, LOCALE_NEUTRAL, &path);
        ComPtr<ITypeLib> lib;
        // The library is loaded only when its path query succeeded, so a failed query leaves hr
        // failed and lib empty.
        if (SUCCEEDED(hr))
            hr = LoadRegTypeLib(kLibidVBIDE, 5, 3, LOCALE_NEUTRAL, lib.put());
        result["registered"] = SUCCEEDED(hr) && lib;
        result["file"] = path ? Json(utf8(std::wstring(bstrView(path)))) : Json(nullptr);
        // The path is copied before it is freed; a null BSTR is accepted by SysFreeString.
        SysFreeString(path);
        if (FAILED(hr) || !lib) {
            vb6Problem(
                "VB6's extensibility library (" + guidUtf8(kLibidVBIDE) + " 5.3) is not registered",
                "repair the VB6 installation (it registers its extensibility library, VB6EXT.OLB)");
            return result;
        }
        result["IDTExtensibility"] = olderInterface(lib.get());
        // Kept so that interfacesOf can also ask the object for the IID the installed library
        // declares.
        if (result["IDTExtensibility"].is_object())
            m_olderIid = result["IDTExtensibility"]["iid"].get<std::string>();
        result["commandBarEvents"] = commandBarEvents(lib.get());
        result["vbProjectsItemTakesVariant"] = projectsItemTakesVariant(lib.get());
        return result;
    }

    Json registration()
    {
        // COM takes a user's own class before the machine's, and the IDE reads both add-in
        // lists: a per-user registration is in effect wherever there is one, a machine-wide one
        // (an install for every user) only where there is none.
        // VB6 loads the 32-bit class.
        const bool perUser = serverRegistered(HKEY_CURRENT_USER, Bitness::Bits32);
        const bool machine = serverRegistered(HKEY_LOCAL_MACHINE, Bitness::Bits32);
        // Machine-wide applies only when there is no per-user class. With neither, HKCU is
        // examined, so findings name the per-user places and the plain register command.
        const bool useMachine = machine && !perUser;
        const HKEY root = useMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
        const std::string rootName = useMachine ? "HKLM" : "HKCU";
        m_register =
            useMachine ? "tolvane register --all-users (from a command prompt run as administrator)"
                       : "tolvane register";
        Json result;
        // null when the class is registered in neither place.
        result["inEffect"] = perUser   ? Json("per-user")
                             : machine ? Json("machine-wide")
                                       : Json(nullptr);
        if (perUser && machine)
            warning("Tolvane is registered both for this user and for every user; this user's "
                    "registration is "
                    "the one in effect",
                    "tolvane unregister, to use the machine-wide install");
        result["class"] = classRegistration(root, rootName);
        result["progId"] = progId(root, rootName);
        result["addInList"] = addInList(root, rootName);
        result["vbaddinIni"] = vbaddinIni();
        return result;
    }

    Json progId(HKEY root, const std::string &rootName)
    {
        // The default value (name nullptr) of the ProgID's CLSID subkey names the class.
        const std::wstring key = std::wstring(L"Software\\Classes\\") + kProgId + L"\\CLSID";
        bool found = false;
        std::wstring clsid = regString(root, key, nullptr, &found);
        Json result;
        result["key"] = rootName + "\\" + utf8(key);
        result["clsid"] = found ? Json(utf8(clsid)) : Json(nullptr);
        if (!found)
            problem("the ProgID Tolvane.Connect is not registered", m_register);
        else if (lstrcmpiW(clsid.c_str(), guidText(kClsidConnect).c_str()) != 0)
            problem("the ProgID Tolvane.Connect names another class (" + utf8(clsid) + ")",
                    m_register);
        return result;
    }

    // The class key under `root` and the DLL it names: present, 32-bit, loads, and what a fresh
    // object answers.
    Json classRegistration(HKEY root, const std::string &rootName)
    {
        // Only the 32-bit view is examined, since VB6 loads the 32-bit class.
        const std::wstring key = classKeyName(root, Bitness::Bits32) + L"\\InprocServer32";
        const REGSAM view = classPlace(root, Bitness::Bits32).view;
        Json result;
        result["key"] = rootName + "\\" + utf8(key);
        bool found = false;
        std::wstring dll = regString(root, key, nullptr, &found, view);
        result["registered"] = found;
        // A present but empty InprocServer32 value counts as unregistered.
        if (!found || dll.empty()) {
            problem("Tolvane.Connect's class is not registered (" + rootName + "\\" + utf8(key) +
                        ")",
                    m_register);
            return result;
        }
        result["inprocServer32"] = utf8(dll);
        result["threadingModel"] = utf8(regString(root, key, L"ThreadingModel", nullptr, view));
        const bool present = fileExists(dll);
        result["present"] = present;
        if (!present) {
            problem("the class points at " + utf8(dll) + ", which does not exist",
                    m_register + " (run the tolvane.exe beside Tolvane.dll)");
            return result;
        }
        // Compared only when the caller supplied an expected DLL that exists. Both paths are made
        // full first and compared ignoring case, so a relative registration can still match.
        if (!m_places.expectedDll.empty() && fileExists(m_places.expectedDll) &&
            lstrcmpiW(fullPath(dll).c_str(), fullPath(m_places.expectedDll).c_str()) != 0) {
            result["expected"] = utf8(m_places.expectedDll);
            problem("the class points at " + utf8(dll) + ", not at " + utf8(m_places.expectedDll),
                    m_register);
        }
        const WORD machine = peMachine(dll);
        result["bits"] = machine == IMAGE_FILE_MACHINE_I386    ? Json(32)
                         : machine == IMAGE_FILE_MACHINE_AMD64 ? Json(64)
                                                               : Json(nullptr);
        // Anything but an i386 image, including one peMachine does not recognise, is reported and
        // stops the checks before loading.
        if (machine != IMAGE_FILE_MACHINE_I386) {
            problem(utf8(dll) + " is not a 32-bit DLL (VB6 is a 32-bit program)",
                    "tolvane register --dll <the 32-bit Tolvane.dll>");
            return result;
        }
        result["loads"] = false;
        // The DLL is loaded into this process, so its initialisation code runs.
        HMODULE module = LoadLibraryW(dll.c_str());
        if (!module) {
            problem(utf8(dll) +
                        " does not load: " + systemMessage(static_cast<LONG>(GetLastError())),
                    "reinstall Tolvane, then " + m_register);
            return result;
        }
        using GetClassObject = HRESULT(STDAPICALLTYPE *)(REFCLSID, REFIID, void **);
        // The cast through void* turns the FARPROC into the DllGetClassObject signature.
        auto entry = reinterpret_cast<GetClassObject>(
            reinterpret_cast<void *>(GetProcAddress(module, "DllGetClassObject")));
        ComPtr<IClassFactory> factory;
        // A DLL without the export takes the same failure path with ERROR_PROC_NOT_FOUND as its
        // HRESULT.
        HRESULT hr = entry ? entry(kClsidConnect, IID_IClassFactory,
                                   reinterpret_cast<void **>(factory.put()))
                           : HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
        ComPtr<IUnknown> object;
        if (SUCCEEDED(hr))
            hr = factory->CreateInstance(nullptr, IID_IUnknown,
                                         reinterpret_cast<void **>(object.put()));
        result["loads"] = SUCCEEDED(hr);
        if (FAILED(hr)) {
            char code[16];
            // The HRESULT is shown as 0x followed by eight upper-case hex digits.
            std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
            problem(utf8(dll) + " loads but makes no Tolvane.Connect (" + code + ")",
                    "reinstall Tolvane, then " + m_register);
        } else {
            result["interfaces"] = interfacesOf(object.get());
        }
        // Object and factory are released before FreeLibrary, because their code lives in the
        // module; releasing them after unloading would call into unmapped code.
        object.reset();
        factory.reset();
        FreeLibrary(module);
        return result;
    }

    Json interfacesOf(IUnknown *object)
    {
        struct Asked {
            std::string name;
            GUID iid;
        };
        // The IIDs asked for are written out here. Only a missing IDTExtensibility2 is a problem;
        // the others are just reported.
        std::vector<Asked> asked = {
            {"IDTExtensibility2",
             {0xB65AD801, 0xABAF, 0x11D0, {0xBB, 0x8B, 0x00, 0xA0, 0xC9, 0x0F, 0x27, 0x44}}},
            {"IDispatch", IID_IDispatch},
            {"IDTExtensibility (published)",
             {0x0002E151, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}}},
        };
        if (!m_olderIid.empty()) {
            IID iid{};
            // The library's IID is added only when it parses and differs from the published one in
            // the last slot, so no IID is asked twice.
            if (SUCCEEDED(IIDFromString(utf8ToWide(m_olderIid).c_str(), &iid)) &&
                !IsEqualIID(iid, asked.back().iid))
                asked.push_back({"IDTExtensibility (the library's)", iid});
        }
        Json result = Json::object();
        for (const Asked &a : asked) {
            ComPtr<IUnknown> answer;
            bool answered =
                SUCCEEDED(object->QueryInterface(a.iid, reinterpret_cast<void **>(answer.put()))) &&
                answer;
            // Keys combine the label and the GUID text, so the report shows which IID each answer
            // is for.
            result[a.name + " " + guidUtf8(a.iid)] = answered;
            if (a.name == "IDTExtensibility2" && !answered)
                problem("Tolvane.Connect does not answer IDTExtensibility2",
                        "reinstall Tolvane, then " + m_register);
        }
        return result;
    }

    Json addInList(HKEY root, const std::string &rootName)
    {
        Json result;
        result["key"] = rootName + "\\" + utf8(kAddInsKey);
        const bool present = keyExists(root, kAddInsKey);
        result["present"] = present;
        // Read by vbaddinIni to decide whether a missing INI entry deserves a warning.
        m_addInListed = present;
        if (!present) {
            // Reported through vb6Problem, so on an Office-only machine a missing IDE list is just
            // a warning.
            vb6Problem(std::string("Tolvane is not in the IDE's ") +
                           (root == HKEY_LOCAL_MACHINE ? "machine-wide" : "per-user") +
                           " add-in list (" + rootName + "\\" + utf8(kAddInsKey) + ")",
                       m_register);
            return result;
        }
        Json values = Json::object();
        for (const wchar_t *name : {L"FriendlyName", L"Description"}) {
            bool found = false;
            std::wstring v = regString(root, kAddInsKey, name, &found);
            values[utf8(name)] = found ? Json(utf8(v)) : Json(nullptr);
        }
        for (const wchar_t *name : {L"LoadBehavior", L"CommandLineSafe"}) {
            DWORD v = 0;
            values[utf8(name)] = regDword(root, kAddInsKey, name, v) ? Json(v) : Json(nullptr);
        }
        result["values"] = values;
        // Only a missing FriendlyName is a problem; the other values are reported as read.
        if (values["FriendlyName"].is_null())
            problem("the add-in list entry has no FriendlyName (the Add-In Manager shows no name)",
                    m_register);
        return result;
    }

    Json vbaddinIni()
    {
        std::wstring folder =
            m_places.windowsFolder.empty() ? windowsFolder() : m_places.windowsFolder;
        Json result;
        const std::wstring file = folder + L"\\vbaddin.ini";
        bool listed = false;
        std::wstring value = iniEntry(file, listed);
        result["file"] = utf8(file);
        result["entry"] = listed ? Json(utf8(value)) : Json(nullptr);
        // An unmanifested 32-bit IDE reading the Windows folder is given this user's
        // virtualised copy instead, when there is one.
        std::wstring local = m_places.localAppData.empty() ? localAppData() : m_places.localAppData;
        // A drive-letter folder loses its "X:\" prefix, so "C:\Windows" becomes "Windows". A
        // folder without ':' in its second character is used whole.
        std::wstring relative = folder.size() > 2 && folder[1] == L':' ? folder.substr(3) : folder;
        // For example, local app data "D:\Local" and folder "C:\Windows" give
        // "D:\Local\VirtualStore\Windows\vbaddin.ini".
        const std::wstring virtualFile = local + L"\\VirtualStore\\" + relative + L"\\vbaddin.ini";
        Json store;
        store["file"] = utf8(virtualFile);
        const bool exists = !local.empty() && fileExists(virtualFile);
        store["exists"] = exists;
        bool virtualListed = false;
        std::wstring virtualValue = exists ? iniEntry(virtualFile, virtualListed) : L"";
        store["entry"] = virtualListed ? Json(utf8(virtualValue)) : Json(nullptr);
        result["virtualStore"] = store;
        // A virtual copy lacking the entry is a VB6 problem, because the IDE reads that copy. With
        // no copy, a real file lacking the entry is only warned about when the registry list has
        // Tolvane.
        if (exists && !virtualListed)
            vb6Problem("the IDE reads " + utf8(virtualFile) + " instead of " + utf8(file) +
                           ", and it does not list Tolvane",
                       "add the line \"Tolvane.Connect=0\" under [Add-Ins32] in " +
                           utf8(virtualFile));
        else if (!exists && !listed && m_addInListed)
            warning(utf8(file) + " does not list Tolvane (the per-user add-in list does)",
                    "tolvane register, from a command prompt run as administrator");
        return result;
    }

    // --- the Office VBA editor ----------------------------------------------------------

    /// Office installed, and its bitness. Office records its folder under
    /// Software\Microsoft\Office\<version>\Common\InstallRoot (value Path) in the registry view
    /// of its own bitness (2010: 14.0, 2013: 15.0, 2016 and later: 16.0); a Click-to-Run install
    /// also records its platform ("x86" or "x64") under Office\ClickToRun\Configuration.
    Json office()
    {
        Json installs = Json::array();
        // Each version is looked up in the 64-bit view and then the 32-bit one; each install found
        // adds one entry.
        for (const wchar_t *version : {L"16.0", L"15.0", L"14.0"}) {
            const std::wstring key =
                std::wstring(L"Software\\Microsoft\\Office\\") + version + L"\\Common\\InstallRoot";
            for (Bitness bits : {Bitness::Bits64, Bitness::Bits32}) {
                // 32-bit Windows has a single view, so only the 32-bit pass runs, with no view
                // flag.
                if (bits == Bitness::Bits64 && !windowsIs64Bit())
                    continue;
                const DWORD view = !windowsIs64Bit()         ? 0
                                   : bits == Bitness::Bits64 ? RRF_SUBKEY_WOW6464KEY
                                                             : RRF_SUBKEY_WOW6432KEY;
                DWORD size = 0;
                if (RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), L"Path", RRF_RT_REG_SZ | view,
                                 nullptr, nullptr, &size) != ERROR_SUCCESS)
                    continue;
                std::wstring path(size / sizeof(wchar_t) + 1, L'\0');
                size = static_cast<DWORD>(path.size() * sizeof(wchar_t));
                RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), L"Path", RRF_RT_REG_SZ | view,
                             nullptr, path.data(), &size);
                // The size includes the terminating NUL, so the text is cut at the first NUL.
                path.resize(wcsnlen(path.c_str(), path.size()));
                installs.push_back({{"version", utf8(version)},
                                    {"bits", bits == Bitness::Bits64 ? 64 : 32},
                                    {"key", "HKLM\\" + utf8(key)},
                                    {"folder", utf8(path)}});
                // Index 0 is 32-bit Office and index 1 is 64-bit, matching m_officeBits below.
                m_officeBits[bits == Bitness::Bits64 ? 1 : 0] = true;
            }
        }
        bool found = false;
        std::wstring platform =
            regString(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Office\\ClickToRun\\Configuration",
                      L"Platform", &found);
        // A Click-to-Run platform marks that bitness even without an InstallRoot key; values other
        // than x86 and x64 are ignored.
        if (found && (platform == L"x64" || platform == L"x86"))
            m_officeBits[platform == L"x64" ? 1 : 0] = true;
        m_officeFound = m_officeBits[0] || m_officeBits[1];
        Json result;
        result["found"] = m_officeFound;
        result["installs"] = installs;
        result["clickToRunPlatform"] = found ? Json(utf8(platform)) : Json(nullptr);
        Json bits = Json::array();
        if (m_officeBits[0])
            bits.push_back(32);
        if (m_officeBits[1])
            bits.push_back(64);
        result["bits"] = bits;
        return result;
    }

    /// One of the editor's lists (Addins: 32-bit Office, Addins64: 64-bit Office), and the class
    /// of that bitness it makes the editor load.
    Json vbaList(Bitness bits)
    {
        const bool is64 = bits == Bitness::Bits64;
        const wchar_t *listKey = is64 ? kVbaAddIns64Key : kVbaAddInsKey;
        const std::string office = is64 ? "64-bit Office" : "32-bit Office";
        // Whether Office of this bitness was found; it decides whether finding reports a problem
        // or only a warning.
        const bool needed = m_officeBits[is64 ? 1 : 0];
        const std::string mend = is64 ? "install the 64-bit add-in (x64\\Tolvane.dll beside "
                                        "tolvane.exe), then tolvane register --vba"
                                      : "tolvane register --vba";
        auto finding = [&](const std::string &what, const std::string &how) {
            if (needed)
                problem(what, how);
            else
                warning(what, how);
        };
        Json result;
        result["key"] = "HKCU\\" + utf8(listKey);
        const bool present = keyExists(HKEY_CURRENT_USER, listKey);
        result["present"] = present;
        if (present) {
            Json values = Json::object();
            for (const wchar_t *name : {L"FriendlyName", L"Description"}) {
                bool found = false;
                std::wstring v = regString(HKEY_CURRENT_USER, listKey, name, &found);
                values[utf8(name)] = found ? Json(utf8(v)) : Json(nullptr);
            }
            for (const wchar_t *name : {L"LoadBehavior", L"CommandLineSafe"}) {
                DWORD v = 0;
                values[utf8(name)] =
                    regDword(HKEY_CURRENT_USER, listKey, name, v) ? Json(v) : Json(nullptr);
            }
            result["values"] = values;
            // Compared with kVbaLoadAtStartup; a missing LoadBehavior is null and therefore also
            // warns.
            if (values["LoadBehavior"] != Json(kVbaLoadAtStartup))
                warning(
                    "the VBA editor's list (" + office +
                        ") does not load Tolvane at start-up "
                        "(LoadBehavior is not 3: unloaded in the Add-In Manager, or disabled by "
                        "the editor after a failed connection)",
                    "tick \"Loaded/Unloaded\" and \"Load on Startup\" in the editor's Add-In "
                    "Manager, or tolvane register --vba");
        } else if (needed) {
            problem("Tolvane is not in the VBA editor's add-in list for " + office + " (HKCU\\" +
                        utf8(listKey) + ")",
                    mend);
        }
        // The class this Office loads: per user first, else the machine's, in its own view.
        Json cls;
        std::wstring dll = serverPathRegistered(HKEY_CURRENT_USER, bits);
        std::string where = "HKCU";
        // HKLM is consulted only when HKCU names no server path for this view.
        if (dll.empty()) {
            dll = serverPathRegistered(HKEY_LOCAL_MACHINE, bits);
            where = "HKLM";
        }
        cls["view"] = is64 ? "64-bit" : "32-bit";
        cls["inprocServer32"] = dll.empty() ? Json(nullptr) : Json(utf8(dll));
        if (dll.empty()) {
            // A missing class matters only when the list exists or this Office needs it; otherwise
            // the report just shows null.
            if (present || needed)
                finding(std::string("Tolvane.Connect's class is not registered in the ") +
                            (is64 ? "64" : "32") + "-bit view of the registry (" + office +
                            " cannot create it)",
                        mend);
            result["class"] = cls;
            return result;
        }
        cls["registeredIn"] = where;
        const bool exists = fileExists(dll);
        cls["present"] = exists;
        // machine is 0 when the file is missing, so bits is null and no bitness finding is added.
        const WORD machine = exists ? peMachine(dll) : 0;
        const WORD wanted = is64 ? IMAGE_FILE_MACHINE_AMD64 : IMAGE_FILE_MACHINE_I386;
        cls["bits"] = machine == IMAGE_FILE_MACHINE_I386    ? Json(32)
                      : machine == IMAGE_FILE_MACHINE_AMD64 ? Json(64)
                                                            : Json(nullptr);
        if (!exists)
            finding("the " + std::string(is64 ? "64" : "32") + "-bit class points at " + utf8(dll) +
                        ", which does not exist",
                    mend);
        else if (machine != wanted)
            finding(utf8(dll) + " is not a " + (is64 ? "64" : "32") + "-bit DLL (" + office +
                        " loads only " + (is64 ? "64" : "32") + "-bit add-ins)",
                    mend);
        result["class"] = cls;
        return result;
    }

    Json vbaEditor()
    {
        Json result;
        result["office"] = office();
        result["addIns"] = vbaList(Bitness::Bits32);
        // The 64-bit list is examined only on 64-bit Windows; elsewhere the report holds null.
        if (windowsIs64Bit())
            result["addIns64"] = vbaList(Bitness::Bits64);
        else
            result["addIns64"] = nullptr;
        return result;
    }

    Json log()
    {
        Json result;
        wchar_t env[MAX_PATH * 2];
        DWORD n = GetEnvironmentVariableW(L"TOLVANE_LOG", env, MAX_PATH * 2);
        result["environment"] =
            n > 0 && n < MAX_PATH * 2 ? Json(utf8(std::wstring(env, n))) : Json(nullptr);
        bool found = false;
        std::wstring file = regString(HKEY_CURRENT_USER, kAddInSettingsKey, kLogFileValue, &found);
        // An empty setting is reported as null, like a missing one.
        result["setting"] = found && !file.empty() ? Json(utf8(file)) : Json(nullptr);
        return result;
    }

    // A reference; diagnose keeps the places alive for the whole run.
    const DoctorPlaces &m_places;
    Json m_problems = Json::array();
    Json m_warnings = Json::array();
    // Empty until library finds IDTExtensibility, and then its IID text.
    std::string m_olderIid;
    bool m_addInListed = false;
    bool m_vb6Found = false;
    bool m_officeFound = false;
    bool m_officeBits[2] = {false, false}; // 32-bit, 64-bit Office

    /// The command that mends the registration in effect.
    std::string m_register = "tolvane register";
};

} // namespace

Json diagnose(const DoctorPlaces &places)
{
    // A new Diagnosis per call, so findings never carry over between runs.
    return Diagnosis(places).run();
}

LONG setLogSetting(const std::wstring &file)
{
    if (file.empty()) {
        LONG r = RegDeleteKeyValueW(HKEY_CURRENT_USER, kAddInSettingsKey, kLogFileValue);
        // Removing a value or key that is already gone counts as success, so clearing twice is
        // harmless.
        return r == ERROR_FILE_NOT_FOUND || r == ERROR_PATH_NOT_FOUND ? ERROR_SUCCESS : r;
    }
    // The path is stored in full form so the setting does not depend on the working directory.
    const std::wstring path = fullPath(file);
    // The size passed is in bytes and includes the terminating NUL.
    return RegSetKeyValueW(HKEY_CURRENT_USER, kAddInSettingsKey, kLogFileValue, REG_SZ,
                           path.c_str(), static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t)));
}

} // namespace tolvane::addin
