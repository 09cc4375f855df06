// The "number" command(s); not built yet.
#include "cli/cli.h"

namespace tolvane::cli {

void registerNumbering(CLI::App &, int &) {}

} // namespace tolvane::cli
