#!/usr/bin/env bash
# The version resources of tolvane.exe and Tolvane.dll read back through Windows' own API (as
# Explorer's Details tab, installers and inventories read them), and tolvane.exe --version:
#   version_test.sh BUILD-WIN32-DIR
# Both carry the project's one version (CMakeLists.txt) as file and product version, a
# description and the licence; --version prints the version and the source revision.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "$1" && pwd)"
. "$root/scripts/wine-env.sh"
tolvane_wine_prefix >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }
version=$(sed -nE 's/^project\(tolvane VERSION ([0-9.]+).*/\1/p' "$root/CMakeLists.txt")

# versioninfo.exe prints name=value lines of each file's resource.
check_resource() { # file, description
    local out=$work/info.txt status=0
    wine "$build/versioninfo.exe" "$1" >"$out" 2>&1 || status=$?
    tr -d '\r' <"$out" >"$out.txt"
    ((status == 0)) || { fail "$(basename "$1"): $(cat "$out.txt")"; return; }
    local expected
    for expected in "fixed.FileVersion=$version.0" "fixed.ProductVersion=$version.0" \
                    "ProductName=Tolvane" "ProductVersion=$version" "FileVersion=$version" \
                    "FileDescription=$2" \
                    "LegalCopyright=Copyright (c) 2026 the Tolvane developers. MIT License." \
                    "OriginalFilename=$(basename "$1")"; do
        grep -qxF -- "$expected" "$out.txt" || fail "$(basename "$1"): no '$expected' in: $(tr '\n' '|' <"$out.txt")"
    done
}
check_resource "$build/tolvane.exe" "Tolvane command line for VB6 projects"
check_resource "$build/Tolvane.dll" "Tolvane add-in for the VB6 IDE"
# A program without one is told apart (the check can fail).
if wine "$build/versioninfo.exe" "$build/holdfile.exe" >"$work/none.txt" 2>&1; then
    fail "versioninfo found a version resource in holdfile.exe, which has none"
fi

# --version: the version, then the revision the build was made from (git describe, as
# cmake/revision.cmake asks it; "-dirty" may differ from now, the commit may not).
wine "$build/tolvane.exe" --version >"$work/version.txt" 2>&1 || fail "tolvane.exe --version failed"
mapfile -t lines < <(tr -d '\r' <"$work/version.txt")
[[ ${lines[0]:-} == "tolvane $version" ]] || fail "--version first line: '${lines[0]:-}'"
revision=${lines[1]#source revision: }
[[ ${lines[1]:-} == "source revision: "* && -n $revision && $revision != unknown ]] ||
    fail "--version second line: '${lines[1]:-}'"
if git -C "$root" rev-parse --git-dir >/dev/null 2>&1; then
    now=$(git -C "$root" describe --always --abbrev=12)
    [[ ${revision%-dirty} == "$now" ]] || fail "--version names revision $revision, the tree is at $now"
fi
((failed == 0)) && echo "ok: version $version in tolvane.exe and Tolvane.dll; tolvane.exe --version: ${lines[*]}"
exit $failed
