#!/usr/bin/env bash
# Sourced by the installer tests: the set-up they share. Each runs in a Wine prefix of its own,
# copied for the run and removed after it, so that what other programs register in the shared
# prefix meanwhile (another test run, another user's tools) never shows up in its comparisons.
# Expects root, build (the 32-bit programs) and build64 (the 64-bit add-in) set; sets work, setup
# (the installer built into work) and failed.
. "$root/scripts/wine-env.sh"
tolvane_wine_own_prefix
work="$(mktemp -d)"
failed=0
# The caller's own clean-up (a function named installer_cleanup, if any) runs first.
installer_exit() {
    if declare -F installer_cleanup >/dev/null; then installer_cleanup || true; fi
    tolvane_wine_drop_prefix
    rm -rf "$work"
}
trap installer_exit EXIT
setup=$(bash "$root/scripts/package-installer.sh" --from "$build" --from64 "$build64" --out "$work")

fail() { echo "FAIL: $*"; failed=1; }

# Registry and files as text, to compare before and after. Keys that hold no value are left
# out (Windows' own structure, such as Software\Classes\CLSID, may be created on the way and
# stays), except any key named after Tolvane or its class, library and interfaces: none of those
# may be left, empty or not. Temporary folders are left out. A caller's snapshot_more, if any,
# adds lines of its own to the registry's text.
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
    if declare -F snapshot_more >/dev/null; then snapshot_more >>"$work/$1.reg"; fi
    (cd "$WINEPREFIX/drive_c" && find . -ipath './users/*/temp' -prune -o -ipath './windows/temp' -prune \
        -o -printf '%p %s\n' | sort) >"$work/$1.files"
}
same_as_before() { # name of the snapshot, what was done
    if ! diff "$work/before.reg" "$work/$1.reg" >"$work/reg.diff"; then
        fail "$2: the registry differs from before:"; head -20 "$work/reg.diff" | cut -c1-300
    fi
    if ! diff "$work/before.files" "$work/$1.files" >"$work/files.diff"; then
        fail "$2: files differ from before:"; head -20 "$work/files.diff"
    fi
}

# uninstall.exe copies itself to a temporary folder, starts the copy with _?=<install folder>
# and returns at once; the test does the same itself so that it waits for the copy, which
# removes uninstall.exe and the folder like any other run. _?= takes the rest of the command
# line unquoted, as typed in a console: through cmd, because wine would quote an argument
# holding spaces.
uninstall() { # Windows folder
    local status=0
    rm -rf "$work/un" && mkdir "$work/un"
    cp "$(winepath -u "$1" 2>/dev/null)/uninstall.exe" "$work/un/"
    run_wine "$work/uninstall.out" cmd /c "$(winpath "$work/un/uninstall.exe") /S _?=$1" || status=$?
    ((status == 0)) || fail "uninstaller of $1: exit $status"
}

# A machine with VB6 has vbaddin.ini listing its own add-ins: the uninstall must leave it as it was.
printf '[Add-Ins32]\r\nOutro.Suplemento=0\r\n' >"$WINEPREFIX/drive_c/windows/vbaddin.ini"
