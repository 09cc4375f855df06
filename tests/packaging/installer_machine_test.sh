#!/usr/bin/env bash
# The Windows installer under Wine, as IT and build machines run it, silent:
#   installer_machine_test.sh BUILD-DIR OTHER-BUILD-DIR   (the 32-bit and 64-bit builds, in either
#       order: tolvane.exe, Tolvane.dll, comload.exe and versioninfo.exe of the 32-bit one; under
#       64-bit Wine, TOLVANE_WINE_BITS=64, BUILD-DIR is the 64-bit build)
# 1. The installer's own version resource: the project's version and the licence.
# 2. PATH, per user: the install folder added once (not doubled when the PATH holds it already),
#    taken out by the uninstall with every other entry as it was; a PATH that adding the folder
#    would make longer than Windows takes is left alone, one that just fits gets it; /NOPATH
#    leaves the PATH alone.
# 3. /ALLUSERS: the files in Program Files, the uninstall entry, the classes and the IDE's
#    add-in list under HKLM, the folder on the system's PATH; the add-in created by its ProgID
#    from the installed DLL; the uninstall leaves the registry (HKCU, HKLM\Software, both PATHs)
#    and the drive as they were.
# 4. A per-user and a machine-wide install side by side: removing the per-user one leaves the
#    machine-wide one working; removing that too leaves nothing.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "$1" && pwd)"
# $build: the 32-bit programs; $build64: the 64-bit add-in (see above).
if [[ ${TOLVANE_WINE_BITS:-32} == 64 ]]; then
    build64=$build build="$(cd "$2" && pwd)"
else
    build64="$(cd "$2" && pwd)"
fi
. "$root/tests/packaging/installer_lib.sh"
user_env='HKEY_CURRENT_USER\Environment'
system_env='HKEY_LOCAL_MACHINE\System\CurrentControlSet\Control\Session Manager\Environment'
user_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tolvane'
machine_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tolvane'

# PATH values through .reg files: a PATH of 32,000 characters does not fit on a command line.
# "get KEY" prints the Path value (REG_EXPAND_SZ or REG_SZ) or "<none>"; "set KEY TEXT" writes
# it as REG_EXPAND_SZ; "delete KEY" removes it.
pathvalue() {
    local action=$1 key=$2
    case $action in
    get)
        if ! wine reg export "$key" "$(winpath "$work/env.reg")" /y >/dev/null 2>&1; then
            printf '<none>'
            return
        fi
        python3 - "$work/env.reg" <<'PY'
import re, sys
text = open(sys.argv[1], 'rb').read().decode('utf-16').replace('\r\n', '\n')
text = re.sub(r'\\\n\s*', '', text)
m = re.search(r'^"path"=(?:hex\(2\):([0-9a-f,]*)|"((?:[^"\\]|\\.)*)")$', text, re.M | re.I)
if not m:
    sys.stdout.write('<none>')
elif m.group(1) is not None:
    data = bytes(int(x, 16) for x in m.group(1).split(',') if x)
    sys.stdout.write(data.decode('utf-16-le').rstrip('\0'))
else:
    sys.stdout.write(re.sub(r'\\(.)', r'\1', m.group(2)))
PY
        ;;
    set | delete)
        python3 - "$work/set.reg" "$key" "$action" "${3:-}" <<'PY'
import codecs, sys
file, key, action, text = sys.argv[1:5]
if action == 'delete':
    body = '"Path"=-'
else:
    body = '"Path"=hex(2):' + ','.join('%02x' % b for b in (text + '\0').encode('utf-16-le'))
reg = 'Windows Registry Editor Version 5.00\r\n\r\n[%s]\r\n%s\r\n' % (key, body)
open(file, 'wb').write(codecs.BOM_UTF16_LE + reg.encode('utf-16-le'))
PY
        wine reg import "$(winpath "$work/set.reg")" >/dev/null 2>&1 || fail "reg import of Path into $key"
        ;;
    esac
}

version=$(sed -nE 's/^project\(tolvane VERSION ([0-9.]+).*/\1/p' "$root/CMakeLists.txt")

# --- 1. The installer's version resource.
wine "$build/versioninfo.exe" "$(winpath "$setup")" >"$work/setup-version.txt" 2>&1 || true
for expected in "fixed.FileVersion=$version.0" "fixed.ProductVersion=$version.0" "ProductName=Tolvane" \
                "ProductVersion=$version" "FileVersion=$version" \
                "LegalCopyright=Copyright (c) 2026 the Tolvane developers. MIT License."; do
    tr -d '\r' <"$work/setup-version.txt" | grep -qxF -- "$expected" ||
        fail "the installer's version resource lacks '$expected': $(tr '\r\n' ' ' <"$work/setup-version.txt")"
done

# The snapshots also hold the system's PATH.
snapshot_more() { printf 'system PATH: %s\n' "$(pathvalue get "$system_env")"; }
install() { # what, then the installer's options
    local what=$1 status=0; shift
    run_wine "$work/setup.out" "$setup" /S "$@" || status=$?
    ((status == 0)) || fail "$what: installer exit $status"
}
expect_path() { # key, expected value, what
    local got
    got=$(pathvalue get "$1")
    [[ $got == "$2" ]] || fail "$3: PATH is '${got:0:200}' (${#got} characters), expected '${2:0:200}' (${#2} characters)"
}

