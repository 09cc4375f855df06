/// \file Which project the tools run on, as each IDE has it.
#pragma once

#include "vbide/vbide.h"

namespace tolvane {

/// The project the tools run on: in VB6 the first open project (VBProjects.Item(1)); in the
/// VBA editor VBE.ActiveVBProject, the one in front of the user (there VBProjects(1) may be
/// another workbook, an add-in or Word's Normal template). A VBA project locked with a password
/// (Protection 1) cannot be read: VBError vbErrProjectProtected with a text that says so, before
/// anything of it is touched.
VBProject &ToolsProject(VBE &vbe);

} // namespace tolvane
