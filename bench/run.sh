#!/usr/bin/env bash
# Times whole tolvane commands on generated VB6 projects against the floor each one is held to,
# on the same files, and prints the ratios. Builds nothing: run scripts/build.sh (or ninja) first.
#
#   bench/run.sh [BUILD_DIR]          BUILD_DIR defaults to build/
#
# Floors and targets (from 1M lines on):
#   count              <= 1.3x  cat FILES | wc -l     (reading the bytes and counting lines)
#   number, unnumber   <= 1.1x  sed -i on every line + sync, on a fresh copy each run
#   stack --dry-run    <= 2x    count
#   unused --dry-run   <= 5x    count
# Each figure is the best of BENCH_RUNS runs (hyperfine's minimum after one warm-up): on a shared
# machine the best run is the one least disturbed by the others.
#
# Environment:
#   BENCH_SIZES      project sizes in lines             (default "1000000 2000000 4000000 8000000 10000000")
#   BENCH_RUNS       timed runs per command             (default 3)
#   BENCH_COMMANDS   which comparisons to run           (default "count number unnumber stack unused")
#   BENCH_SPECIAL    1: also a 64,000-line module, a module declaring 30,000 names and a folder
#                    of 20,000 modules of 50 lines      (default 1)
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
sizes=${BENCH_SIZES:-"1000000 2000000 4000000 8000000 10000000"}
runs=${BENCH_RUNS:-3}
wanted=${BENCH_COMMANDS:-"count number unnumber stack unused"}
special=${BENCH_SPECIAL:-1}

die() { echo "bench: $*" >&2; exit 2; }
[[ -x $tolvane ]] || die "$tolvane not found: build first (scripts/build.sh)"
[[ -x $generator ]] || die "$generator not found: build first (ninja -C build gen_vbproject)"
for tool in hyperfine /usr/bin/time; do
    command -v "$tool" >/dev/null || die "$tool not found (Debian packages: hyperfine time)"
done

mkdir -p "$out"
wants() { [[ " $wanted " == *" $1 "* ]]; }

label() { # 100000 -> 100k, 1000000 -> 1M
    local n=$1
    if ((n % 1000000 == 0)); then echo "$((n / 1000000))M"
    elif ((n % 1000 == 0)); then echo "$((n / 1000))k"
    else echo "$n"; fi
}

declare -A best   # "name@case" -> best wall-clock seconds
declare -A cpu    # "name@case" -> mean CPU seconds (user + system)
declare -A extra  # "what@case" -> value
declare -a cases  # in the order run
declare -A lines  # case -> lines of code

# bench NAME CASE PREPARE [-n LABEL CMD]...: one hyperfine run; records each command's best time.
bench() {
    local name=$1 case=$2 prepare=$3
    shift 3
    local args=(--warmup 1 --runs "$runs" --style basic
                --export-markdown "$out/$name-$case.md" --export-json "$out/$name-$case.json"
                --export-csv "$out/$name-$case.csv")
    [[ -n $prepare ]] && args+=(--prepare "$prepare")
    echo
    echo "== $name ($case)"
    hyperfine "${args[@]}" "$@"
    # CSV columns: command,mean,stddev,median,user,system,min,max
    while IFS=, read -r cmd _ _ _ user system min _; do
        [[ $cmd == command ]] && continue
        best["$cmd@$case"]=$min
        cpu["$cmd@$case"]=$(awk -v u="$user" -v s="$system" 'BEGIN { printf "%.6f", u + s }')
    done <"$out/$name-$case.csv"
}

# peak NAME CASE CMD...: peak resident memory of one run, in bytes.
peak() {
    local name=$1 case=$2
    shift 2
    /usr/bin/time -v "$@" >/dev/null 2>"$out/memory-$name-$case.txt" || true
    extra["rss-$name@$case"]=$(awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 * 1024 }' \
                                   "$out/memory-$name-$case.txt")
}

