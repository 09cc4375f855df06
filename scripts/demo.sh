#!/usr/bin/env bash
# Installs what the command line needs, builds the command line alone (no tests, no desktop
# window, no Windows toolchain), and runs the main job on the bundled sample project: the line
# count, then a preview (diff, nothing written) of each tool that edits code.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --cli
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVANE_BUILD_TESTS=OFF \
      -DTOLVANE_BUILD_GUI=OFF >/dev/null
ninja -C build tolvane
project="${1:-examples/Vendas}"
tolvane=build/tolvane
echo "== tolvane count $project"
$tolvane count --quiet "$project"
for cmd in number stack; do
    if $tolvane "$cmd" --help >/dev/null 2>&1; then
        echo "== tolvane $cmd --diff $project"
        $tolvane "$cmd" --diff --quiet "$project" || true
    fi
done
if $tolvane unused --help >/dev/null 2>&1; then
    echo "== tolvane unused $project"
    $tolvane unused --quiet "$project" || true
fi
