#!/usr/bin/env bash
# Runs the add-in inside the test host under Wine.
#   run.sh doctor VBHOST DLL TOLVANE               tolvane doctor on each profile's IDE, healthy and broken
#   run.sh connect VBHOST DLL                      registration, connection, click, failures, under
#                                                   each host profile (VBHOST_PROFILES: vb6 vba legacy)
#   run.sh tools VBHOST DLL TOLVANE PROJECT GEN [LINES]
#                                                   each tool inside the add-in against tolvane.exe,
#                                                   on PROJECT and on a generated one of LINES lines (100,000)
#   run.sh faults VBHOST DLL GEN [LINES]             every tool with the add-in's calls failing one by
#                                                   one, and the add-in disconnected inside a run
#   run.sh windows VBHOST DLL TOLVANE PROJECT [SHOTS]  the add-in's windows used as a user would, the
#                                                   files against tolvane.exe; BMP screenshots in SHOTS;
#                                                   under the profiles vb6 and vba
# Wine's output goes to files (piping it slows every run down); a run's output is printed after.
# Each run registers the add-in and reads the registry back: it does so in a Wine prefix of its
# own, made for the run and removed after it, so that two runs on one machine (or another
# program registering in the shared prefix) cannot disturb each other.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/../../scripts/wine-env.sh"
tolvane_wine_own_prefix
mode=$1 vbhost=$2 dll=$3
work="$(mktemp -d)"
# The Wine server stays up between the runs that follow each other (no wineserver -w between
# them: starting a server per run is the slow part).
trap 'tolvane_wine_drop_prefix; rm -rf "$work"' EXIT

case $mode in
register)
    # tolvane.exe register, the add-in found and loaded as the IDE would, then unregister.
    tolvane=$4
    failed=0
    if [[ ${TOLVANE_WINE_BITS:-32} == 64 ]]; then
        # The 64-bit build (run.sh register VBHOST DLL TOLVANE BUILD-WIN32): installed as the
        # installer lays it out, the 32-bit tolvane.exe and Tolvane.dll with the 64-bit DLL as
        # x64\Tolvane.dll; the 32-bit tolvane.exe registers both, and the 64-bit host, playing
        # 64-bit Office's VBA editor, finds the add-in in Addins64 and loads the x64 DLL.
        build32=$5
        mkdir -p "$work/inst/x64"
        cp "$build32/tolvane.exe" "$build32/Tolvane.dll" "$work/inst/"
        cp "$dll" "$work/inst/x64/Tolvane.dll"
        x64dll=$(winpath "$work/inst/x64/Tolvane.dll")
        run_wine "$work/reg.out" "$work/inst/tolvane.exe" register || { echo "FAIL: tolvane.exe register"; cat "$work/reg.out"*; exit 1; }
        VBHOST_PROFILE=vba run_wine "$work/inst.out" "$vbhost" "$x64dll" installed || failed=1
        cat "$work/inst.out"
        run_wine "$work/unreg.out" "$work/inst/tolvane.exe" unregister || { echo "FAIL: tolvane.exe unregister"; cat "$work/unreg.out"*; failed=1; }
        VBHOST_PROFILE=vba run_wine "$work/uninst.out" "$vbhost" "$x64dll" uninstalled || failed=1
        cat "$work/uninst.out"
        exit $failed
    fi
    run_wine "$work/reg.out" "$tolvane" register || { echo "FAIL: tolvane.exe register"; cat "$work/reg.out"*; exit 1; }
    grep -q "Registro concluído!" "$work/reg.out" || { echo "FAIL: no Registro concluído!"; failed=1; }
    run_wine "$work/inst.out" "$vbhost" "$(winpath "$dll")" installed || failed=1
    cat "$work/inst.out"
    run_wine "$work/unreg.out" "$tolvane" unregister || { echo "FAIL: tolvane.exe unregister"; cat "$work/unreg.out"*; failed=1; }
    run_wine "$work/uninst.out" "$vbhost" "$(winpath "$dll")" uninstalled || failed=1
    cat "$work/uninst.out"
    # One IDE at a time: --vb6 and --vba write their own lists; unregistering one keeps the
    # class while the other's list names it.
    vb6_key='HKCU\Software\Microsoft\Visual Basic\6.0\Addins\Tolvane.Connect'
    vba_key='HKCU\Software\Microsoft\VBA\VBE\6.0\Addins\Tolvane.Connect'
    vba64_key='HKCU\Software\Microsoft\VBA\VBE\6.0\Addins64\Tolvane.Connect'
    class_key='HKCU\Software\Classes\CLSID\{B14F4539-4050-45D4-8395-F8A97BC34C00}'
    state() { # which of the keys exist, as "vb6 vba vba64 class" with 0/1 each
        local out="" key
        for key in "$vb6_key" "$vba_key" "$vba64_key" "$class_key"; do
            if wine reg query "$key" >"$work/q.out" 2>&1; then out+="1"; else out+="0"; fi
        done
        printf '%s' "$out"
    }
    step() { # description, tolvane arguments, expected state
        local what=$1 expected=$3 got
        # shellcheck disable=SC2086
        run_wine "$work/step.out" "$tolvane" $2 || { echo "FAIL: $what: tolvane $2"; cat "$work/step.out"*; failed=1; return; }
        got=$(state)
        if [[ $got == "$expected" ]]; then echo "ok: $what ($got)"; else echo "FAIL: $what: keys $got, expected $expected"; failed=1; fi
    }
    step "register --vb6: VB6's list and the class" "register --vb6" 1001
    step "register --vba: the VBA editor's list too, no Addins64 without a 64-bit Windows and DLL" "register --vba" 1101
    run_wine "$work/q.out" reg query "$vba_key" /v LoadBehavior
    if grep -q "0x3" "$work/q.out"; then echo "ok: the VBA editor's LoadBehavior is 3"; else echo "FAIL: LoadBehavior"; cat "$work/q.out"; failed=1; fi
    step "unregister --vba: the VBA list goes, the class stays for VB6" "unregister --vba" 1001
    step "register --vba, unregister --vb6: the class stays for the VBA editor" "register --vba" 1101
    step "unregister --vb6" "unregister --vb6" 0101
    step "unregister: nothing left" "unregister" 0000
    exit $failed
    ;;
