#!/usr/bin/env bash
# Times whole tolvane commands on generated VB6 projects against reference commands on the
# same files, and prints the ratios. Builds nothing: run scripts/build.sh (or ninja) first.
#
#   bench/run.sh [BUILD_DIR]          BUILD_DIR defaults to build/
#
# Environment:
#   BENCH_SIZES      project sizes in lines            (default "100000 1000000")
#   BENCH_RUNS       timed runs per command            (default 5; cloc gets at most 3)
#   BENCH_COMMANDS   which comparisons to run          (default "count number unnumber stack unused")
#
# Results (hyperfine markdown, JSON and CSV, the memory figures, summary.md) go to bench/out/.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${1:-build}
[[ $build = /* ]] || build="$root/$build"
tolvane=$build/tolvane
generator=$build/gen_vbproject
out=$here/out
sizes=${BENCH_SIZES:-"100000 1000000"}
runs=${BENCH_RUNS:-5}
wanted=${BENCH_COMMANDS:-"count number unnumber stack unused"}

die() { echo "bench: $*" >&2; exit 2; }
[[ -x $tolvane ]] || die "$tolvane not found: build first (scripts/build.sh)"
[[ -x $generator ]] || die "$generator not found: build first (ninja -C build gen_vbproject)"
for tool in hyperfine cloc /usr/bin/time; do
    command -v "$tool" >/dev/null || die "$tool not found (Debian packages: hyperfine cloc time)"
done

mkdir -p "$out"
help=$("$tolvane" --help 2>&1 || true)
has_command() { grep -qE "^  $1( |$)" <<<"$help"; }
wants() { [[ " $wanted " == *" $1 "* ]]; }
has_option() { "$tolvane" "$1" --help 2>&1 | grep -q -- "$2"; }

label() { # 100000 -> 100k, 1000000 -> 1M
    local n=$1
    if ((n % 1000000 == 0)); then echo "$((n / 1000000))M"
    elif ((n % 1000 == 0)); then echo "$((n / 1000))k"
    else echo "$n"; fi
}

declare -A mean   # "name@size" -> mean wall-clock seconds
declare -A cpu    # "name@size" -> mean user + system seconds
declare -A extra  # "what@size" -> value

# bench NAME SIZE RUNS PREPARE [-n LABEL CMD]...: one hyperfine run; records each command's mean.
bench() {
    local name=$1 size=$2 n=$3 prepare=$4
    shift 4
    local args=(--warmup 1 --runs "$n" --style basic
                --export-markdown "$out/$name-$size.md" --export-json "$out/$name-$size.json"
                --export-csv "$out/$name-$size.csv")
    [[ -n $prepare ]] && args+=(--prepare "$prepare")
    echo
    echo "== $name ($size lines)"
    hyperfine "${args[@]}" "$@"
    # CSV columns: command,mean,stddev,median,user,system,min,max
    while IFS=, read -r cmd m _ _ user system _; do
        [[ $cmd == command ]] && continue
        mean["$cmd@$size"]=$m
        cpu["$cmd@$size"]=$(awk -v u="$user" -v s="$system" 'BEGIN { print u + s }')
    done <"$out/$name-$size.csv"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
secs() { awk -v a="$1" 'BEGIN { printf "%.3f", a }'; }
verdict() { # value op target size: the targets hold for projects of 1M lines and more
    awk -v v="$1" -v op="$2" -v t="$3" -v n="$4" 'BEGIN {
        if (v == "-" || v == "" || n < 1000000) { print "-"; exit }
        ok = (op == ">=") ? v >= t : (op == "<=") ? v <= t : v < t
        print ok ? "ok" : "MISSED" }'
}

for size in $sizes; do
    tag=$(label "$size")
    project=$out/p$tag
    echo
    echo "== generating $tag lines into $project"
    rm -rf "$project"
    "$generator" --lines "$size" --out "$project"
    vbp=$project/SistemaComercial.vbp
    files="Forms/*.frm Modulos/*.bas Classes/*.cls"
    extra["bytes@$size"]=$(cd "$project" && cat SistemaComercial.vbp $files | wc -c)

    if wants count; then
        bench count "$size" "$runs" "" \
            -n count "$tolvane count --quiet $vbp" \
            -n cat-wc "cd $project && cat $files | wc -l"
        bench cloc "$size" "$((runs < 3 ? runs : 3))" "" \
            -n cloc "cloc --quiet $project"
        # Peak memory of one whole count run.
        /usr/bin/time -v "$tolvane" count --quiet "$vbp" >/dev/null 2>"$out/memory-count-$size.txt"
        extra["rss@$size"]=$(awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 * 1024 }' \
                                 "$out/memory-count-$size.txt")
    fi

    # Rewrites run on a fresh copy each time; the copy is made and synced before the clock starts.
    work=$out/w$tag
    if wants number && has_command number; then
        bench number "$size" "$runs" "rm -rf $work && cp -a $project $work && sync" \
            -n number "$tolvane number --quiet $work/SistemaComercial.vbp" \
            -n sed-sync "cd $work && sed -i 's/\$//' $files && sync"
    fi
    if wants unnumber && has_command unnumber; then
        # Unnumber has most to do on a numbered project.
        numbered=$out/n$tag
        rm -rf "$numbered" && cp -a "$project" "$numbered"
        if has_command number; then
            "$tolvane" number --quiet "$numbered/SistemaComercial.vbp" >/dev/null
        fi
        bench unnumber "$size" "$runs" "rm -rf $work && cp -a $numbered $work && sync" \
            -n unnumber "$tolvane unnumber --quiet $work/SistemaComercial.vbp" \
            -n sed-sync-n "cd $work && sed -i 's/\$//' $files && sync"
    fi
    rm -rf "$work"
    if wants stack && has_command stack; then
        dry=""
        has_option stack --dry-run && dry="--dry-run"
        bench stack "$size" "$runs" "" \
            -n stack "$tolvane stack $dry --quiet $vbp" \
            -n count-s "$tolvane count --quiet $vbp"
    fi
    if wants unused && has_command unused; then
        dry=""
        has_option unused --dry-run && dry="--dry-run"
        bench unused "$size" "$runs" "" \
            -n unused "$tolvane unused $dry --quiet $vbp" \
            -n count-u "$tolvane count --quiet $vbp"
    fi
done

# Summary
summary=$out/summary.md
{
    echo "# Benchmark summary"
    echo
    echo "Generated projects (bench/gen_vbproject); whole commands timed with hyperfine (mean of $runs runs"
    echo "after one warm-up; cloc at most 3); peak memory with /usr/bin/time -v. $(date -u '+%Y-%m-%d %H:%M UTC');"
    echo "$(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at the end."
    echo "Ratio compares wall-clock means, CPU ratio the user + system times; targets apply from 1M lines."
    echo
    echo "| Lines | Comparison | Tolvane (s) | Reference (s) | Ratio | CPU ratio | Target | |"
    echo "|---|---|---|---|---|---|---|---|"
    for size in $sizes; do
        tag=$(label "$size")
        row() { # label name reference op target; ratio = tolvane/reference, or the inverse for "faster"
            local name=$1 a=${mean[$2@$size]:-} b=${mean[$3@$size]:-} op=$4 target=$5 r c
            local ca=${cpu[$2@$size]:-} cb=${cpu[$3@$size]:-}
            [[ -z $a || -z $b ]] && return
            if [[ $op == ">=" ]]; then r=$(ratio "$b" "$a") c=$(ratio "$cb" "$ca")
            else r=$(ratio "$a" "$b") c=$(ratio "$ca" "$cb"); fi
            echo "| $tag | $name | $(secs "$a") | $(secs "$b") | $r | $c | $op $target | $(verdict "$r" "$op" "$target" "$size") |"
        }
        row "count vs cloc (times faster)" count cloc ">=" 20
        row "count vs cat \| wc -l" count cat-wc "<=" 3
        row "number vs sed -i + sync" number sed-sync "<=" 3
        row "unnumber vs sed -i + sync" unnumber sed-sync-n "<=" 3
        row "stack vs count" stack count-s "<=" 3
        row "unused vs count" unused count-u "<=" 5
        if [[ -n ${extra[rss@$size]:-} ]]; then
            r=$(ratio "${extra[rss@$size]}" "${extra[bytes@$size]}")
            echo "| $tag | count peak memory vs project size (MB) | $(awk -v a="${extra[rss@$size]}" 'BEGIN { printf "%.1f", a / 1048576 }') | $(awk -v a="${extra[bytes@$size]}" 'BEGIN { printf "%.1f", a / 1048576 }') | $r | | < 3 | $(verdict "$r" "<" 3 "$size") |"
        fi
    done
    set -- $sizes
    if (($# >= 2)); then
        small=$1 large=${!#}
        tenfold=$(awk -v a="$small" -v b="$large" 'BEGIN { printf "%g", b / a }')
        echo
        echo "Scaling from $(label "$small") to $(label "$large") lines (${tenfold}x the lines):"
        echo
        echo "| Command | $(label "$small") (s) | $(label "$large") (s) | Growth | Target |"
        echo "|---|---|---|---|---|"
        for cmd in count number unnumber stack unused; do
            a=${mean[$cmd@$small]:-} b=${mean[$cmd@$large]:-}
            [[ -z $a || -z $b ]] && continue
            target="-"
            [[ $cmd == number || $cmd == unnumber ]] && target="<= 11 (for 10x)"
            [[ $cmd == unused ]] && target="<= 12 (for 10x)"
            echo "| $cmd | $(secs "$a") | $(secs "$b") | $(ratio "$b" "$a") | $target |"
        done
    fi
} >"$summary"
echo
cat "$summary"
