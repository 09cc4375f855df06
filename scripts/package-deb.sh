#!/usr/bin/env bash
# Builds the Debian package of Tolvane into dist/: tolvane and tolvane-gui, their man pages
# (made from --help), bash completion and the desktop entry. Builds first (scripts/build.sh).
# Prints the package's path.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh >&2
mkdir -p dist
cpack --config build/CPackConfig.cmake -G DEB -B dist >&2
rm -rf dist/_CPack_Packages
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' build/CPackConfig.cmake)
arch=$(dpkg --print-architecture)
deb=dist/tolvane_${version}_${arch}.deb
test -f "$deb"
echo "$deb"
