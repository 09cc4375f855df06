#!/usr/bin/env bash
# Runs the add-in inside the test host under Wine.
#   run.sh connect VBHOST DLL                      registration, connection, click, failures, under
#                                                   each host profile (VBHOST_PROFILES: vb6 vba legacy)
#   run.sh tools VBHOST DLL TOLVANE PROJECT GEN [LINES]
#                                                   each tool inside the add-in against tolvane.exe,
#                                                   on PROJECT and on a generated one of LINES lines (100,000)
#   run.sh windows VBHOST DLL TOLVANE PROJECT [SHOTS]  the add-in's windows used as a user would, the
#                                                   files against tolvane.exe; BMP screenshots in SHOTS;
#                                                   under the profiles vb6 and vba
# Wine's output goes to files (piping it slows every run down); a run's output is printed after.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/../../scripts/wine-env.sh"
tolvane_wine_prefix >/dev/null
mode=$1 vbhost=$2 dll=$3
work="$(mktemp -d)"
winpath() { printf 'Z:%s' "${1//\//\\}"; }

run_wine() { # output file, then the command; returns the command's status
    local out=$1; shift
    local status=0
    wine "$@" >"$out" 2>"$out.err" || status=$?
    return $status
}
# The Wine server stays up between the runs that follow each other (no wineserver -w between
# them: starting a server per run is the slow part).
trap 'rm -rf "$work"' EXIT

case $mode in
register)
    # tolvane.exe register, the add-in found and loaded as the IDE would, then unregister.
    tolvane=$4
    failed=0
    run_wine "$work/reg.out" "$tolvane" register || { echo "FAIL: tolvane.exe register"; cat "$work/reg.out"*; exit 1; }
    grep -q "Registro concluído!" "$work/reg.out" || { echo "FAIL: no Registro concluído!"; failed=1; }
    run_wine "$work/inst.out" "$vbhost" "$(winpath "$dll")" installed || failed=1
    cat "$work/inst.out"
    run_wine "$work/unreg.out" "$tolvane" unregister || { echo "FAIL: tolvane.exe unregister"; cat "$work/unreg.out"*; failed=1; }
    run_wine "$work/uninst.out" "$vbhost" "$(winpath "$dll")" uninstalled || failed=1
    cat "$work/uninst.out"
    exit $failed
    ;;
connect)
    # The message boxes of a failed connection need a display (the host puts them on a desktop
    # of its own, so a display-less desktop left by another Wine program does not hide them).
    # Once per IDE the host plays (VBHOST_PROFILE).
    failed=0
    for profile in ${VBHOST_PROFILES:-vb6 vba legacy}; do
        status=0
        VBHOST_PROFILE=$profile xvfb-run -a -s "-screen 0 1024x768x24" wine "$vbhost" "$(winpath "$dll")" connect \
            >"$work/out" 2>"$work/err" || status=$?
        cat "$work/out"
        ((status == 0)) || { echo "vbhost exit $status (profile $profile)"; tail -20 "$work/err"; failed=1; }
    done
    exit $failed
    ;;
windows)
    tolvane=$4 project=$5 shots=${6:-}
    # Once per IDE whose click source differs (VBHOST_PROFILE); screenshots from the first.
    profiles=${VBHOST_PROFILES:-vb6 vba}
    if [[ -z ${TOLVANE_WINDOWS_PROFILE:-} ]]; then
        failed=0
        for profile in $profiles; do
            echo "profile $profile"
            TOLVANE_WINDOWS_PROFILE=$profile bash "$0" "$@" || failed=1
            shots=""
            set -- "${@:1:5}"
        done
        exit $failed
    fi
    export VBHOST_PROFILE=$TOLVANE_WINDOWS_PROFILE
    cp -r "$project" "$work/addin"
    cp -r "$project" "$work/cli"
    args=("$(winpath "$dll")" windows "$(winpath "$work/addin")" "$(winpath "$work/report")")
    [[ -n $shots ]] && args+=("$(winpath "$shots")")
    status=0
    xvfb-run -a -s "-screen 0 1280x1024x24" wine "$vbhost" "${args[@]}" >"$work/out" 2>"$work/err" || status=$?
    cat "$work/out"
    ((status == 0)) || { echo "vbhost exit $status"; tail -20 "$work/err"; exit 1; }
    # The command line on the same project, in the order the windows ran the tools: numbers
    # added, the stack check, the count, numbers removed, numbers added (the run the window was
    # closed in). The analysis' comment was taken back by the host.
    : >"$work/cli.log"
    for tool in number stack count unnumber number; do
        run_wine "$work/cli.out" "$tolvane" "$tool" "$(winpath "$work/cli")" || true
        cat "$work/cli.out" >>"$work/cli.log"
    done
    failed=0
    if ! diff -r -q "$work/cli" "$work/addin" >"$work/diff"; then
        echo "FAIL: the files differ from tolvane.exe's"; head -20 "$work/diff"; failed=1
    else
        echo "ok: the files are tolvane.exe's"
    fi
    # frmLog's lines, times aside, are lines the command line printed.
    grep -a $'^log\t' "$work/report" | cut -f2- | sed -E 's/[0-9]{2}:[0-9]{2}:[0-9]{2}/TIME/g' | tr -d '\r' \
        >"$work/host.log" || true
    sed -E 's/[0-9]{2}:[0-9]{2}:[0-9]{2}/TIME/g' "$work/cli.log" | tr -d '\r' >"$work/cli.masked"
    missing=$(grep -vxF -f "$work/cli.masked" "$work/host.log" || true)
    if [[ -n $missing || ! -s $work/host.log ]]; then
        echo "FAIL: frmLog lines not printed by tolvane.exe:"; echo "$missing" | head; failed=1
    else
        echo "ok: frmLog's $(wc -l <"$work/host.log") lines are tolvane.exe's"
    fi
    exit $failed
    ;;
