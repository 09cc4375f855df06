#!/usr/bin/env bash
# Times each tool inside the add-in against tolvane.exe on the same generated project, both
# under Wine: the add-in in the test host vbhost.exe (which plays the IDE: the project is
# already open, the IDE saves it), the tool run through the add-in's hidden RunTool, timed
# around that call; tolvane.exe as a whole process (start, reading, tool, saving). Also prints
# the host's Invoke calls per line. In both bitnesses: the 32-bit build (build-win32, VB6 and
# 32-bit Office) in the 32-bit Wine prefix, the 64-bit one (build-win64, 64-bit Office) in the
# 64-bit prefix, each against the tolvane.exe of its own build. Not part of CI; build first with
# scripts/build-windows.sh.
#   bash bench/addin.sh [--32 | --64] [LINES] [RUNS]   defaults: both, 100000 lines, best of 3 runs
set -euo pipefail
cd "$(dirname "$0")/.."
bitnesses=(32 64)
case ${1:-} in
--32) bitnesses=(32); shift ;;
--64) bitnesses=(64); shift ;;
esac
lines=${1:-100000} runs=${2:-3}
if [[ -z ${TOLVANE_BENCH_BITS:-} ]]; then
    for bits in "${bitnesses[@]}"; do
        TOLVANE_BENCH_BITS=$bits bash "$0" "$lines" "$runs" || exit 1
    done
    exit 0
fi
b=build-win$TOLVANE_BENCH_BITS
for f in vbhost.exe Tolvane.dll tolvane.exe gen_vbproject.exe; do
    [[ -f $b/$f ]] || { echo "missing $b/$f: run bash scripts/build-windows.sh" >&2; exit 1; }
done
. scripts/wine-env.sh
tolvane_wine_bits "$TOLVANE_BENCH_BITS"
tolvane_wine_prefix >/dev/null
wineserver -p 60 || true # the server stays up between the runs: starting one is not timed
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
winpath() { printf 'Z:%s' "${1//\//\\}"; }
now() { date +%s.%N; }
dll="$(winpath "$PWD/$b/Tolvane.dll")"

wine "$b/gen_vbproject.exe" --lines "$lines" --out "$(winpath "$work/gen")" >"$work/gen.out" 2>&1
code_lines=$(cat "$work"/gen/*/*.{bas,cls,frm} 2>/dev/null | wc -l)
echo "$b ($TOLVANE_BENCH_BITS-bit, $WINEARCH prefix)"
echo "project: $lines generated lines ($code_lines lines in its files), best of $runs runs, $(nproc) cores, load $(cut -d' ' -f1 /proc/loadavg)"
printf '%-9s %12s %12s %12s %8s %9s %13s\n' tool tolvane.exe "add-in" vbhost.exe ratio invokes invokes/line
for tool in number unnumber stack count unused; do
    cli_best= run_best= host_best= invokes=
    for ((r = 0; r < runs; r++)); do
        rm -rf "$work/cli" "$work/addin"
        cp -r "$work/gen" "$work/cli"
        cp -r "$work/gen" "$work/addin"
        t0=$(now)
        wine "$b/tolvane.exe" "$tool" "$(winpath "$work/cli")" >"$work/cli.out" 2>&1 || true
        t1=$(now)
        wine "$b/vbhost.exe" "$dll" tool "$tool" "$(winpath "$work/addin")" "$(winpath "$work/report")" \
            >"$work/host.out" 2>&1 || { cat "$work/host.out"; exit 1; }
        t2=$(now)
        run=$(sed -n 's/^host calls during the run: [0-9]*, \([0-9.]*\) s.*/\1/p' "$work/host.out")
        invokes=$(grep -a $'^invokes\t' "$work/report" | cut -f2 | tr -d '\r')
        read -r cli_best run_best host_best < <(awk -v a="$cli_best" -v b="$run_best" -v c="$host_best" \
            -v t0="$t0" -v t1="$t1" -v t2="$t2" -v y="$run" \
            'function m(o, n) { return o == "" || n + 0 < o + 0 ? n : o }
             BEGIN { print m(a, t1 - t0), m(b, y), m(c, t2 - t1) }')
    done
    awk -v t="$tool" -v c="$cli_best" -v r="$run_best" -v h="$host_best" -v i="$invokes" -v l="$lines" \
        'BEGIN { printf "%-9s %11.2fs %11.2fs %11.2fs %7.2fx %9d %13.2f\n", t, c, r, h, r / c, i, i / l }'
done
echo "add-in: the tool's run inside the host (RunTool); vbhost.exe: the whole host process (loading"
echo "the project as the IDE would, registering, connecting, saving); ratio: add-in / tolvane.exe."
