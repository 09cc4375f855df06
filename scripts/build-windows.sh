#!/usr/bin/env bash
# Cross-builds the 32-bit Windows command line (tolvane.exe), the core and its tests into
# build-win32/ with MinGW-w64; the tests run under Wine (ctest --test-dir build-win32).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-win32 -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake "$@" >/dev/null
ninja -C build-win32 -j2