register64)
    # On 64-bit Windows (a WINEARCH=win64 prefix of its own): the 32-bit class in the 32-bit
    # registry view and the x64 DLL's in the 64-bit one, neither replacing the other; the
    # ProgID and the type library in both; the VBA editor's Addins64 list only with the x64 DLL;
    # unregistering one IDE keeps what the other needs. tolvane.exe never loads the x64 DLL, so
    # a file with a 64-bit PE header stands for it.
    tolvane=$4
    if [[ ! -e /usr/lib/wine/wine64 ]] && ! command -v wine64 >/dev/null; then
        echo "SKIP: no 64-bit Wine"; exit 77
    fi
    # A 64-bit prefix of its own, copied from the 64-bit template, in place of the 32-bit one.
    tolvane_wine_drop_prefix
    tolvane_wine_bits 64
    tolvane_wine_own_prefix
    mkdir -p "$work/inst/x64"
    cp "$tolvane" "$dll" "$work/inst/"
    python3 -c 'import struct, sys
sys.stdout.buffer.write(b"MZ" + bytes(58) + struct.pack("<I", 64) + b"PE\0\0" + struct.pack("<H", 0x8664) + bytes(18))' \
        >"$work/inst/x64/$(basename "$dll")"
    inst_exe="$work/inst/$(basename "$tolvane")"
    clsid='{B14F4539-4050-45D4-8395-F8A97BC34C00}'
    lib='HKCU\Software\Classes\TypeLib\{DA35B5FD-47AA-4C3C-8630-F1DFDFEF158F}\1.0\0'
    failed=0
    q() { if wine reg query "$@" >"$work/q.out" 2>&1; then printf 1; else printf 0; fi; }
    keys() { # VB6 list, VBA Addins, Addins64, class 32-bit view, 64-bit view, ProgID 32, 64, type library win32, win64
        q 'HKCU\Software\Microsoft\Visual Basic\6.0\Addins\Tolvane.Connect'
        q 'HKCU\Software\Microsoft\VBA\VBE\6.0\Addins\Tolvane.Connect'
        q 'HKCU\Software\Microsoft\VBA\VBE\6.0\Addins64\Tolvane.Connect'
        q "HKCU\Software\Classes\CLSID\\$clsid" /reg:32
        q "HKCU\Software\Classes\CLSID\\$clsid" /reg:64
        q 'HKCU\Software\Classes\Tolvane.Connect' /reg:32
        q 'HKCU\Software\Classes\Tolvane.Connect' /reg:64
        q "$lib\win32" /reg:32
        q "$lib\win64" /reg:64
    }
    step() { # description, tolvane arguments, expected keys
        local got
        # shellcheck disable=SC2086
        run_wine "$work/step.out" "$inst_exe" $2 || { echo "FAIL: $1: tolvane $2"; cat "$work/step.out"*; failed=1; return; }
        got=$(keys)
        if [[ $got == "$3" ]]; then echo "ok: $1 ($got)"; else echo "FAIL: $1: keys $got, expected $3"; failed=1; fi
    }
    server() { # view: the InprocServer32 of that view
        wine reg query "HKCU\Software\Classes\CLSID\\$clsid\InprocServer32" "/reg:$1" 2>/dev/null | tr -d '\r' | sed -n 's/.*REG_SZ *//p' | head -1 || true
    }
    step "register: both classes, both lists of the VBA editor, VB6's" register 111111111
    s32=$(server 32) s64=$(server 64)
    if [[ $s32 == *'\inst\Tolvane.dll' && $s64 == *'\inst\x64\Tolvane.dll' ]]; then
        echo "ok: the 32-bit view names the 32-bit DLL, the 64-bit view the x64 DLL"
    else
        echo "FAIL: 32-bit view: $s32, 64-bit view: $s64"; failed=1
    fi
    status=0
    run_wine "$work/doctor.json" "$inst_exe" doctor --json || status=$?
    if python3 - "$work/doctor.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1], encoding="utf-8"))
