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

std::string ComVBComponent::Name() const
{
    return wideToCp1252(m_late.text(m_component.get(), "VBComponent", L"Name"));
}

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
    if (VBComponent *seen = name.empty() ? nullptr : seenThisRun(0, name))
        return *seen;
    return remember(0, name,
                    m_items.get(componentByName(m_late, m_components.get(), name), m_late));
}

ComVBProject::ComVBProject(ComPtr<IDispatch> project, Late &late)
    : m_project(std::move(project)), m_late(late)
{}

std::string ComVBProject::Name() const
{
    return wideToCp1252(m_late.text(m_project.get(), "VBProject", L"Name"));
}

VBComponents &ComVBProject::VBComponents()
{
    if (!m_components)
        m_components = std::make_unique<ComVBComponents>(
            m_late.object(m_project.get(), "VBProject", L"VBComponents"), m_late);
    return *m_components;
}

ComVBProjects::ComVBProjects(ComPtr<IDispatch> projects, Late &late)
    : m_projects(std::move(projects)), m_late(late)
{}

long ComVBProjects::Count() const
{
    return m_late.number(m_projects.get(), "VBProjects", L"Count");
}

VBProject &ComVBProjects::Item(long index)
{
    return m_items.get(m_late.object(m_projects.get(), "VBProjects", L"Item", {vLong(index)}),
                       m_late);
}

VBProject &ComVBProjects::Item(std::string_view key)
{
    return m_items.get(projectByName(m_late, m_projects.get(), key), m_late);
}

namespace {

/// The member of one of the IDE's collections (VBProjects, VBComponents) whose Name is `name`
/// in any letter case, found by walking Item(1..Count); null when none is.
ComPtr<IDispatch> walkForName(Late &late, IDispatch *collection, const char *collectionType,
                              const char *memberType, std::string_view name)
{
    const long n = late.number(collection, collectionType, L"Count");
    for (long i = 1; i <= n; ++i) {
        ComPtr<IDispatch> member = late.object(collection, collectionType, L"Item", {vLong(i)});
        if (equalsNoCase1252(wideToCp1252(late.text(member.get(), memberType, L"Name")), name))
            return member;
    }
    return {};
}

} // namespace

ComPtr<IDispatch> projectByName(Late &late, IDispatch *projects, std::string_view name)
{
    if (ComPtr<IDispatch> project = walkForName(late, projects, "VBProjects", "VBProject", name))
        return project;
    throw VBError(vbErrSubscript);
}

ComPtr<IDispatch> componentByName(Late &late, IDispatch *components, std::string_view name)
{
    Bstr b(cp1252ToWide(name));
    try {
        return late.object(components, "VBComponents", L"Item", {vBstr(b.get())});
    } catch (const VBError &byName) {
        if (ComPtr<IDispatch> component =
                walkForName(late, components, "VBComponents", "VBComponent", name))
            return component;
        throw;
    }
}

ComVBE::ComVBE(ComPtr<IDispatch> vbe) : m_vbe(std::move(vbe))
{}

ComVBE::~ComVBE() = default;

std::intptr_t ComVBE::MainWindowHandle()
{
    try {
        ComPtr<IDispatch> window = m_late.object(m_vbe.get(), "VBE", L"MainWindow");
        Variant handle;
        m_late.call(window.get(), "Window", L"hWnd", {}, &handle.v);
        if (FAILED(VariantChangeType(&handle.v, &handle.v, 0, VT_I4)))
            return 0;
        HWND hwnd = reinterpret_cast<HWND>(static_cast<LONG_PTR>(handle.v.lVal));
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
            m_late.object(m_vbe.get(), "VBE", L"VBProjects"), m_late);
    return *m_projects;
}

} // namespace tolvane::addin
