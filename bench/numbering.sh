#!/usr/bin/env bash
# Times "tolvane number" and "tolvane unnumber" (open, edit every component, save durably) on
# generated projects of 100,000 and 1,000,000 lines, against "sed -i" rewriting every line of
# the same files followed by "sync". Every run starts from a fresh copy of the project.
#
# usage: bench/numbering.sh [BUILD_DIR] [WORK_DIR]      (needs hyperfine)
set -euo pipefail
build=$(realpath "${1:-build}")
work=${2:-$(mktemp -d /tmp/tolvane-numbering-bench.XXXXXX)}
mkdir -p "$work"
cd "$work"
tolvane="$build/tolvane"
runs=${RUNS:-5}

sources="find w -type f \\( -name '*.bas' -o -name '*.cls' -o -name '*.frm' -o -name '*.ctl' \\)"
for size in 100000 1000000; do
    if [ ! -d "p$size" ]; then
        "$build/gen_vbproject" --lines "$size" --seed 1 --out "p$size" >/dev/null
        cp -a "p$size" "n$size"
        "$tolvane" number -q "n$size" >/dev/null
    fi
    fresh="rm -rf w && cp -a p$size w && sync"
    numbered="rm -rf w && cp -a n$size w && sync"
    hyperfine -N --runs "$runs" --export-markdown "numbering-$size.md" \
        --prepare "bash -c '$fresh'" -n "sed -i + sync, $size lines" \
        "bash -c \"$sources -exec sed -i 's/^/ /' {} + && sync\"" \
        --prepare "bash -c '$fresh'" -n "tolvane number, $size lines" "$tolvane number -q w" \
        --prepare "bash -c '$numbered'" -n "tolvane unnumber, $size lines" "$tolvane unnumber -q w"
done
rm -rf w
cat numbering-*.md
