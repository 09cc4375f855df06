#!/usr/bin/env bash
# Runs a Windows program under Wine in the prefix of the bitness wine-env.sh chooses
# (TOLVANE_WINE_BITS): the emulator of the 64-bit build's tests, whose shell may have the
# 32-bit prefix set.
set -euo pipefail
. "$(dirname "$0")/wine-env.sh"
tolvane_wine_prefix >/dev/null
exec wine "$@"