tools)
    tolvane=$4 project=$5 gen=$6 lines=${7:-100000}
    failed=0
    # One line per unused entry: list, module, routine (local lists only), name, line.
    unused_from_json() {
        python3 -c '
import json, sys
data = json.load(sys.stdin)
lists = [("UnusedPublicVars", "public", "variables"), ("UnusedModuleVars", "module", "variables"),
         ("UnusedLocalVars", "routine", "variables"), ("UnusedPublicConsts", "public", "constants"),
         ("UnusedModuleConsts", "module", "constants"), ("UnusedLocalConsts", "routine", "constants")]
for project in data if isinstance(data, list) else [data]:
    for name, scope, kind in lists:
        for e in project[scope][kind]:
            print("\t".join([name, e["module"], e.get("routine", ""), e["identifier"], str(e["line"])]))'
    }
    unused_from_report() {
        awk -F'\t' -v OFS='\t' '{ print $2, $3, ($2 ~ /Local/ ? $4 : ""), $5, $6 }'
    }
    compare() { # name of the input folder under $work
        local input=$1
        for tool in number unnumber stack count unused; do
            rm -rf "$work/cli" "$work/addin"
            cp -r "$work/$input" "$work/cli"
            cp -r "$work/$input" "$work/addin"
            local cli_status=0 host_status=0
            run_wine "$work/cli.out" "$tolvane" "$tool" "$(winpath "$work/cli")" || cli_status=$?
            run_wine "$work/host.out" "$vbhost" "$(winpath "$dll")" tool "$tool" "$(winpath "$work/addin")" \
                "$(winpath "$work/report")" || host_status=$?
            if ((host_status != 0)); then
                echo "FAIL: $input $tool: vbhost exit $host_status"; cat "$work/host.out"; failed=1; continue
            fi
            if ! diff -r -q "$work/cli" "$work/addin" >"$work/diff"; then
                echo "FAIL: $input $tool: files differ from tolvane.exe"; head -20 "$work/diff"; failed=1; continue
            fi
            # The log lines, times aside, are the command line's.
            grep -a $'^log\t' "$work/report" | cut -f2- | sed -E 's/[0-9]{2}:[0-9]{2}:[0-9]{2}/TIME/g' \
                | tr -d '\r' >"$work/host.log" || true
            sed -E 's/[0-9]{2}:[0-9]{2}:[0-9]{2}/TIME/g' "$work/cli.out" | tr -d '\r' >"$work/cli.log"
            local missing
            missing=$(grep -vxF -f "$work/cli.log" "$work/host.log" || true)
            if [[ -n $missing ]]; then
                echo "FAIL: $input $tool: log lines not printed by tolvane.exe:"; echo "$missing" | head; failed=1
                continue
            fi
            local entries=""
            if [[ $tool == unused ]]; then
                # The add-in's lists hold the entries "tolvane unused --json" gives, in its order.
                run_wine "$work/json.out" "$tolvane" unused --json "$(winpath "$work/$input")" || true
                unused_from_json <"$work/json.out" >"$work/cli.unused"
                grep -a $'^unused\t' "$work/report" | tr -d '\r' | unused_from_report >"$work/host.unused"
                if ! diff "$work/cli.unused" "$work/host.unused" >"$work/diff"; then
                    echo "FAIL: $input unused: entries differ from tolvane.exe unused --json"; head -20 "$work/diff"
                    failed=1; continue
                fi
                entries=", $(wc -l <"$work/host.unused") unused entries as tolvane.exe --json"
            fi
            echo "ok: $input $tool: same files as tolvane.exe (exit $cli_status), $(wc -l <"$work/host.log") log lines," \
                 "$(grep -a $'^invokes\t' "$work/report" | cut -f2 | tr -d '\r') calls on the host$entries"
        done
    }
    cp -r "$project" "$work/sample"
    compare sample
    # A generated project.
    mkdir -p "$work/gen"
    run_wine "$work/gen.out" "$gen" --lines "$lines" --out "$(winpath "$work/gen")" || { cat "$work/gen.out"; exit 1; }
    compare gen
    # Characters outside Windows-1252 survive a tool run inside the add-in.
    cp -r "$project" "$work/uni"
    status=0
    run_wine "$work/uni.out" "$vbhost" "$(winpath "$dll")" unicode "$(winpath "$work/uni")" || status=$?
    cat "$work/uni.out"
    ((status == 0)) || failed=1
    exit $failed
    ;;
esac
