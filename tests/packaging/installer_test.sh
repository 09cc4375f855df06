#!/usr/bin/env bash
# The Windows installer under Wine, silent as a managed install runs it:
#   installer_test.sh BUILD-DIR OTHER-BUILD-DIR   (the 32-bit and 64-bit builds, in either order)
# The installer holds the 32-bit tolvane.exe and Tolvane.dll (vbhost.exe of the 32-bit build plays
# VB6) and, installed on 64-bit Windows only, x64\Tolvane.dll: under 64-bit Wine (the tests of
# build-win64, TOLVANE_WINE_BITS=64) BUILD-DIR is the 64-bit build.
# 1. With Tolvane.dll unloadable the registration fails: the installer exits 2 and leaves nothing.
# 2. A silent install puts the files in the user's program folder and the uninstall entry in
#    place, and the test host finds the add-in where the IDE looks and loads it.
#    A silent uninstall removes everything: the registry (HKCU, HKLM\Software) and the drive
#    are as they were before the install.
# 3. The same in a folder with spaces and accents chosen with /D=, updated in place by a second
#    install without /D=.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "$1" && pwd)"
# $build: the 32-bit programs; $build64: the 64-bit add-in (see above).
if [[ ${TOLVANE_WINE_BITS:-32} == 64 ]]; then
    build64=$build build="$(cd "$2" && pwd)"
else
    build64="$(cd "$2" && pwd)"
fi
. "$root/tests/packaging/installer_lib.sh"
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tolvane'
# The values of a key as the registry holds them (reg export is UTF-16; reg query would print
# them in the console's code page).
reg_dump() { # key
    if wine reg export "$1" "$(winpath "$work/key.reg")" /y >/dev/null 2>&1; then
        iconv -f UTF-16 -t UTF-8 "$work/key.reg" | tr -d '\r' >"$work/key.txt"
    else
        : >"$work/key.txt"
    fi
}
dumped_value() { # value name ("" for the default value): its text, or nothing
    local prefix='@="'
    [[ -z $1 ]] || prefix="\"$1\"=\""
    grep -F -m1 -- "$prefix" "$work/key.txt" | cut -c$((${#prefix} + 1))- | sed 's/"$//' | perl -pe 's/\\(.)/$1/g'
}

local_appdata=$(wine cmd /c echo %LOCALAPPDATA% 2>/dev/null | tr -d '\r')
installdir="$local_appdata\\Programs\\Tolvane"
unixdir=$(winepath -u "$installdir" 2>/dev/null)
# Windows has the user's program folder before anything is installed in it; a new Wine prefix
# has not.
mkdir -p "$(dirname "$unixdir")"
otherdir='C:\Ferramentas do Usuário\Tolvane Ção'
otherunix=$(winepath -u "$otherdir" 2>/dev/null)
snapshot before

# 1. The registration fails (Wine told not to load Tolvane.dll): exit 2, nothing left.
status=0
WINEDLLOVERRIDES="$WINEDLLOVERRIDES;tolvane=" run_wine "$work/failed.out" "$setup" /S || status=$?
((status == 2)) || fail "a failed registration: installer exit $status, expected 2"
snapshot failed
same_as_before failed "after the failed install"

expect() { # value name, expected text (in the key dumped last)
    local got
    got=$(dumped_value "$1")
    [[ $got == "$2" ]] || fail "${1:-(Default)} is '$got', expected '$2'"
}
version=$(sed -nE 's/^project\(tolvane VERSION ([0-9.]+).*/\1/p' "$root/CMakeLists.txt")
installed_in() { # Windows folder: the files, the uninstall entry and the class point there
    local dir=$1 f
    for f in tolvane.exe Tolvane.dll uninstall.exe README.md THIRD-PARTY-NOTICES.txt; do
        [[ -f $(winepath -u "$dir" 2>/dev/null)/$f ]] || fail "$f is not in $dir"
    done
    # 64-bit Office's add-in on 64-bit Windows only: a 64-bit DLL (machine AMD64 in its PE header).
    local x64
    x64="$(winepath -u "$dir" 2>/dev/null)/x64"
    if [[ ${TOLVANE_WINE_BITS:-32} == 64 ]]; then
        python3 -c 'import struct, sys
d = open(sys.argv[1], "rb").read(4096)
sys.exit(0 if struct.unpack_from("<H", d, struct.unpack_from("<I", d, 60)[0] + 4)[0] == 0x8664 else 1)' \
            "$x64/Tolvane.dll" 2>/dev/null || fail "x64\\Tolvane.dll is not a 64-bit DLL in $dir"
    else
        [[ ! -e $x64 ]] || fail "x64 installed on 32-bit Windows in $dir"
    fi
    reg_dump "$uninstall_key"
    expect UninstallString "\"$dir\\uninstall.exe\""
    expect QuietUninstallString "\"$dir\\uninstall.exe\" /S"
    expect InstallLocation "$dir"
    expect DisplayVersion "$version"
    reg_dump 'HKCU\Software\Classes\CLSID\{B14F4539-4050-45D4-8395-F8A97BC34C00}\InprocServer32'
    expect '' "$dir\\Tolvane.dll"
}
# 2. The install into the user's program folder; the IDE's side: the per-user add-in list,
# vbaddin.ini, creation by ProgID, connection. Then the uninstall.
status=0
run_wine "$work/setup.out" "$setup" /S || status=$?
((status == 0)) || fail "installer exit $status"
installed_in "$installdir"
run_wine "$work/installed.out" "$build/vbhost.exe" "$installdir\\Tolvane.dll" installed || fail "vbhost installed"
cat "$work/installed.out"
if [[ ${TOLVANE_WINE_BITS:-32} == 64 ]]; then
    # 64-bit Office's side: the 64-bit host playing the VBA editor finds the add-in in Addins64
    # and loads x64\Tolvane.dll through the class of the 64-bit registry view.
    VBHOST_PROFILE=vba run_wine "$work/installed64.out" "$build64/vbhost.exe" "$installdir\\x64\\Tolvane.dll" installed \
        || fail "64-bit vbhost installed"
    cat "$work/installed64.out"
fi
uninstall "$installdir"
run_wine "$work/uninstalled.out" "$build/vbhost.exe" "$installdir\\Tolvane.dll" uninstalled || fail "vbhost uninstalled"
cat "$work/uninstalled.out"
snapshot after
same_as_before after "after the uninstall"

# 3. A folder of the user's choice, with spaces and accents (/D=), then an update without /D=,
# which goes where the last install went; the uninstall leaves nothing of either.
# /D= takes the rest of the command line unquoted, as _?= does: through cmd.
status=0
run_wine "$work/setup2.out" cmd /c "$(winpath "$setup") /S /D=$otherdir" || status=$?
((status == 0)) || fail "installer /D= exit $status"
status=0
run_wine "$work/setup3.out" "$setup" /S || status=$?
((status == 0)) || fail "update: installer exit $status"
[[ ! -e $unixdir ]] || fail "the update went to the default folder, not where the last install went"
installed_in "$otherdir"
uninstall "$otherdir"
rmdir "$(dirname "$otherunix")" 2>/dev/null || true
snapshot other
same_as_before other "after the install into a folder of the user's choice, its update and uninstall"
((failed == 0)) && echo "ok: failed registration undone; installed, loaded by the test host, uninstalled without a trace; the same in a folder with spaces and accents, updated in place"
exit $failed
