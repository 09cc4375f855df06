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
trap 'rm -rf "$work"' EXIT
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
# Registry and files as text, to compare before and after. Temporary folders are left out.
snapshot() { # name
    wine reg export HKCU "$(winpath "$work/$1.hkcu")" /y >/dev/null 2>&1
    wine reg export 'HKLM\Software' "$(winpath "$work/$1.hklm")" /y >/dev/null 2>&1
    iconv -f UTF-16 -t UTF-8 "$work/$1.hkcu" "$work/$1.hklm" >"$work/$1.reg"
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
reg_value() { # key, value name: the value's data, or nothing
    wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | sed -nE "s/^ +$2 +REG_[A-Z_]+ +//p"
}

local_appdata=$(wine cmd /c echo %LOCALAPPDATA% 2>/dev/null | tr -d '\r')
installdir="$local_appdata\\Programs\\Tolvane"
unixdir=$(winepath -u "$installdir" 2>/dev/null)
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tolvane'
# Windows has the user's program folder before anything is installed in it; a new Wine prefix
# has not.
mkdir -p "$(dirname "$unixdir")"
# A machine with VB6 has vbaddin.ini listing its own add-ins: the uninstall must leave it as it was.
vbaddin="$WINEPREFIX/drive_c/windows/vbaddin.ini"
if [[ ! -f $vbaddin ]]; then
    printf '[Add-Ins32]\r\nOutro.Suplemento=0\r\n' >"$vbaddin"
    trap 'rm -rf "$work" "$vbaddin"' EXIT
fi
[[ ! -e $unixdir ]] || { echo "FAIL: $unixdir exists before the test"; exit 1; }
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
expect 'HKCU\Software\Classes\CLSID\{B14F4539-4050-45D4-8395-F8A97BC34C00}\InprocServer32' '(Default)' \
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
