/*
 * Shows the code pane of a declaration's module with the caret at column 1 of its line, finding
 * the project by key and the component by name.
 */
#include "addin/forms/formwindows.h"

#include "vbide/vberror.h"
#include "vbide/vbide.h"

namespace tolvane::addin::forms {

void openCodeLine(VBE *vbe, std::string_view projectKey, const DeclEntry &entry)
{
    if (!vbe)
        throw VBError(91);
    CodePane &pane = vbe->VBProjects()
                         .Item(projectKey)
                         .VBComponents()
                         .Item(entry.ModuleName)
                         .CodeModule()
                         .CodePane();
    pane.Show();
    pane.SetSelection(entry.LineIndex, 1, entry.LineIndex, 1);
}

} // namespace tolvane::addin::forms
