#!/usr/bin/env bash
# Saves of tolvane.exe under Wine while another program plays a virus scanner: every file
# written or renamed in the project's folders is opened right away and held for 50 ms, 500 ms
# or 5 s, with and without sharing deletion; and a file made read-only by another program in
# the middle of a save. Short holds must pass (the save tries again for about two seconds) and
# give exactly the files of a run without interference; a longer hold is refused with every
# original as it was; nothing is left behind (a temporary file still held when the refusal is
# written is named in it, and the next run removes it).
#   tests/win32/interference.sh
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
linux=${TOLVANE_LINUX:-$root/build/tolvane}
exe=${TOLVANE_EXE:-$root/build-win32/tolvane.exe}
holdfile=${TOLVANE_HOLDFILE:-$root/build-win32/holdfile.exe}
. "$root/scripts/wine-env.sh"
tolvane_wine_prefix >/dev/null
wineserver -p 60 || true

work=$(mktemp -d "${TMPDIR:-/tmp}/tolvane-interference.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# The expected result: the Linux command line numbering the sample project.
mkdir -p "$work/expected" "$work/original"
cp -r "$root/examples/Vendas/." "$work/original/"
cp -r "$root/examples/Vendas/." "$work/expected/"
(cd "$work/expected" && "$linux" number -q Vendas.vbp >/dev/null) || { echo "FAIL: the Linux run failed"; exit 1; }

leftovers() {
    find "$1" -name '*.tolvane-*' -o -name '.tolvane.lock' | sort
}

# scan LABEL EXPECT HOLDFILE-OPTIONS...: numbers a fresh copy while the scanner runs.
# EXPECT is "saved" (exit 0, the expected files), "refused" (exit 2, the original files), or
# "either" (a hold longer than the save waits for may or may not meet a file that must be
# replaced: a file open even with deletion shared cannot be replaced by another).
scan() {
    local label=$1 expect=$2
    shift 2
    local dir="$work/$label"
    rm -rf "$dir" "$work/ready" "$work/stop"
    mkdir -p "$dir"
    cp -r "$work/original/." "$dir/"
    wine "$holdfile" --scan "$@" "$dir" "$work/ready" "$work/stop" >"$work/scan.out" 2>&1 &
    local scanner=$!
    for _ in $(seq 1 100); do [[ -e $work/ready ]] && break; sleep 0.1; done
    if [[ ! -e $work/ready ]]; then
        fail "$label: the scanner did not start: $(cat "$work/scan.out")"
        touch "$work/stop"
        wait "$scanner"
        return
    fi
    local rc=0
    (cd "$dir" && wine "$exe" number -q Vendas.vbp >"$work/out" 2>"$work/err") || rc=$?
    touch "$work/stop"
    wait "$scanner"
    local holds
    holds=$(tr -d '\r' <"$work/scan.out")
    local left
    left=$(leftovers "$dir")
    if [[ $expect == either ]]; then
        expect=saved
        [[ $rc == 2 ]] && expect=refused
    fi
    if [[ $expect == saved ]]; then
        if [[ $rc != 0 ]]; then
            fail "$label: exit $rc, expected 0: $(head -c 400 "$work/err")"
        elif ! diff -r -q "$work/expected" "$dir" >/dev/null; then
            fail "$label: the files differ from a run without interference"
        elif [[ -n $left ]]; then
            fail "$label: left behind: $left"
        else
            echo "ok: $label: saved ($holds)"
        fi
        return
    fi
    if [[ $rc != 2 ]]; then
        fail "$label: exit $rc, expected 2: $(head -c 400 "$work/err")"
        return
    fi
    chmod -R u+w "$dir"
    if ! diff -r -q --exclude='*.tolvane-*' "$work/original" "$dir" >/dev/null; then
        fail "$label: refused, but the files changed"
        return
    fi
    if ! grep -q "nothing was" "$work/err"; then
        fail "$label: the refusal does not say that nothing was changed: $(head -c 400 "$work/err")"
        return
    fi
    local f
    for f in $left; do
        grep -qF "$(basename "$f")" "$work/err" || fail "$label: $f left behind and not named"
    done
    # Once the other program is done, the same command saves and removes what was left.
    rc=0
    (cd "$dir" && wine "$exe" number -q Vendas.vbp >"$work/out" 2>"$work/err") || rc=$?
    if [[ $rc != 0 ]] || ! diff -r -q "$work/expected" "$dir" >/dev/null || [[ -n $(leftovers "$dir") ]]; then
        fail "$label: the next run (exit $rc) did not save cleanly: $(head -c 400 "$work/err") $(leftovers "$dir")"
    else
        echo "ok: $label: refused, nothing changed ($holds, $(echo "$left" | grep -c .) named leftovers); next run saved"
    fi
}

scan "held-50ms" saved 50
scan "held-500ms" saved 500
scan "held-50ms-share-delete" saved 50 --share-delete
scan "held-500ms-share-delete" saved 500 --share-delete
scan "held-5s-share-delete" either 5000 --share-delete
scan "held-5s" refused 5000

# Another program sets the read-only attribute of a module in the middle of the save (while the
# scanner delays the renames a little): the save either finished first or is refused with every
# original as it was, never half done. Either way its backup (a second name of the file, read-only
# now too) must not be left behind. (Wine lets a rename replace a read-only file, which Windows
# refuses, so under Wine the save usually finishes.)
dir="$work/readonly"
rm -rf "$dir" "$work/ready" "$work/stop"
mkdir -p "$dir"
cp -r "$work/original/." "$dir/"
wine "$holdfile" --scan 200 --read-only "$dir/Modulos/modGeral.bas" "$dir" "$work/ready" "$work/stop" \
    >"$work/scan.out" 2>&1 &
scanner=$!
for _ in $(seq 1 100); do [[ -e $work/ready ]] && break; sleep 0.1; done
rc=0
(cd "$dir" && wine "$exe" number -q Vendas.vbp >"$work/out" 2>"$work/err") || rc=$?
touch "$work/stop"
wait "$scanner"
mode=$(stat -c %A "$dir/Modulos/modGeral.bas")
chmod -R u+w "$dir"
if [[ -n $(leftovers "$dir") ]]; then
    fail "read-only during the save: exit $rc, left behind: $(leftovers "$dir"): $(head -c 400 "$work/err")"
elif [[ $rc == 0 ]] && diff -r -q "$work/expected" "$dir" >/dev/null; then
    echo "ok: read-only during the save: the save finished first"
elif [[ $rc == 2 && $mode == -r-* ]] && diff -r -q "$work/original" "$dir" >/dev/null; then
    # The other program's read-only attribute stays (the backup, a second name of the same
    # file, was removed without taking it away).
    echo "ok: read-only during the save: refused, nothing changed: $(head -c 200 "$work/err" | tr '\n' ' ')"
else
    fail "read-only during the save: exit $rc, files neither all old nor all new, or modGeral.bas lost its read-only attribute ($mode): $(head -c 400 "$work/err")"
fi

echo "interference: $failures failed"
((failures == 0))
