#!/usr/bin/env bash
# Cross-builds the Windows command line (tolvane.exe), the add-in (Tolvane.dll), the core and
# their tests with MinGW-w64, in both bitnesses: 32-bit into build-win32/ (VB6 and 32-bit Office),
# 64-bit into build-win64/ (64-bit Office); the tests run under Wine (ctest --test-dir build-win32,
# build-win64).
#   build-windows.sh [--32 | --64] [cmake options...]   one bitness only, or both (the default)
set -euo pipefail
cd "$(dirname "$0")/.."
bits=(32 64)
case ${1:-} in
--32) bits=(32); shift ;;
--64) bits=(64); shift ;;
-h | --help) sed -n '2,6p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
esac
for b in "${bits[@]}"; do
    case $b in
    32) dir=build-win32 toolchain=cmake/mingw-i686.cmake ;;
    64) dir=build-win64 toolchain=cmake/mingw-x86_64.cmake ;;
    esac
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
          -DCMAKE_TOOLCHAIN_FILE="$toolchain" "$@" >/dev/null
    ninja -C "$dir" -j2
done