v = r["vba"]
ok = (v["addIns"]["class"]["bits"] == 32 and v["addIns64"]["class"]["bits"] == 64
      and v["addIns64"]["values"]["LoadBehavior"] == 3
      and r["registration"]["class"]["bits"] == 32 and r["registration"]["class"]["loads"])
sys.exit(0 if ok else 1)
PY
    then echo "ok: doctor reads each list's class in its own view"; else echo "FAIL: doctor on 64-bit Windows"; head -c 3000 "$work/doctor.json"; failed=1; fi
    step "unregister --vba: the 64-bit class and the VBA lists go, VB6 keeps the 32-bit class" "unregister --vba" 100101110
    step "unregister: nothing left" unregister 000000000
    mv "$work/inst/x64" "$work/inst/x64.off"
    step "register without the x64 DLL: no 64-bit class, no Addins64" register 110101110
    step "unregister" unregister 000000000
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
    if [[ ${TOLVANE_WINE_BITS:-32} == 64 ]]; then
        # The 64-bit build (run.sh doctor VBHOST DLL TOLVANE BUILD-WIN32): installed as the
        # installer lays it out (the 32-bit tolvane.exe and DLL, this DLL as x64\Tolvane.dll),
        # doctor finds 64-bit Office's list and its class in the 64-bit view, naming the x64 DLL.
        build32=$5
        mkdir -p "$work/inst/x64"
        cp "$build32/tolvane.exe" "$build32/Tolvane.dll" "$work/inst/"
        cp "$dll" "$work/inst/x64/Tolvane.dll"
        inst_exe="$work/inst/tolvane.exe"
        run_wine "$work/reg.out" "$inst_exe" register || { echo "FAIL: register"; cat "$work/reg.out"*; exit 1; }
        doctor "64-bit Windows: Addins64 and the x64 DLL's class in the 64-bit view" '
            r["vba"]["addIns64"]["present"] and r["vba"]["addIns64"]["values"]["LoadBehavior"] == 3
            ; r["vba"]["addIns64"]["class"]["bits"] == 64 and r["vba"]["addIns64"]["class"]["view"] == "64-bit"
            ; r["vba"]["addIns64"]["class"]["inprocServer32"].lower().endswith("\\x64\\tolvane.dll")
            ; r["vba"]["addIns"]["class"]["bits"] == 32
            ; not any("64" in p["problem"] for p in r["problems"])'
        run_wine "$work/unreg.out" "$inst_exe" unregister || failed=1
        exit $failed
    fi
    run_wine "$work/reg.out" "$inst_exe" register || { echo "FAIL: register"; cat "$work/reg.out"*; exit 1; }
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
    # The VBA editor's side: 32-bit Office (its InstallRoot in the registry) without VB6.
    run_wine "$work/ide.out" "$vbhost" "$(winpath "$dll")" ide-uninstall || failed=1
    office_key='HKLM\Software\Microsoft\Office\16.0\Common\InstallRoot'
    run_wine "$work/reg.out" reg add "$office_key" /v Path /d 'C:\Program Files\Microsoft Office\root\Office16\' /f
    run_wine "$work/reg.out" "$inst_exe" register --vba || { echo "FAIL: register --vba"; cat "$work/reg.out"*; failed=1; }
    doctor "VBA: 32-bit Office without VB6, registered --vba: ready" '
        rc == 0 and r["ready"] and r["vba"]["office"]["found"] and r["vba"]["office"]["bits"] == [32]
        ; r["vba"]["addIns"]["present"] and r["vba"]["addIns"]["values"]["LoadBehavior"] == 3
        ; r["vba"]["addIns"]["values"]["FriendlyName"] == "Tolvane"
        ; r["vba"]["addIns"]["class"]["bits"] == 32 and r["vba"]["addIns"]["class"]["present"]
        ; any("VB6 is not installed" in w["problem"] for w in r["warnings"])'
    run_wine "$work/reg.out" reg add "HKCU\Software\Microsoft\VBA\VBE\6.0\Addins\Tolvane.Connect" /v LoadBehavior /t REG_DWORD /d 0 /f
    doctor "VBA: LoadBehavior 0 (unloaded, or disabled after a failed connection)" '
        rc == 0 and any("LoadBehavior is not 3" in w["problem"] for w in r["warnings"])'
    run_wine "$work/reg.out" reg delete "HKCU\Software\Microsoft\VBA\VBE\6.0\Addins\Tolvane.Connect" /f
    doctor "VBA: the editor's list entry missing" '
        rc == 1 and has("VBA editor'"'"'s add-in list for 32-bit Office", "tolvane register --vba")'
    run_wine "$work/reg.out" "$inst_exe" register --vba || failed=1
    mv "$work/inst/$(basename "$dll")" "$work/inst/gone.dll"
    doctor "VBA: the DLL missing" 'rc == 1 and has("which does not exist", "tolvane register --vba")'
    mv "$work/inst/gone.dll" "$work/inst/$(basename "$dll")"
    run_wine "$work/unreg.out" "$inst_exe" unregister || failed=1
    run_wine "$work/reg.out" reg delete "HKLM\Software\Microsoft\Office" /f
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
faults)
    # On a generated project of LINES lines (10,000). Its watchdog ends a run that hangs; the
    # timeout ends a host that hangs outside a run.
    gen=$4 lines=${5:-10000}
    mkdir -p "$work/gen"
    run_wine "$work/gen.out" "$gen" --lines "$lines" --out "$(winpath "$work/gen")" || { cat "$work/gen.out"; exit 1; }
    project=$work/gen
    cp -r "$project" "$work/project"
    status=0
    timeout 600 wine "$vbhost" "$(winpath "$dll")" faults "$(winpath "$work/project")" \
        >"$work/out" 2>"$work/err" || status=$?
    # The checks that passed are many: the failures, the totals and the table.
    grep -a -E '^(FAIL|fault table|ok: [a-z]+: [0-9]+ failing|ok: the trace)|failure' "$work/out" || true
    ((status == 0)) || { echo "vbhost exit $status"; tail -20 "$work/err"; exit 1; }
    # Nothing written to the project's files.
    diff -r -q "$project" "$work/project" || { echo "FAIL: the project's files changed"; exit 1; }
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
    # The VBA editor's projects (document modules, a UserForm, Access's form and report modules),
    # with another project listed first: the tools run on the active one.
    for example in Excel Access; do
        cp -r "$project/../VBA/$example" "$work/vba-$example"
        VBHOST_PROFILE=vba compare "vba-$example"
    done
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
