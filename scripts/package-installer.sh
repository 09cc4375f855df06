#!/usr/bin/env bash
# Builds the Windows programs (scripts/build-windows.sh, both bitnesses) and the installer (per
# user, or for all users with /ALLUSERS) dist/tolvane-VERSION-setup.exe from
# packaging/windows/tolvane.nsi with NSIS's makensis: the 32-bit tolvane.exe and Tolvane.dll (VB6
# and 32-bit Office), the 64-bit add-in as x64\Tolvane.dll (64-bit Office; installed on 64-bit
# Windows only), all stripped, the README, the licence (shown on a licence page), and the notices
# of the libraries built into the programs. Prints the installer's path.
#   --from DIR     take the 32-bit programs from DIR as they are, without building (default:
#                  build, then take them from build-win32)
#   --from64 DIR   take the 64-bit add-in from DIR (default: build-win64 beside DIR; with
#                  neither option, built)
#   --out DIR      write the installer into DIR (default dist)
set -euo pipefail
from="" from64="" out=""
while (($#)); do
    case $1 in
    --from) from=$(realpath "$2"); shift 2 ;;
    --from64) from64=$(realpath "$2"); shift 2 ;;
    --out) out=$(realpath -m "$2"); shift 2 ;;
    *) echo "usage: $0 [--from BUILD-WIN32-DIR] [--from64 BUILD-WIN64-DIR] [--out DIR]" >&2; exit 2 ;;
    esac
done
cd "$(dirname "$0")/.."
out=${out:-dist}
if [[ -z $from ]]; then
    bash scripts/build-windows.sh >/dev/null
    from=build-win32
    from64=${from64:-build-win64}
fi
from64=${from64:-$(dirname "$from")/build-win64}
[[ -f $from64/Tolvane.dll ]] || { echo "no 64-bit Tolvane.dll in $from64 (bash scripts/build-windows.sh --64)" >&2; exit 1; }
version=$(sed -nE 's/^project\(tolvane VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
for f in tolvane.exe Tolvane.dll; do
    i686-w64-mingw32-strip -o "$stage/$f" "$from/$f"
done
mkdir "$stage/x64"
x86_64-w64-mingw32-strip -o "$stage/x64/Tolvane.dll" "$from64/Tolvane.dll"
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