local_appdata=$(wine cmd /c echo %LOCALAPPDATA% 2>/dev/null | tr -d '\r')
program_files=$(wine cmd /c echo %ProgramFiles% 2>/dev/null | tr -d '\r')
userdir="$local_appdata\\Programs\\Tolvane"
machinedir="$program_files\\Tolvane"
mkdir -p "$(dirname "$(winepath -u "$userdir" 2>/dev/null)")"
saved_system_path=$(pathvalue get "$system_env")
[[ $saved_system_path != '<none>' ]] || saved_system_path=""
snapshot before

# --- 2. PATH, per user.
install "default install"
expect_path "$user_env" "$userdir" "a user without a PATH, after the install"
uninstall "$userdir"
expect_path "$user_env" "<none>" "after the uninstall"

held="C:\\Ferramentas;$userdir\\;%USERPROFILE%\\bin"
pathvalue set "$user_env" "$held"
install "PATH holding the folder"
expect_path "$user_env" "$held" "a PATH that holds the folder (with a trailing backslash), after the install"
uninstall "$userdir"
expect_path "$user_env" "C:\\Ferramentas;%USERPROFILE%\\bin" "a PATH that held the folder, after the uninstall"
# As Windows stores a user's PATH: the folder written with a variable.
held="%LOCALAPPDATA%\\Programs\\Tolvane;C:\\Ferramentas"
pathvalue set "$user_env" "$held"
install "PATH holding the folder as %LOCALAPPDATA%"
expect_path "$user_env" "$held" "a PATH that holds the folder as %LOCALAPPDATA%\\..., after the install"
uninstall "$userdir"
expect_path "$user_env" "C:\\Ferramentas" "a PATH that held the folder as %LOCALAPPDATA%\\..., after the uninstall"

# Long PATHs: entries of 99 characters plus ';' up to the length wanted.
long_path() { # length
    python3 -c 'import sys
n = int(sys.argv[1]); parts = []; size = 0; i = 0
while size < n:
    e = "C:\\Pasta%05d\\" % i; e += "x" * (99 - len(e)); i += 1
    parts.append(e); size += len(e) + 1
s = ";".join(parts); sys.stdout.write(s[:n].rstrip(";\\") .ljust(n, "y"))' "$1"
}
limit=32766
over=$(long_path $((limit - ${#userdir})))  # adding ";folder" makes it one character too long
pathvalue set "$user_env" "$over"
install "PATH near the limit"
expect_path "$user_env" "$over" "a PATH that the folder would make too long, after the install"
uninstall "$userdir"
expect_path "$user_env" "$over" "a PATH that was too long for the folder, after the uninstall"
fits=$(long_path $((limit - ${#userdir} - 1)))  # ";folder" makes it exactly as long as allowed
pathvalue set "$user_env" "$fits"
install "PATH that just fits"
expect_path "$user_env" "$fits;$userdir" "a PATH that just fits the folder, after the install"
uninstall "$userdir"
expect_path "$user_env" "$fits" "a PATH that just fitted the folder, after the uninstall"
pathvalue delete "$user_env"

install "/NOPATH" /NOPATH
expect_path "$user_env" "<none>" "/NOPATH"
uninstall "$userdir"
snapshot per_user
same_as_before per_user "after the per-user installs and uninstalls"

# --- 3. /ALLUSERS.
install "/ALLUSERS" /ALLUSERS
for f in tolvane.exe Tolvane.dll uninstall.exe README.md LICENSE.txt THIRD-PARTY-NOTICES.txt; do
    [[ -f $(winepath -u "$machinedir" 2>/dev/null)/$f ]] || fail "/ALLUSERS: $f is not in $machinedir"
done
wine reg query "$machine_key" /v InstallLocation >"$work/q.txt" 2>&1 && grep -qF "$machinedir" "$work/q.txt" ||
    fail "/ALLUSERS: no uninstall entry under HKLM naming $machinedir"
wine reg query "$user_key" >/dev/null 2>&1 && fail "/ALLUSERS: an uninstall entry under HKCU"
expect_path "$system_env" "$saved_system_path;$machinedir" "/ALLUSERS: the system's PATH"
expect_path "$user_env" "<none>" "/ALLUSERS: the user's PATH"
run_wine "$work/comload.out" "$build/comload.exe" "$machinedir\\Tolvane.dll" ||
    fail "/ALLUSERS: the add-in from the machine's registration: $(tr -d '\r' <"$work/comload.out")"
install "/ALLUSERS update" /ALLUSERS  # goes where it went, PATH not doubled
expect_path "$system_env" "$saved_system_path;$machinedir" "/ALLUSERS update: the system's PATH"
uninstall "$machinedir"
run_wine "$work/comload.out" "$build/comload.exe" --absent ||
    fail "/ALLUSERS uninstalled: $(tr -d '\r' <"$work/comload.out")"
snapshot machine
same_as_before machine "after the machine-wide install and uninstall"

# --- 4. Side by side.
install "per user, beside" 
install "/ALLUSERS, beside" /ALLUSERS
uninstall "$userdir"
[[ -e $(winepath -u "$userdir" 2>/dev/null) ]] && fail "side by side: the per-user folder is left"
run_wine "$work/comload.out" "$build/comload.exe" "$machinedir\\Tolvane.dll" ||
    fail "side by side: the machine-wide add-in after the per-user uninstall: $(tr -d '\r' <"$work/comload.out")"
uninstall "$machinedir"
snapshot both
same_as_before both "after a per-user and a machine-wide install side by side, both uninstalled"

((failed == 0)) && echo "ok: installer version resource; PATH added once, kept within its limit, removed alone; /NOPATH; /ALLUSERS installed, loaded, uninstalled without a trace; side by side"
exit $failed
