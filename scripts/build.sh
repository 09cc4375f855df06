#!/usr/bin/env bash
# Configures and builds Tolvane into build/ (Release with debug info, Ninja): the programs and
# the tests. Options given are passed to CMake after the defaults (scripts/demo.sh configures
# the same folder for the command line alone: the defaults put the rest back).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVANE_BUILD_TESTS=ON \
      -DTOLVANE_BUILD_GUI=ON "$@" >/dev/null
ninja -C build
