#!/usr/bin/env bash
# The Windows installer under Wine, silent as a managed install runs it:
#   installer_test.sh BUILD-WIN32-DIR     (tolvane.exe, Tolvane.dll and vbhost.exe built there)
# 1. With Tolvane.dll unloadable the registration fails: the installer exits 2 and leaves nothing.
# 2. A silent install puts the files in the user's program folder and the uninstall entry in
#    place, and the test host finds the add-in where the IDE looks and loads it.
# 3. A silent uninstall removes everything: the registry (HKCU, HKLM\Software) and the drive
#    are as they were before the install.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "$1" && pwd)"
. "$root/scripts/wine-env.sh"
tolvane_wine_prefix >/dev/null
work="$(mktemp -d)"
unixdir="" vbaddin_made=""
cleanup() {
    # A run that stopped half way leaves no install behind for the next one.
    if [[ -n $unixdir && -e $unixdir ]]; then
        wine "$unixdir/tolvane.exe" unregister >/dev/null 2>&1 || true
        rm -rf "$unixdir"
        wine reg delete "$uninstall_key" /f >/dev/null 2>&1 || true
        wine reg delete 'HKCU\Software\VB and VBA Program Settings\Tolvane' /f >/dev/null 2>&1 || true
    fi
    [[ -z $vbaddin_made ]] || rm -f "$vbaddin_made"
    rm -rf "$work"
    return 0
}
trap cleanup EXIT
setup=$(bash "$root/scripts/package-installer.sh" --from "$build" --out "$work")

