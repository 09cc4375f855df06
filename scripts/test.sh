#!/usr/bin/env bash
# Installs the dependencies, builds everything and runs all tests; cross-builds the Windows
# command line, the add-in and the core's tests, 32-bit and 64-bit, and runs them under Wine,
# comparing tolvane.exe with the Linux tolvane command by command and trying its saves while
# another program holds the files;
# then builds and runs the whole suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer (the command line that the CLI tests start included), and runs each
# fuzz target for a short, bounded time.
# FUZZ_SECONDS (default 30) sets the time of each fuzz target; 0 skips the fuzzing.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --all
bash scripts/build.sh
QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure -j2

echo "== Debian package: built, unpacked into a throwaway root and checked"
deb=$(bash scripts/package-deb.sh)
bash tests/packaging/deb_test.sh "$deb"

echo "== Windows: tolvane.exe, the core's tests and the add-in in its test host, cross-built with MinGW-w64 in both bitnesses, run under Wine"
bash scripts/build-windows.sh
(
    . scripts/wine-env.sh
    tolvane_wine_prefix
    # One warm Wine server for all the runs (it leaves by itself); one already running serves too.
    wineserver -p 60 || true
    # Wine's services start with the first program in the prefix and keep its output open as
    # long as the server runs: started here, they hold no test's output (ctest waits for it).
    wine cmd /c exit </dev/null >/dev/null 2>&1 || true
    ctest --test-dir build-win32 --output-on-failure -j2
)
echo "== Windows, 64-bit: the same tests from build-win64 under 64-bit Wine (the 64-bit add-in as 64-bit Office loads it)"
(
    . scripts/wine-env.sh
    tolvane_wine_prefix64
    wineserver -p 60 || true
    wine cmd /c exit </dev/null >/dev/null 2>&1 || true
    ctest --test-dir build-win64 --output-on-failure -j2
)
bash tests/win32/compare.sh
# The 64-bit tolvane.exe against the Linux one the same way, in the 64-bit prefix (about 30 s).
TOLVANE_WINE_BITS=64 TOLVANE_EXE="$PWD/build-win64/tolvane.exe" TOLVANE_HOLDFILE="$PWD/build-win64/holdfile.exe" \
    bash tests/win32/compare.sh
bash tests/win32/interference.sh
bash tests/packaging/zip_test.sh "$(bash scripts/package-windows.sh)"

echo "== AddressSanitizer and UndefinedBehaviorSanitizer: the whole suite"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTOLVANE_ASAN=ON -DTOLVANE_BUILD_GUI=ON >/dev/null
ninja -C build-asan
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 QT_QPA_PLATFORM=offscreen
# Leaks are checked everywhere but in the windows' tests, where the Qt platform plugins keep
# caches for the life of the process.
ASAN_OPTIONS=detect_leaks=1 ctest --test-dir build-asan --output-on-failure -j2 -E '^test_gui$'
ASAN_OPTIONS=detect_leaks=0 ctest --test-dir build-asan --output-on-failure -R '^test_gui$'

seconds=${FUZZ_SECONDS:-30}
if ((seconds > 0)); then
    echo "== Fuzzing: ${seconds} s per target"
    bash scripts/fuzz.sh "$seconds"
fi
