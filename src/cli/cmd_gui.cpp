// The "gui" command(s); not built yet.
#include "cli/cli.h"

namespace tolvane::cli {

void registerGui(CLI::App &, int &) {}

bool handleRegistrationArgument(int, char **, int &)
{
    return false;
}

} // namespace tolvane::cli
