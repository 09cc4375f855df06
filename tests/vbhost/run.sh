#!/usr/bin/env bash
# Runs the add-in inside the test host under Wine.
#   run.sh doctor VBHOST DLL TOLVANE               tolvane doctor on each profile's IDE, healthy and broken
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
doctor)
    # tolvane doctor against each profile's IDE (its folder and extensibility library as the
    # host registers them), then against broken registrations: the right problem and mend.
    tolvane=$4
    failed=0
    mkdir -p "$work/inst" "$work/other" "$work/VB98"
    cp "$tolvane" "$dll" "$work/inst/"
    cp "$dll" "$work/other/"
    : >"$work/VB98/VB6.EXE"
    inst_exe="$work/inst/$(basename "$tolvane")"
    clsid='{B14F4539-4050-45D4-8395-F8A97BC34C00}'
    doctor() { # name, then the checks (python over the report "r" and the exit status "rc")
        local name=$1 checks=$2 status=0
        run_wine "$work/doctor.json" "$inst_exe" doctor --json || status=$?
        if python3 - "$work/doctor.json" "$status" "$checks" <<'PY'
import json, sys
r = json.load(open(sys.argv[1], encoding="utf-8"))
rc = int(sys.argv[2])
problems = " | ".join(p["problem"] + " => " + p["mend"] for p in r["problems"])
def has(text, mend):
    return any(text in p["problem"] and mend in p["mend"] for p in r["problems"])
def holds(check):
    try:
        return eval(check)
    except (KeyError, TypeError, IndexError) as e:
        print("  error:", repr(e))
        return False
failed = [c.strip() for c in sys.argv[3].split(";") if c.strip() and not holds(c.strip())]
for c in failed:
    print("  not true:", c.strip())
if failed:
    print("  problems:", problems)
sys.exit(1 if failed else 0)
PY
        then echo "ok: doctor: $name"; else echo "FAIL: doctor: $name"; cat "$work/doctor.json.err" | tail -5; failed=1; fi
    }
    run_wine "$work/reg.out" "$inst_exe" register || { echo "FAIL: register"; cat "$work/reg.out"*; exit 1; }
    if [[ ${TOLVANE_WINE_BITS:-32} == 64 ]]; then
        # The 64-bit build: its DLL is 64-bit Office's, never VB6's (a 32-bit program). On the
        # VB6 side doctor names the DLL's bitness as the problem and the 32-bit DLL as the mend.
        VBHOST_PROFILE=vb6 run_wine "$work/ide.out" "$vbhost" "$(winpath "$dll")" ide-install "$(winpath "$work/VB98")" \
            || { echo "FAIL: vb6 IDE not installed"; cat "$work/ide.out"; failed=1; }
        doctor "64-bit: the DLL's bitness is VB6's problem, the 32-bit DLL the mend" '
            rc == 1 and not r["ready"] and r["registration"]["class"]["bits"] == 64
            ; r["ide"]["found"] and r["library"]["registered"]
            ; has("is not a 32-bit DLL", "--dll")'
        run_wine "$work/unreg.out" "$inst_exe" unregister || failed=1
        run_wine "$work/ide.out" "$vbhost" "$(winpath "$dll")" ide-uninstall || failed=1
        exit $failed
    fi
    for profile in vb6 vba legacy; do
        VBHOST_PROFILE=$profile run_wine "$work/ide.out" "$vbhost" "$(winpath "$dll")" ide-install "$(winpath "$work/VB98")" \
            || { echo "FAIL: $profile IDE not installed"; cat "$work/ide.out"; failed=1; }
        case $profile in
        vb6) doctor "vb6: ready, the library's own IDTExtensibility read and answered" '
            rc == 0 and r["ready"] and r["problems"] == []
            ; r["ide"]["found"] and r["ide"]["executablePresent"]
            ; r["library"]["registered"] and r["library"]["file"].lower().endswith("vbext.tlb")
            ; r["library"]["IDTExtensibility"]["iid"] == "{172435C2-9597-428C-A39F-8D66F953EF6B}"
            ; [m.split(" ")[0] for m in r["library"]["IDTExtensibility"]["members"]] == ["OnAddInsUpdate", "OnStartupComplete", "OnDisconnection", "OnConnection"]
            ; r["library"]["commandBarEvents"]["source"] == "{0002E198-0000-0000-C000-000000000046}" and r["library"]["commandBarEvents"]["clickDispId"] == 1
            ; r["library"]["vbProjectsItemTakesVariant"] is True
            ; r["registration"]["class"]["bits"] == 32 and r["registration"]["class"]["loads"]
            ; r["registration"]["addInList"]["values"]["LoadBehavior"] == 0
            ; r["registration"]["vbaddinIni"]["entry"] == "0"
            ; r["registration"]["class"]["interfaces"]["IDTExtensibility2 {B65AD801-ABAF-11D0-BB8B-00A0C90F2744}"]
            ; r["registration"]["class"]["interfaces"]["IDTExtensibility (the library'"'"'s) {172435C2-9597-428C-A39F-8D66F953EF6B}"]
            ; not r["registration"]["class"]["interfaces"]["IDTExtensibility (published) {0002E151-0000-0000-C000-000000000046}"]' ;;
        vba) doctor "vba: no VB6, no library; the published IDTExtensibility answered" '
            rc == 1 and not r["ready"] and len(r["problems"]) == 2
            ; has("VB6 is not installed", "tolvane doctor on the machine")
            ; has("extensibility library", "repair the VB6 installation")
            ; r["registration"]["class"]["interfaces"]["IDTExtensibility (published) {0002E151-0000-0000-C000-000000000046}"]' ;;
        legacy) doctor "legacy: the published IDTExtensibility read from the library" '
            rc == 0 and r["ready"]
            ; r["library"]["IDTExtensibility"]["iid"] == "{0002E151-0000-0000-C000-000000000046}" and r["library"]["IDTExtensibility"]["dual"]
            ; r["library"]["IDTExtensibility"]["members"] == ["OnConnection (DISPID 1)", "OnDisconnection (DISPID 2)", "OnAddInsUpdate (DISPID 3)", "OnStartupComplete (DISPID 4)"]
            ; r["registration"]["class"]["interfaces"]["IDTExtensibility (published) {0002E151-0000-0000-C000-000000000046}"]' ;;
        esac
    done
    # The text report: the same findings, the same exit status.
    status=0
    run_wine "$work/doctor.txt" "$inst_exe" doctor || status=$?
    if ((status == 0)) && grep -q "^ready: " "$work/doctor.txt" && grep -q "source: {0002E198" "$work/doctor.txt"; then
        echo "ok: doctor: the text report"
    else
        echo "FAIL: doctor: the text report (exit $status)"; cat "$work/doctor.txt"; failed=1
    fi
    # Broken registrations, each mended by tolvane register.
    mv "$work/inst/$(basename "$dll")" "$work/inst/gone.dll"
    doctor "the DLL missing" 'rc == 1 and has("does not exist", "tolvane register")'
    mv "$work/inst/gone.dll" "$work/inst/$(basename "$dll")"
    run_wine "$work/reg.out" reg add "HKCU\\Software\\Classes\\CLSID\\$clsid\\InprocServer32" /ve /d "$(winpath "$work/other/$(basename "$dll")")" /f
    doctor "the class pointing at another copy" 'rc == 1 and has("not at", "tolvane register") and len(r["problems"]) == 1'
    run_wine "$work/reg.out" reg delete "HKCU\\Software\\Microsoft\\Visual Basic\\6.0\\Addins\\Tolvane.Connect" /f
    doctor "the add-in list entry missing" 'rc == 1 and has("per-user add-in list", "tolvane register")'
    user=$(id -un)
    vstore="$WINEPREFIX/drive_c/users/$user/AppData/Local/VirtualStore/windows"
    mkdir -p "$vstore"
    printf '[Add-Ins32]\r\nOther.Connect=1\r\n' >"$vstore/vbaddin.ini"
    doctor "a virtualised vbaddin.ini without Tolvane" 'has("VirtualStore", "Tolvane.Connect=0")'
    rm -rf "$WINEPREFIX/drive_c/users/$user/AppData/Local/VirtualStore"
    run_wine "$work/reg.out" "$inst_exe" register || failed=1
    doctor "mended by tolvane register" 'rc == 0 and r["ready"]'
    # --log FILE / --log off: the add-in logs without TOLVANE_LOG in its environment.
    run_wine "$work/log.out" "$inst_exe" doctor --log "$(winpath "$work/addin.log")" || failed=1
    doctor "the log setting shown" 'r["log"]["setting"] is not None and r["log"]["setting"].endswith("addin.log")'
    run_wine "$work/installed.out" "$vbhost" "$(winpath "$work/inst/$(basename "$dll")")" installed || true
    if grep -q "OnConnection mode 1" "$work/addin.log" 2>/dev/null; then
        echo "ok: doctor --log: the add-in logs to the file set"
    else
        echo "FAIL: doctor --log: no log written"; cat "$work/installed.out"; failed=1
    fi
    run_wine "$work/log.out" "$inst_exe" doctor --log off || failed=1
    doctor "the log setting off" 'r["log"]["setting"] is None'
    # An install for every user: in effect where this user has no registration of their own,
    # which wins over it (as COM takes a user's class first).
    run_wine "$work/reg.out" "$inst_exe" register --all-users || { echo "FAIL: register --all-users"; cat "$work/reg.out"*; failed=1; }
    doctor "per-user and machine-wide: the per-user one in effect" '
        rc == 0 and r["registration"]["inEffect"] == "per-user" and r["registration"]["class"]["key"].startswith("HKCU")
        ; any("both for this user and for every user" in w["problem"] for w in r["warnings"])'
    run_wine "$work/unreg.out" "$inst_exe" unregister || failed=1
    doctor "machine-wide only: in effect and ready" '
        rc == 0 and r["ready"] and r["registration"]["inEffect"] == "machine-wide"
        ; r["registration"]["class"]["key"].startswith("HKLM") and r["registration"]["class"]["loads"]
        ; r["registration"]["addInList"]["key"].startswith("HKLM")'
    run_wine "$work/reg.out" reg delete "HKLM\\Software\\Microsoft\\Visual Basic\\6.0\\Addins\\Tolvane.Connect" /f
    doctor "machine-wide without its add-in list entry" 'rc == 1 and has("machine-wide add-in list", "--all-users")'
    run_wine "$work/unreg.out" "$inst_exe" unregister --all-users || failed=1
    doctor "nothing registered" 'rc == 1 and r["registration"]["inEffect"] is None and has("not registered", "tolvane register")'
    run_wine "$work/ide.out" "$vbhost" "$(winpath "$dll")" ide-uninstall || failed=1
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
# The rule id of each list, in the order the add-in reports them (kUnusedLists).
lists = [("unused-public-variable", "public", "variables"), ("unused-public-constant", "public", "constants"),
         ("unused-module-variable", "module", "variables"), ("unused-module-constant", "module", "constants"),
         ("unused-local-variable", "routine", "variables"), ("unused-local-constant", "routine", "constants")]
for project in data if isinstance(data, list) else [data]:
    for name, scope, kind in lists:
        for e in project[scope][kind]:
            print("\t".join([name, e["module"], e.get("routine", ""), e["identifier"], str(e["line"])]))'
    }
    unused_from_report() {
        awk -F'\t' -v OFS='\t' '{ print $2, $3, ($2 ~ /local/ ? $4 : ""), $5, $6 }'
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
