#!/usr/bin/env bash
# Load check: runs each command once on generated projects of growing size (default 1M and 10M
# lines) and prints wall time, peak memory, peak memory against the project's size on disk, and
# the time's growth against the smaller project. Each run starts with the files in the page
# cache; number and unnumber save durably, so their times include the disk's writes. Builds nothing: run scripts/build.sh first.
#
#   bench/load.sh [BUILD_DIR]     LOAD_SIZES="1000000 10000000" LOAD_COMMANDS="count number unnumber stack unused"
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${1:-build}
[[ $build = /* ]] || build="$root/$build"
sizes=${LOAD_SIZES:-"1000000 10000000"}
commands=${LOAD_COMMANDS:-"count number unnumber stack unused"}
out=$here/out/load
mkdir -p "$out"

declare -A secs
first=""
printf '%-9s %-9s %10s %9s %11s %8s %8s\n' lines command "disk MB" "time s" "peak MB" "peak/disk" growth
for size in $sizes; do
    dir=$out/gen-$size
    [[ -d $dir ]] || "$build/gen_vbproject" --lines "$size" --out "$dir" --seed 1 >/dev/null 2>&1
    disk=$(find "$dir" -type f \( -name '*.bas' -o -name '*.cls' -o -name '*.frm' -o -name '*.ctl' -o -name '*.vbp' \) -printf '%s\n' | awk '{s+=$1} END {print s}')
    for cmd in $commands; do
        case $cmd in
            count) args=(count) ;;
            number) args=(number) ;;
            unnumber) args=(unnumber) ;;
            stack) args=(stack --dry-run) ;;
            unused) args=(unused) ;;
        esac
        # Warm: the project is in the page cache, as it is after the first of several runs.
        sync
        find "$dir" -type f -exec cat {} + >/dev/null
        rc=0
        /usr/bin/time -f '%e %M' -o "$out/time" "$build/tolvane" "${args[@]}" "$dir" >/dev/null 2>"$out/stderr" || rc=$?
        # 1: --check found something; 3: the tool's error trap ended the run (a limit of the
        # tool, such as more than 32767 declarations of one kind), which is reported, not fatal.
        if ((rc == 3)); then
            echo "$size $cmd: the run ended in its error trap: $(grep -m1 '^error' "$out/stderr")"
        elif ((rc != 0 && rc != 1)); then
            echo "load: $cmd failed ($rc)"; tail -3 "$out/stderr"; exit 1
        fi
        read -r t kb < <(tail -1 "$out/time")
        secs[$cmd@$size]=$t
        growth=""
        [[ -n $first && -n ${secs[$cmd@$first]:-} ]] && growth=$(awk -v a="$t" -v b="${secs[$cmd@$first]}" 'BEGIN {printf "%.1fx", a / b}')
        awk -v n="$size" -v c="$cmd" -v d="$disk" -v t="$t" -v k="$kb" -v g="$growth" \
            'BEGIN {printf "%-9s %-9s %10.1f %9.2f %11.1f %8.2f %8s\n", n, c, d/1e6, t, k/1024, k*1024/d, g}'
    done
    [[ -n $first ]] || first=$size
done
