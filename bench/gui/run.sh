#!/usr/bin/env bash
# A tool run in the main window against the same run without a window, on generated projects.
#
#   bench/gui/run.sh [BUILD_DIR]      BUILD_DIR defaults to build/ (needs gui_run_bench and
#                                     gen_vbproject: ninja -C build gui_run_bench gen_vbproject)
# Environment: BENCH_SIZES (default "100000 1000000"), BENCH_RUNS (default 7).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$(dirname "$here")")
build=${1:-build}
[[ $build = /* ]] || build="$root/$build"
out=$root/bench/out
mkdir -p "$out"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
for size in ${BENCH_SIZES:-100000 1000000}; do
    dir=$out/gui-$size
    [[ -f $dir/SistemaComercial.vbp ]] || "$build/gen_vbproject" --lines "$size" --out "$dir" 2>/dev/null
    for tool in number unnumber stack count unused; do
        echo "== $size lines"
        "$build/gui_run_bench" "$dir/SistemaComercial.vbp" --tool "$tool" --runs "${BENCH_RUNS:-7}" 2>/dev/null
    done
done