# measure CASE DIR TARGET FILES...: every comparison on one project (TARGET: the .vbp or folder
# given to tolvane; FILES: the source files, relative to DIR, for the reference commands).
measure() {
    local case=$1 dir=$2 target=$3
    shift 3
    local files="$*"
    cases+=("$case")
    # A small project may have no file of one kind (no forms): its pattern matches nothing.
    extra["bytes@$case"]=$(cd "$dir" && { cat $files 2>/dev/null || true; } | wc -c)
    local work=$out/work-$case rel=${target#"$dir"/}
    [[ $rel == "$target" ]] && rel=.
    if wants count; then
        bench count "$case" "" \
            -n count "$tolvane count --quiet $target" \
            -n cat-wc "cd $dir && cat $files | wc -l"
        peak count "$case" "$tolvane" count --quiet "$target"
    fi
    # Rewrites run on a fresh copy each time; the copy is made and synced before the clock starts.
    if wants number; then
        bench number "$case" "rm -rf $work && cp -a $dir $work && sync" \
            -n number "$tolvane number --quiet $work/$rel" \
            -n sed-sync "cd $work && sed -i 's/\$//' $files && sync"
    fi
    if wants unnumber; then
        # Unnumber has most to do on a numbered project.
        local numbered=$out/numbered-$case
        rm -rf "$numbered" && cp -a "$dir" "$numbered"
        "$tolvane" number --quiet "$numbered/$rel" >/dev/null
        bench unnumber "$case" "rm -rf $work && cp -a $numbered $work && sync" \
            -n unnumber "$tolvane unnumber --quiet $work/$rel" \
            -n sed-sync-n "cd $work && sed -i 's/\$//' $files && sync"
        rm -rf "$numbered"
    fi
    rm -rf "$work"
    if wants stack; then
        bench stack "$case" "" \
            -n stack "$tolvane stack --dry-run --quiet $target" \
            -n count-s "$tolvane count --quiet $target"
    fi
    if wants unused; then
        bench unused "$case" "" \
            -n unused "$tolvane unused --dry-run --quiet $target" \
            -n count-u "$tolvane count --quiet $target"
        peak unused "$case" "$tolvane" unused --dry-run --quiet "$target"
    fi
}

vbpFiles="SistemaComercial.vbp Forms/*.frm Modulos/*.bas Classes/*.cls"

for size in $sizes; do
    tag=$(label "$size")
    project=$out/p$tag
    echo
    echo "== generating $tag lines into $project"
    rm -rf "$project"
    "$generator" --lines "$size" --out "$project"
    lines[$tag]=$size
    measure "$tag" "$project" "$project/SistemaComercial.vbp" $vbpFiles
    rm -rf "$project"
done

if [[ $special == 1 ]]; then
    # One module near the VB6 editor's limit of 65,534 lines.
    project=$out/big-module
    rm -rf "$project"
    "$generator" --lines 64000 --file-lines 64000 --out "$project"
    lines[big-module]=64000
    measure big-module "$project" "$project/SistemaComercial.vbp" SistemaComercial.vbp Modulos/*.bas
    rm -rf "$project"

    # One module declaring 30,000 names (public, private and constants), every other one used.
    project=$out/many-names
    rm -rf "$project" && mkdir -p "$project"
    awk 'BEGIN {
        printf "Attribute VB_Name = \"modNomes\"\r\nOption Explicit\r\n"
        for (i = 1; i <= 30000; i++) {
            k = i % 3
            if (k == 0) printf "Public gValor%05d As Long\r\n", i
            else if (k == 1) printf "Private m_valor%05d As String\r\n", i
            else printf "Public Const kLimite%05d As Long = %d\r\n", i, i
        }
        printf "Public Sub Usa()\r\n"
        for (i = 1; i <= 30000; i += 2) {
            k = i % 3
            if (k == 0) printf "    gValor%05d = gValor%05d + 1\r\n", i, i
            else if (k == 1) printf "    m_valor%05d = \"x\"\r\n", i
            else printf "    Debug.Print kLimite%05d\r\n", i
        }
        printf "End Sub\r\n"
    }' >"$project/modNomes.bas"
    lines[many-names]=$(wc -l <"$project/modNomes.bas")
    measure many-names "$project" "$project/modNomes.bas" modNomes.bas
    rm -rf "$project"

    # A folder of 20,000 small modules of 50 lines each.
    project=$out/many-files
    rm -rf "$project" && mkdir -p "$project"
    awk -v dir="$project" 'BEGIN {
        for (m = 1; m <= 20000; m++) {
            f = sprintf("%s/modItem%05d.bas", dir, m)
            printf "Attribute VB_Name = \"modItem%05d\"\r\nOption Explicit\r\n", m > f
            printf "Private Const kMaximo As Long = %d\r\n", m >> f
            printf "Public gTotal%05d As Long\r\n", m >> f
            printf "Private m_nome As String\r\n\r\n", m >> f
            printf "Public Function Soma%05d(ByVal n As Long) As Long\r\n", m >> f
            printf "    Dim i As Long\r\n    Dim acumulado As Long\r\n" >> f
            printf "    qvPUSH \"modItem%05d\", \"Soma%05d\"\r\n", m, m >> f
            printf "    On Error GoTo Erro\r\n" >> f
            for (j = 1; j <= 30; j++)
                printf "    acumulado = acumulado + n * %d \047 passo %d da soma\r\n", j, j >> f
            printf "    If acumulado > kMaximo Then acumulado = kMaximo\r\n" >> f
            printf "    Soma%05d = acumulado\r\n", m >> f
            printf "    qvPOP \"modItem%05d\", \"Soma%05d\"\r\n", m, m >> f
            printf "    Exit Function\r\nErro:\r\n    m_nome = \"\"\r\n" >> f
            printf "    qvPOP \"modItem%05d\", \"Soma%05d\"\r\nEnd Function\r\n", m, m >> f
            close(f)
        }
    }'
    lines[many-files]=$(cat "$project"/*.bas | wc -l)
    measure many-files "$project" "$project" '*.bas'
    rm -rf "$project"
fi

# Summary
summary=$out/summary.md
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a != "" && b > 0) printf "%.2f", a / b; else print "-" }'; }
secs() { awk -v a="$1" 'BEGIN { if (a == "") print "-"; else printf "%.3f", a }'; }
verdict() { # ratio target
    awk -v v="$1" -v t="$2" 'BEGIN { if (v == "-" || v == "") print "-"; else print (v <= t ? "ok" : "MISSED") }'
}
{
    echo "# Benchmark summary"
    echo
    echo "Whole commands timed with hyperfine, best of $runs runs after one warm-up; peak memory"
    echo "with /usr/bin/time -v. $(date -u '+%Y-%m-%d %H:%M UTC'); $(nproc) cores,"
    echo "load average $(cut -d' ' -f1-3 /proc/loadavg) at the end."
    echo
    echo "The CPU ratio (user + system time, mean of the runs) is the steadier one on a loaded machine."
    echo
    echo "| Case | Lines | Comparison | Tolvane (s) | Floor (s) | Ratio | CPU ratio | Target | |"
    echo "|---|---|---|---|---|---|---|---|---|"
    for case in "${cases[@]}"; do
        row() { # label name floor target
            local a=${best[$2@$case]:-} b=${best[$3@$case]:-} r c
            [[ -z $a || -z $b ]] && return
            r=$(ratio "$a" "$b")
            c=$(ratio "${cpu[$2@$case]:-}" "${cpu[$3@$case]:-}")
            echo "| $case | ${lines[$case]} | $1 | $(secs "$a") | $(secs "$b") | $r | $c | <= $4 | $(verdict "$r" "$4") |"
        }
        row "count vs cat \| wc -l" count cat-wc 1.3
        row "number vs sed -i + sync" number sed-sync 1.1
        row "unnumber vs sed -i + sync" unnumber sed-sync-n 1.1
        row "stack vs count" stack count-s 2
        row "unused vs count" unused count-u 5
    done
    echo
    echo "Peak memory (MB) against the size of the files:"
    echo
    echo "| Case | Files (MB) | count (MB) | unused (MB) |"
    echo "|---|---|---|---|"
    mb() { awk -v a="$1" 'BEGIN { if (a == "") print "-"; else printf "%.1f", a / 1048576 }'; }
    for case in "${cases[@]}"; do
        echo "| $case | $(mb "${extra[bytes@$case]}") | $(mb "${extra[rss-count@$case]:-}") | $(mb "${extra[rss-unused@$case]:-}") |"
    done
    set -- $sizes
    if (($# >= 2)); then
        echo
        echo "Scale: seconds per million lines at each size, wall (best run) and CPU (linear when"
        echo "the figures stay level):"
        echo
        header="| Command |" rule="|---|"
        for size in $sizes; do header+=" $(label "$size") |"; rule+="---|"; done
        echo "$header"
        echo "$rule"
        for cmd in count number unnumber stack unused; do
            for kind in wall cpu; do
                row="| $cmd ($kind) |" any=0
                for size in $sizes; do
                    if [[ $kind == wall ]]; then t=${best[$cmd@$(label "$size")]:-}
                    else t=${cpu[$cmd@$(label "$size")]:-}; fi
                    [[ -n $t ]] && any=1
                    row+=" $(awk -v t="$t" -v n="$size" 'BEGIN { if (t == "") print "-"; else printf "%.3f", t / (n / 1e6) }') |"
                done
                ((any)) && echo "$row"
            done
        done
    fi
} >"$summary"
echo
cat "$summary"
