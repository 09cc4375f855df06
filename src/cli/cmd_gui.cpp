// The "gui" command(s); not built yet.
#include "cli/cli.h"

namespace tolvane::cli {

void registerGui(CLI::App &, int &) {}

} // namespace tolvane::cli