failed=0
fail() { echo "FAIL: $*"; failed=1; }
winpath() { printf 'Z:%s' "${1//\//\\}"; }
run_wine() { # output file, then the command; returns the command's status
    local out=$1; shift
    local status=0
    wine "$@" >"$out" 2>"$out.err" || status=$?
    return $status
}
# Registry and files as text, to compare before and after. Keys that hold no value are left
# out (Windows' own structure, such as Software\Classes\CLSID, may be created on the way and
# stays), except any key named after Tolvane or its class, library and interfaces: none of those
# may be left, empty or not. Temporary folders are left out.
own_keys='tolvane|B14F4539-4050-45D4-8395-F8A97BC34C00|DA35B5FD-47AA-4C3C-8630-F1DFDFEF158F|EBE1A6D1-7B48-4B2B-AAFF-2B6969C32069|4FF378EE-8F85-4EFD-9956-7CB3D033AA06'
snapshot() { # name
    wine reg export HKCU "$(winpath "$work/$1.hkcu")" /y >/dev/null 2>&1
    wine reg export 'HKLM\Software' "$(winpath "$work/$1.hklm")" /y >/dev/null 2>&1
    iconv -f UTF-16 -t UTF-8 "$work/$1.hkcu" "$work/$1.hklm" | tr -d '\r' | awk -v own="$own_keys" '
        /^\[/ { if (key != "" && (values != "" || tolower(key) ~ tolower(own))) printf "%s\n%s", key, values
                 key = $0; values = ""; next }
        key != "" && $0 != "" { values = values $0 "\n" }
        END { if (key != "" && (values != "" || tolower(key) ~ tolower(own))) printf "%s\n%s", key, values }' \
        >"$work/$1.reg"
    (cd "$WINEPREFIX/drive_c" && find . -ipath './users/*/temp' -prune -o -ipath './windows/temp' -prune \
        -o -printf '%p %s\n' | sort) >"$work/$1.files"
}
same_as_before() { # name of the snapshot, what was done
    if ! diff "$work/before.reg" "$work/$1.reg" >"$work/reg.diff"; then
        fail "$2: the registry differs from before the install:"; head -20 "$work/reg.diff"
    fi
    if ! diff "$work/before.files" "$work/$1.files" >"$work/files.diff"; then
        fail "$2: files differ from before the install:"; head -20 "$work/files.diff"
    fi
}
reg_value() { # key, value name ("" for the default value): the value's data, or nothing
    local name=${2:-(Default)} option=(/v "$2")
    [[ -n $2 ]] || option=(/ve)
    name=$(printf '%s' "$name" | sed 's/[][().*^$\\/+?{}|]/\\&/g')
    wine reg query "$1" "${option[@]}" 2>/dev/null | tr -d '\r' | sed -nE "s/^ +$name +REG_[A-Z_]+ +//p"
}

local_appdata=$(wine cmd /c echo %LOCALAPPDATA% 2>/dev/null | tr -d '\r')
installdir="$local_appdata\\Programs\\Tolvane"
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tolvane'
unixdir=$(winepath -u "$installdir" 2>/dev/null)
# Windows has the user's program folder before anything is installed in it; a new Wine prefix
# has not.
mkdir -p "$(dirname "$unixdir")"
# A machine with VB6 has vbaddin.ini listing its own add-ins: the uninstall must leave it as it was.
# A Tolvane setting left by another test would go with the uninstall: start without one.
wine reg delete 'HKCU\Software\VB and VBA Program Settings\Tolvane' /f >/dev/null 2>&1 || true
vbaddin="$WINEPREFIX/drive_c/windows/vbaddin.ini"
if [[ ! -f $vbaddin ]]; then
    printf '[Add-Ins32]\r\nOutro.Suplemento=0\r\n' >"$vbaddin"
    vbaddin_made=$vbaddin
fi
[[ ! -e $unixdir ]] || { echo "FAIL: $unixdir exists before the test"; unixdir=""; exit 1; }
snapshot before

# 1. The registration fails (Wine told not to load Tolvane.dll): exit 2, nothing left.
status=0
WINEDLLOVERRIDES="$WINEDLLOVERRIDES;tolvane=" run_wine "$work/failed.out" "$setup" /S || status=$?
((status == 2)) || fail "a failed registration: installer exit $status, expected 2"
snapshot failed
same_as_before failed "after the failed install"

# 2. The install.
status=0
run_wine "$work/setup.out" "$setup" /S || status=$?
((status == 0)) || fail "installer exit $status"
for f in tolvane.exe Tolvane.dll uninstall.exe README.md THIRD-PARTY-NOTICES.txt; do
    [[ -f $unixdir/$f ]] || fail "$f is not in $installdir"
done
expect() { # key, value name, expected data
    local got
    got=$(reg_value "$1" "$2")
    [[ $got == "$3" ]] || fail "$1 $2 is '$got', expected '$3'"
}
expect "$uninstall_key" UninstallString "\"$installdir\\uninstall.exe\""
expect "$uninstall_key" QuietUninstallString "\"$installdir\\uninstall.exe\" /S"
expect "$uninstall_key" InstallLocation "$installdir"
version=$(sed -nE 's/^project\(tolvane VERSION ([0-9.]+).*/\1/p' "$root/CMakeLists.txt")
expect "$uninstall_key" DisplayVersion "$version"
expect 'HKCU\Software\Classes\CLSID\{B14F4539-4050-45D4-8395-F8A97BC34C00}\InprocServer32' '' \
    "$installdir\\Tolvane.dll"
# The IDE's side: the per-user add-in list, vbaddin.ini, creation by ProgID, connection.
run_wine "$work/installed.out" "$build/vbhost.exe" "$installdir\\Tolvane.dll" installed || fail "vbhost installed"
cat "$work/installed.out"

# 3. The uninstall. uninstall.exe copies itself to a temporary folder, starts the copy with
# _?=<install folder> and returns at once; the test does the same itself so that it waits for
# the copy, which removes uninstall.exe and the folder like any other run.
mkdir "$work/un"
cp "$unixdir/uninstall.exe" "$work/un/"
status=0
run_wine "$work/uninstall.out" "$work/un/uninstall.exe" /S "_?=$installdir" || status=$?
((status == 0)) || fail "uninstaller exit $status"
run_wine "$work/uninstalled.out" "$build/vbhost.exe" "$installdir\\Tolvane.dll" uninstalled || fail "vbhost uninstalled"
cat "$work/uninstalled.out"
snapshot after
same_as_before after "after the uninstall"
((failed == 0)) && echo "ok: failed registration undone, installed, loaded by the test host, uninstalled without a trace"
exit $failed
