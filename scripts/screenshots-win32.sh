#!/usr/bin/env bash
# Regenerates docs/screenshots/win32-*.png, the add-in's Win32 windows as the test host shows
# them under Xvfb and Wine (not run in CI). Needs the Windows build: bash scripts/build-windows.sh
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-win32
for f in vbhost.exe Tolvane.dll tolvane.exe; do
    [[ -f $build/$f ]] || { echo "missing $build/$f: run bash scripts/build-windows.sh first" >&2; exit 1; }
done
shots="$(mktemp -d)"
trap 'rm -rf "$shots"' EXIT
bash tests/vbhost/run.sh windows "$build/vbhost.exe" "$build/Tolvane.dll" "$build/tolvane.exe" examples/Vendas "$shots" \
    >"$shots/run.log" || { cat "$shots/run.log"; exit 1; }
for pair in frmAddIn:main-window frmLog:log-window frmResult:result-window; do
    python3 scripts/bmp2png.py "$shots/${pair%%:*}.bmp" "docs/screenshots/win32-${pair#*:}.png"
done
echo "written: docs/screenshots/win32-{main,log,result}-window.png"
