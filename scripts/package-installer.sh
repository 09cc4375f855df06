#!/usr/bin/env bash
# Builds the Windows programs (scripts/build-windows.sh) and the installer (per user, or for all
# users with /ALLUSERS) dist/tolvane-VERSION-setup.exe from packaging/windows/tolvane.nsi with
# NSIS's makensis: tolvane.exe and Tolvane.dll (stripped), the README, the licence (shown on a
# licence page), and the notices of the libraries built into the programs. Prints the
# installer's path.
#   --from DIR   take the programs from DIR as they are, without building (default: build, then
#                take them from build-win32)
#   --out DIR    write the installer into DIR (default dist)
set -euo pipefail
from="" out=""
while (($#)); do
    case $1 in
    --from) from=$(realpath "$2"); shift 2 ;;
    --out) out=$(realpath -m "$2"); shift 2 ;;
    *) echo "usage: $0 [--from BUILD-DIR] [--out DIR]" >&2; exit 2 ;;
    esac
done
cd "$(dirname "$0")/.."
out=${out:-dist}
if [[ -z $from ]]; then
    bash scripts/build-windows.sh >/dev/null
    from=build-win32
fi
version=$(sed -nE 's/^project\(tolvane VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
for f in tolvane.exe Tolvane.dll; do
    i686-w64-mingw32-strip -o "$stage/$f" "$from/$f"
done
cp README.md "$stage/"
# The licence, with Windows line ends: the installer's licence page shows it and installs it.
sed 's/$/\r/' LICENSE >"$stage/LICENSE.txt"
bash scripts/third-party-notices.sh >"$stage/THIRD-PARTY-NOTICES.txt"
mkdir -p "$out"
setup="$(cd "$out" && pwd)/tolvane-${version}-setup.exe"
# -WX: a warning (a missing file, a string without its translation) stops the build.
makensis -V2 -WX -INPUTCHARSET UTF8 -DVERSION="$version" -DSTAGE="$stage" -DOUTFILE="$setup" \
    packaging/windows/tolvane.nsi >"$stage/makensis.log" 2>&1 || { cat "$stage/makensis.log" >&2; exit 1; }
echo "$setup"
