#include "addin/forms/formwindows.h"

#include "comhost/comhost.h"
#include "vbide/vberror.h"

namespace tolvane::addin::forms {

void openCodeLine(IDispatch *vbe, std::string_view projectKey, const DeclEntry &entry)
{
    showCodeLine(vbe, projectKey, entry.ModuleName, entry.LineIndex);
}

} // namespace tolvane::addin::forms
