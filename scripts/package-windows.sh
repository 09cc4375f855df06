#!/usr/bin/env bash
# Builds the Windows command line (scripts/build-windows.sh) and writes the release zip
# dist/tolvane-VERSION-win32.zip: tolvane.exe, the README, the licence (LICENSE.txt, Windows line
# ends) and the notices of the libraries built into the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build-windows.sh --32 >/dev/null
version=$(sed -nE 's/^project\(tolvane VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)
name="tolvane-${version}-win32"
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage/$name" dist
cp build-win32/tolvane.exe "$stage/$name/"
i686-w64-mingw32-strip "$stage/$name/tolvane.exe"
cp README.md "$stage/$name/"
sed 's/$/\r/' LICENSE >"$stage/$name/LICENSE.txt"
bash scripts/third-party-notices.sh >"$stage/$name/THIRD-PARTY-NOTICES.txt"
rm -f "dist/$name.zip"
(cd "$stage" && zip -q -r -X "$OLDPWD/dist/$name.zip" "$name")
echo "dist/$name.zip"
