#!/usr/bin/env bash
# Stress test of saving on a generated project (not part of CI: it takes minutes).
#
#   bench/stress-save.sh [TRIALS] [LINES]      (defaults: 20 trials of each kind, 1000000 lines)
#
# Three kinds of trial, TRIALS of each, on a fresh copy of the project every time:
#   kill9    "tolvane number" killed with SIGKILL at a random moment: every file must hold its
#            old or its new bytes; the next run must finish the job and leave no temporary or
#            backup file.
#   term     the same with SIGTERM: the save must be all or nothing (every file old, or every
#            file new), and no temporary or backup file may be left even before the next run.
#   overlap  "tolvane number" and "tolvane unnumber" started a random moment apart: each ends
#            0 or 2, at least one 0, and the project ends exactly as the runs that succeeded
#            say, in the order they ran (a run never exits 0 when its text was lost).
# The moments are drawn over the length of a whole run, measured first. Prints one line per
# trial and a summary; exits 1 when any trial broke a promise.
set -euo pipefail
cd "$(dirname "$0")/.."
trials=${1:-20}
lines=${2:-1000000}
tolvane=${TOLVANE:-$PWD/build/tolvane}   # TOLVANE=path tests another build
generator=$PWD/build/gen_vbproject
[[ -x $tolvane && -x $generator ]] || { echo "build first (ninja -C build tolvane gen_vbproject)" >&2; exit 2; }

out=$PWD/bench/out/stress
rm -rf "$out"
mkdir -p "$out"
pristine=$out/pristine
"$generator" --lines "$lines" --out "$pristine" 2>/dev/null
vbp=SistemaComercial.vbp
work=$out/work

# Digest of every component file ("hash  path" lines, sorted by path).
digest() { (cd "$1" && find . -type f \( -name '*.bas' -o -name '*.cls' -o -name '*.frm' \) ! -name '.*' -print0 |
            sort -z | xargs -0 sha1sum); }
fresh() { rm -rf "$work"; cp -a "$pristine" "$work"; }
leftovers() { find "$work" -name '.*.tolvane-*' | wc -l; }
# The state the project is in: the name of the reference it equals, or "mixed".
state_of() {
    local d; d=$(digest "$work")
    for name in P N U UN NU; do
        [[ $d == "$(cat "$out/ref.$name")" ]] && { echo "$name"; return; }
    done
    echo mixed
}

# References: P as generated, N numbered, U unnumbered, and each after the other.
digest "$pristine" >"$out/ref.P"
fresh; "$tolvane" number -q "$work/$vbp" >/dev/null; digest "$work" >"$out/ref.N"
"$tolvane" unnumber -q "$work/$vbp" >/dev/null; digest "$work" >"$out/ref.UN"
fresh; "$tolvane" unnumber -q "$work/$vbp" >/dev/null; digest "$work" >"$out/ref.U"
"$tolvane" number -q "$work/$vbp" >/dev/null; digest "$work" >"$out/ref.NU"

# Length of a whole run, in milliseconds.
fresh; sync
t0=$(date +%s%N); "$tolvane" number -q "$work/$vbp" >/dev/null; t1=$(date +%s%N)
run_ms=$(( (t1 - t0) / 1000000 ))
echo "project: $lines lines, $(wc -l <"$out/ref.P") files; a number run takes $run_ms ms"

failures=0
fail() { echo "  FAIL: $*"; failures=$((failures + 1)); }
moment() { awk -v ms=$(( RANDOM % (run_ms + 1) )) 'BEGIN { printf "%.3f", ms / 1000 }'; }
declare -A count

