#!/usr/bin/env bash
# Creates the 32-bit Wine prefix the Windows tests use, once per machine (see wine-env.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/wine-env.sh
tolvane_wine_prefix
echo "$WINEPREFIX"
