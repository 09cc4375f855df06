#!/usr/bin/env bash
# Installs the dependencies, builds everything and runs all tests; then runs the object-model
# and window tests again under AddressSanitizer (a tool started or a window closed while a run
# yields must never touch a freed object).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure -j2

echo "== AddressSanitizer: object model and windows"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTOLVANE_ASAN=ON >/dev/null
ninja -C build-asan test_host test_gui
export ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen
./build-asan/test_host --gtest_brief=1
./build-asan/test_gui
