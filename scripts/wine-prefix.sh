#!/usr/bin/env bash
# Creates the Wine prefix the Windows tests use, once per machine (see wine-env.sh): the 32-bit
# one, or with --64 the 64-bit one (build-win64's tests).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/wine-env.sh
[[ ${1:-} != --64 ]] || tolvane_wine_bits 64
tolvane_wine_prefix
echo "$WINEPREFIX"
