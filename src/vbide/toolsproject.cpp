/*
 * Picks the project the tools run on. In the VBA editor, a missing or locked active project is
 * refused before any of it is read.
 */
#include "vbide/toolsproject.h"

#include "text/codepage.h"
#include "vbide/vberror.h"

namespace tolvane {

VBProject &ToolsProject(VBE &vbe)
{
    if (vbe.Ide() != HostIde::VbaEditor)
        return vbe.VBProjects().Item(1);
    VBProject *active = vbe.ActiveVBProject();
    if (!active)
        throw VBError(vbErrInvalidCall, "Nenhum projeto aberto no editor do VBA.");
    // Any nonzero Protection counts as locked. The name is converted from Windows-1252 because the
    // message is UTF-8.
    if (active->Protection() != 0)
        throw VBError(vbErrProjectProtected,
                      "O projeto " + cp1252ToUtf8(active->Name()) +
                          " está protegido por senha: o Tolvane não pode ler o seu código. "
                          "Desbloqueie-o no editor do VBA e abra o Tolvane de novo.");
    return *active;
}

} // namespace tolvane
