#!/usr/bin/env bash
# Builds the fuzz targets with clang (AddressSanitizer, UndefinedBehaviorSanitizer, libFuzzer) and
# runs each for SECONDS (default 60), from seeds made of the sample project and a generated one.
# Usage: scripts/fuzz.sh [SECONDS] [TARGET...]
#   TARGET: fuzz_component, fuzz_project, fuzz_numbering, fuzz_tools (default: all four, one after
#   the other). The corpus grows in build-fuzz/corpus/TARGET; inputs that break a promise or crash
#   are written to build-fuzz/findings/ and make the script fail. Each run starts with the inputs
#   of fuzz/regressions/TARGET: every input a fuzzer once failed on, kept after its fix.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
((${#targets[@]})) || targets=(fuzz_component fuzz_project fuzz_numbering fuzz_tools)

bash scripts/install-deps.sh
missing=()
for p in clang-14 libclang-rt-14-dev; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    sudo=""
    [[ $(id -u) -ne 0 ]] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVANE_FUZZ=ON >/dev/null
ninja -C build-fuzz
[[ -d build-fuzz/seeds ]] || bash fuzz/seeds.sh build-fuzz/gen_vbproject build-fuzz/seeds
mkdir -p build-fuzz/findings

status=0
for t in "${targets[@]}"; do
    mkdir -p "build-fuzz/corpus/$t"
    echo "== $t: ${seconds} s"
    log="build-fuzz/$t.log"
    # An input that runs for a minute hangs: each takes well under a second, and the margin
    # keeps a machine that stalls for a while from passing for a finding.
    if ! ./build-fuzz/"$t" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=4096 -max_len=16384 \
            -dict=fuzz/vb6.dict -print_final_stats=1 -artifact_prefix="build-fuzz/findings/$t-" \
            "build-fuzz/corpus/$t" "build-fuzz/seeds/$t" "fuzz/regressions/$t" >"$log" 2>&1; then
        status=1
        grep -E "promise broken|ERROR|SUMMARY|Test unit written" -A3 "$log" | head -20
    fi
    grep -E "DONE|stat::number_of_executed_units" "$log" | tail -2
done
exit $status
