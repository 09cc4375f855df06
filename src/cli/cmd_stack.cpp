// The "stack" command(s); not built yet.
#include "cli/cli.h"

namespace tolvane::cli {

void registerStack(CLI::App &, int &) {}

} // namespace tolvane::cli