for ((t = 1; t <= trials; t++)); do
    # --- kill -9 -----------------------------------------------------------------------------
    fresh; sync
    "$tolvane" number -q "$work/$vbp" >/dev/null 2>"$out/err" & pid=$!
    sleep "$(moment)"; kill -KILL $pid 2>/dev/null || true
    wait $pid && rc=0 || rc=$?
    # Every file old or new: join the current hashes with both references.
    bad=$(digest "$work" | awk 'FILENAME==ARGV[1]{p[$2]=$1;next} FILENAME==ARGV[2]{n[$2]=$1;next}
                                 {if ($1!=p[$2] && $1!=n[$2]) print $2}' "$out/ref.P" "$out/ref.N" -)
    left=$(leftovers)
    st=$(state_of)
    [[ -z $bad ]] || fail "kill9 #$t: files with other bytes: $bad"
    "$tolvane" number -q "$work/$vbp" >/dev/null 2>"$out/err2" || fail "kill9 #$t: the next run failed: $(cat "$out/err2")"
    [[ $(leftovers) == 0 ]] || fail "kill9 #$t: $(leftovers) temporary/backup files after the next run"
    [[ $(state_of) == N ]] || fail "kill9 #$t: the next run did not finish numbering"
    removed=$(grep -c '^note: removed' "$out/err2" || true)
    kind=$([[ $rc == 0 ]] && echo finished || echo "killed-$st")
    count[kill9-$kind]=$(( ${count[kill9-$kind]:-0} + 1 ))
    echo "kill9 #$t: exit $rc, state $st, $left left over, next run removed $removed"

    # --- SIGTERM -----------------------------------------------------------------------------
    fresh; sync
    "$tolvane" number -q "$work/$vbp" >/dev/null 2>"$out/err" & pid=$!
    sleep "$(moment)"; kill -TERM $pid 2>/dev/null || true
    wait $pid && rc=0 || rc=$?
    st=$(state_of)
    left=$(leftovers)
    if [[ $rc == 0 ]]; then kind=finished
    elif grep -q "stopped by a request to terminate" "$out/err"; then kind=stopped-in-save
    else kind=ended-by-signal; fi
    [[ $st == P || $st == N ]] || fail "term #$t: project left $st"
    [[ $left == 0 ]] || fail "term #$t: $left temporary/backup files left"
    [[ $kind != finished || $st == N ]] || fail "term #$t: exit 0 but project $st"
    [[ $kind != stopped-in-save || ( $rc == 143 && $st == P ) ]] || fail "term #$t: stopped (exit $rc) but project $st"
    count[term-$kind]=$(( ${count[term-$kind]:-0} + 1 ))
    echo "term #$t: exit $rc ($kind), state $st, $left left over"

    # --- two runs at once --------------------------------------------------------------------
    fresh; sync
    gap=$(moment); first=$(( RANDOM % 2 ))
    if ((first == 0)); then
        "$tolvane" number -q "$work/$vbp" >/dev/null 2>"$out/errA" & a=$!; sleep "$gap"
        "$tolvane" unnumber -q "$work/$vbp" >/dev/null 2>"$out/errB" & b=$!
    else
        "$tolvane" unnumber -q "$work/$vbp" >/dev/null 2>"$out/errB" & b=$!; sleep "$gap"
        "$tolvane" number -q "$work/$vbp" >/dev/null 2>"$out/errA" & a=$!
    fi
    wait $a && ra=0 || ra=$?
    wait $b && rb=0 || rb=$?
    st=$(state_of)
    left=$(leftovers)
    # number exited 0 and unnumber was refused: N; the reverse: U; both 0: one after the other.
    case "$ra/$rb" in
        0/2) want="N" ;;
        2/0) want="U" ;;
        0/0) want="UN NU" ;;
        *) want="none" ;;
    esac
    [[ " $want " == *" $st "* ]] || fail "overlap #$t: number $ra, unnumber $rb, project $st (want $want)"
    [[ $left == 0 ]] || fail "overlap #$t: $left temporary/backup files left"
    count[overlap-$ra/$rb]=$(( ${count[overlap-$ra/$rb]:-0} + 1 ))
    echo "overlap #$t: gap ${gap}s, number exit $ra, unnumber exit $rb, state $st"
done

echo "summary ($trials trials of each kind):"
for k in $(printf '%s\n' "${!count[@]}" | sort); do echo "  $k: ${count[$k]}"; done
echo "promises broken: $failures"
rm -rf "$work"
((failures == 0))
