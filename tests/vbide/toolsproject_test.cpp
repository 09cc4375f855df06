// Which project the tools run on: VB6's first project, the VBA editor's active one, and never a
// locked one.
#include "vbide/toolsproject.h"
#include "vbide/vberror.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tolvane;

namespace {

class NoComponents : public VBComponents {
public:
    long Count() const override { return 0; }
    VBComponent &Item(long) override { throw VBError(vbErrSubscript); }
    VBComponent &Item(std::string_view) override { throw VBError(vbErrSubscript); }
};

class Project : public VBProject {
public:
    Project(std::string name, int protection) : m_name(std::move(name)), m_protection(protection) {}
    std::string Name() const override { return m_name; }
    std::string KeyText() const override { return m_name; }
    int Protection() const override { return m_protection; }
    class VBComponents &VBComponents() override
    {
        // A locked project's components cannot be reached.
        if (m_protection)
            throw VBError(vbErrProjectProtected);
        return m_components;
    }

private:
    std::string m_name;
    int m_protection;
    NoComponents m_components;
};

class Projects : public VBProjects {
public:
    std::vector<Project *> items;
    long Count() const override { return static_cast<long>(items.size()); }
    VBProject &Item(long i) override { return *items.at(static_cast<std::size_t>(i - 1)); }
    VBProject &Item(std::string_view) override { throw VBError(vbErrSubscript); }
};

class Editor : public VBE {
public:
    HostIde ide = HostIde::VB6;
    Project *active = nullptr;
    Projects projects;
    class VBProjects &VBProjects() override { return projects; }
    HostIde Ide() override { return ide; }
    VBProject *ActiveVBProject() override { return active; }
};

} // namespace

// Faults caught: the VBA editor's tools run on VBProjects(1) (Word's Normal, an add-in, another
// workbook); VB6 switched to the active project; a locked project's code touched.
TEST(ToolsProject, Vb6FirstProjectVbaEditorActiveProjectLockedOneRefused)
{
    Project normal("Normal", 0), book("VBAProject", 0), locked("Bloqueado", 1);
    Editor ide;
    ide.projects.items = {&normal, &book, &locked};
    ide.active = &book;
    EXPECT_EQ(&ToolsProject(ide), &normal); // VB6
    ide.ide = HostIde::VbaEditor;
    EXPECT_EQ(&ToolsProject(ide), &book);
    ide.active = &locked;
    try {
        ToolsProject(ide);
        FAIL() << "a locked project was handed to the tools";
    } catch (const VBError &error) {
        EXPECT_EQ(error.number(), vbErrProjectProtected);
        EXPECT_NE(error.description().find("Bloqueado está protegido"), std::string::npos);
    }
    ide.active = nullptr;
    EXPECT_THROW(ToolsProject(ide), VBError);
}
