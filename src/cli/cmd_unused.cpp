// The "unused" command(s); not built yet.
#include "cli/cli.h"

namespace tolvane::cli {

void registerUnused(CLI::App &, int &) {}

} // namespace tolvane::cli
