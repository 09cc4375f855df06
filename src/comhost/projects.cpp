// The IDE's root object, its projects and their components.
#include "comhost/comhost.h"

#include "comhost/trace.h"
#include "text/codepage.h"
#include "vbide/vberror.h"

namespace tolvane::addin {

// --- components and projects --------------------------------------------------------------

ComVBComponent::ComVBComponent(ComPtr<IDispatch> component, Late &late)
    : m_component(std::move(component)), m_late(late)
{}

// Read late-bound through m_late and narrowed to code page 1252, the encoding the name comparisons
// below work in.
std::string ComVBComponent::Name() const
{
    return wideToCp1252(m_late.text(m_component.get(), "VBComponent", L"Name"));
}

// Created on first use and kept in m_module, so every later call returns the same object and a
// reference taken from it stays valid while this component lives.
CodeModule &ComVBComponent::CodeModule()
{
    if (!m_module)
        m_module = std::make_unique<ComCodeModule>(
            m_late.object(m_component.get(), "VBComponent", L"CodeModule"), m_late);
    return *m_module;
}

ComVBComponents::ComVBComponents(ComPtr<IDispatch> components, Late &late)
    : m_components(std::move(components)), m_late(late)
{}

long ComVBComponents::Count() const
{
    return m_late.number(m_components.get(), "VBComponents", L"Count");
}

// A cache that holds for one run of m_late. A run of 0 turns it off, and the first call in a new
// run clears both maps and misses, so no entry outlives its run. For example, when run 4 follows
// run 3, the first lookup empties the maps and the remember() that follows stores under run 4. A
// positive index is looked up by index, anything else by name.
VBComponent *ComVBComponents::seenThisRun(long index, std::string_view name)
{
    if (m_late.run() == 0)
        return nullptr;
    if (m_run != m_late.run()) {
        m_run = m_late.run();
        m_byIndex.clear();
        m_byName.clear();
        return nullptr;
    }
    if (index > 0) {
        auto it = m_byIndex.find(index);
        return it == m_byIndex.end() ? nullptr : it->second;
    }
    auto it = m_byName.find(name);
    return it == m_byName.end() ? nullptr : it->second;
}

// Stores only when caching is on and m_run already equals the current run, which seenThisRun has
// set by then. An index takes precedence over a name, and emplace keeps the first entry when the
// same name comes twice.
VBComponent &ComVBComponents::remember(long index, std::string_view name, VBComponent &component)
{
    if (m_late.run() != 0 && m_run == m_late.run() && (index > 0 || !name.empty())) {
        if (index > 0)
            m_byIndex[index] = &component;
        else
            m_byName.emplace(std::string(name), &component);
    }
    return component;
}

// An index of 0 or less bypasses the cache entirely and goes straight to the host's Item.
VBComponent &ComVBComponents::Item(long index)
{
    if (VBComponent *seen = index > 0 ? seenThisRun(index, {}) : nullptr)
        return *seen;
    return remember(
        index, {},
        m_items.get(m_late.object(m_components.get(), "VBComponents", L"Item", {vLong(index)}),
                    m_late));
}

VBComponent &ComVBComponents::Item(std::string_view name)
{
    // An empty name bypasses the cache. A miss resolves through componentByName, which tries the
    // host's lookup first and then a case-insensitive scan.
    if (VBComponent *seen = name.empty() ? nullptr : seenThisRun(0, name))
        return *seen;
    return remember(0, name,
                    m_items.get(componentByName(m_late, m_components.get(), name), m_late));
}

ComVBProject::ComVBProject(ComPtr<IDispatch> project, Late &late, long serial)
    : m_project(std::move(project)), m_late(late), m_serial(serial)
{}

// Tells apart projects that share a name. The bare name is returned when the serial is 0,
// otherwise the name, the mark and the serial; ComVBProjects::Item(string_view) parses this back.
std::string ComVBProject::KeyText() const
{
    if (m_serial == 0)
        return Name();
    return Name() + kProjectSerialMark + std::to_string(m_serial);
}

std::string ComVBProject::Name() const
{
    return wideToCp1252(m_late.text(m_project.get(), "VBProject", L"Name"));
}

int ComVBProject::Protection() const
{
    try {
        return static_cast<int>(m_late.number(m_project.get(), "VBProject", L"Protection"));
    } catch (const VBError &) {
        return 0; // VB6's projects have no Protection
    }
}

VBComponents &ComVBProject::VBComponents()
{
    if (!m_components)
        m_components = std::make_unique<ComVBComponents>(
            m_late.object(m_project.get(), "VBProject", L"VBComponents"), m_late);
    return *m_components;
}

ComVBProjects::ComVBProjects(ComPtr<IDispatch> projects, Late &late, ComVBE &vbe)
    : m_projects(std::move(projects)), m_late(late), m_vbe(vbe)
{}

long ComVBProjects::Count() const
{
    return m_late.number(m_projects.get(), "VBProjects", L"Count");
}

VBProject &ComVBProjects::Item(long index)
{
    return wrap(m_late.object(m_projects.get(), "VBProjects", L"Item", {vLong(index)}));
}

VBProject &ComVBProjects::Item(std::string_view key)
{
    // A key containing the mark is a KeyText key. The characters after the mark are read as
    // decimal digits ("12" gives 1*10+2 = 12), and the serial must be one that wrap() recorded,
    // else subscript out of range.
    if (const auto mark = key.find(kProjectSerialMark); mark != std::string_view::npos) {
        long serial = 0;
        for (char c : key.substr(mark + 1))
            serial = serial * 10 + (c - '0');
        auto it = m_bySerial.find(serial);
        if (it == m_bySerial.end())
            throw VBError(vbErrSubscript);
        return *it->second;
    }
    return wrap(projectByName(m_late, m_projects.get(), key));
}

VBProject &ComVBProjects::wrap(ComPtr<IDispatch> project)
{
    // A project seen for the first time gets the next serial (in the VBA editor only).
    const long next = m_vbe.Ide() == HostIde::VbaEditor ? m_lastSerial + 1 : 0;
    // Outside the VBA editor, next is 0 and no serial is handed out. The wrapper's serial equals
    // next only when this call supplied it, so only then does m_lastSerial advance and the serial
    // become reachable through Item(key).
    ComVBProject &wrapper = m_items.get(std::move(project), m_late, next);
    if (next != 0 && wrapper.serial() == next) {
        m_lastSerial = next;
        m_bySerial.emplace(next, &wrapper);
    }
    return wrapper;
}

// Scans Item(1) to Item(Count), one late-bound call each, comparing names case-insensitively in
// code page 1252. The first match wins; no match raises subscript out of range.
ComPtr<IDispatch> projectByName(Late &late, IDispatch *projects, std::string_view name)
{
    const long n = late.number(projects, "VBProjects", L"Count");
    for (long i = 1; i <= n; ++i) {
        ComPtr<IDispatch> project = late.object(projects, "VBProjects", L"Item", {vLong(i)});
        if (equalsNoCase1252(wideToCp1252(late.text(project.get(), "VBProject", L"Name")), name))
            return project;
    }
    throw VBError(vbErrSubscript);
}

// The host's own Item(name) is tried first. On a VBError, the same case-insensitive scan as
// projectByName runs, and if that also finds nothing, the host's original error is rethrown.
ComPtr<IDispatch> componentByName(Late &late, IDispatch *components, std::string_view name)
{
    Bstr b(cp1252ToWide(name));
    try {
        return late.object(components, "VBComponents", L"Item", {vBstr(b.get())});
    } catch (const VBError &byName) {
        const long n = late.number(components, "VBComponents", L"Count");
        for (long i = 1; i <= n; ++i) {
            ComPtr<IDispatch> component =
                late.object(components, "VBComponents", L"Item", {vLong(i)});
            if (equalsNoCase1252(wideToCp1252(late.text(component.get(), "VBComponent", L"Name")),
                                 name))
                return component;
        }
        throw;
    }
}

ComVBE::ComVBE(ComPtr<IDispatch> vbe) : m_vbe(std::move(vbe))
{}

ComVBE::~ComVBE() = default;

// Any failure yields 0: an exception along the way (which is traced), an hWnd that won't convert
// to a 64-bit integer, or a value that is not a live window.
std::intptr_t ComVBE::MainWindowHandle()
{
    try {
        ComPtr<IDispatch> window = m_late.object(m_vbe.get(), "VBE", L"MainWindow");
        Variant handle;
        m_late.call(window.get(), "Window", L"hWnd", {}, &handle.v);
        // A Long in VB6 and 32-bit Office, a LongPtr (VT_I8) in 64-bit Office.
        if (FAILED(VariantChangeType(&handle.v, &handle.v, 0, VT_I8)))
            return 0;
        HWND hwnd = reinterpret_cast<HWND>(static_cast<LONG_PTR>(handle.v.llVal));
        return IsWindow(hwnd) ? reinterpret_cast<std::intptr_t>(hwnd) : 0;
    } catch (...) {
        trace("VBE.MainWindow.hWnd not read");
        return 0;
    }
}

VBProjects &ComVBE::VBProjects()
{
    if (!m_projects)
        m_projects = std::make_unique<ComVBProjects>(
            m_late.object(m_vbe.get(), "VBE", L"VBProjects"), m_late, *this);
    return *m_projects;
}

// Worked out once and cached in m_ide, where a negative value means not yet known. The host counts
// as the VBA editor only when the type library holding the VBE's type information carries
// kLibidVBAIDE; any failed step leaves VB6. The result is also passed once to
// m_bars.setTemporaryControls.
HostIde ComVBE::Ide()
{
    if (m_ide < 0) {
        // The VBE's own type information names the library it belongs to.
        HostIde ide = HostIde::VB6;
        ComPtr<ITypeInfo> info;
        ComPtr<ITypeLib> lib;
        UINT index = 0;
        UINT count = 0;
        if (SUCCEEDED(m_vbe->GetTypeInfoCount(&count)) && count > 0 &&
            SUCCEEDED(m_vbe->GetTypeInfo(0, LOCALE_USER_DEFAULT, info.put())) && info &&
            SUCCEEDED(info->GetContainingTypeLib(lib.put(), &index)) && lib) {
            TLIBATTR *attr = nullptr;
            if (SUCCEEDED(lib->GetLibAttr(&attr)) && attr) {
                if (IsEqualGUID(attr->guid, kLibidVBAIDE))
                    ide = HostIde::VbaEditor;
                lib->ReleaseTLibAttr(attr);
            }
        }
        m_ide = static_cast<int>(ide);
        m_bars.setTemporaryControls(ide == HostIde::VbaEditor);
        trace(ide == HostIde::VbaEditor ? "host: the VBA editor" : "host: VB6");
    }
    return static_cast<HostIde>(m_ide);
}

// A result that is not a dispatch pointer, or is a null one, means there is no active project.
// VBProjects() is called only so that m_projects exists, so wrap gives this project the same
// serial bookkeeping as one reached through the collection.
VBProject *ComVBE::ActiveVBProject()
{
    Variant project;
    m_late.call(m_vbe.get(), "VBE", L"ActiveVBProject", {}, &project.v);
    if (project.v.vt != VT_DISPATCH || !project.v.pdispVal)
        return nullptr;
    static_cast<void>(VBProjects());
    return &m_projects->wrap(ComPtr<IDispatch>::share(project.v.pdispVal));
}

} // namespace tolvane::addin
