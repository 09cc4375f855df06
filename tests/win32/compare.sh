#!/usr/bin/env bash
# Runs every command of tolvane.exe under Wine and of the Linux tolvane on the same projects
# (the sample project, a generated one, one with accented file names, VBA exports in ANSI and
# UTF-8, one below a path longer than 260 characters, opened by its project file and by its
# folder) and compares, after each step, the exit status, the standard output (log times and
# path separators aside) and every file left behind, byte for byte. Then the cases that exist
# only on Windows: a name ending in a dot, a project at the root of a subst drive, a module held
# open by another program, the read-only attribute, registration.
#   tests/win32/compare.sh            (COMPARE_LINES sets the generated project's size)
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
linux=${TOLVANE_LINUX:-$root/build/tolvane}
exe=${TOLVANE_EXE:-$root/build-win32/tolvane.exe}
holdfile=${TOLVANE_HOLDFILE:-$root/build-win32/holdfile.exe}
gen=${TOLVANE_GEN:-$root/build/gen_vbproject}
lines=${COMPARE_LINES:-100000}
. "$root/scripts/wine-env.sh"
tolvane_wine_prefix >/dev/null
# Keep one Wine server for all the runs (it leaves by itself 60 s after the last one).
wineserver -p 60 || true

work=$(mktemp -d "${TMPDIR:-/tmp}/tolvane-compare.XXXXXX")
trap 'rm -rf "$work"' EXIT
checks=0
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

normalise() {
    sed -E 's/\([0-9]{2}:[0-9]{2}:[0-9]{2}\)/(HH:MM:SS)/g; s#\\#/#g' "$1"
}

# run SIDE DIR ARGS...: runs one side's command in DIR; output in $work/SIDE.{out,err,rc}.
run() {
    local side=$1 dir=$2
    shift 2
    local rc=0
    if [[ $side == win ]]; then
        (cd "$dir" && wine "$exe" "$@" >"$work/win.out" 2>"$work/win.err") || rc=$?
    else
        (cd "$dir" && "$linux" "$@" >"$work/lin.out" 2>"$work/lin.err") || rc=$?
    fi
    echo "$rc" >"$work/$side.rc"
}

# step LABEL ARGS...: the same command on both copies, compared.
step() {
    local label=$1
    shift
    checks=$((checks + 1))
    run lin "$lin" "$@"
    run win "$win" "$@"
    local ok=1
    if [[ $(cat "$work/lin.rc") != $(cat "$work/win.rc") ]]; then
        fail "$label: $*: exit status $(cat "$work/lin.rc") on Linux, $(cat "$work/win.rc") under Wine"
        sed 's/^/  wine stderr: /' "$work/win.err" | head -5
        ok=0
    fi
    if ! cmp -s <(normalise "$work/lin.out") <(normalise "$work/win.out"); then
        fail "$label: $*: standard output differs"
        diff <(normalise "$work/lin.out") <(normalise "$work/win.out") | head -10
        ok=0
    fi
    if ! diff -r -q "$lin" "$win" >"$work/files.diff"; then
        fail "$label: $*: files differ afterwards"
        head -5 "$work/files.diff"
        ok=0
    fi
    ((ok)) && echo "ok: $label: $* (exit $(cat "$work/lin.rc"))"
}

# Every command, in an order where each one has something to do.
all_commands() {
    local label=$1 target=$2
    step "$label" count "$target"
    step "$label" count --json "$target"
    step "$label" number --check "$target"
    step "$label" number --diff "$target"
    step "$label" number "$target"
    step "$label" number "$target"
    step "$label" unnumber --diff "$target"
    step "$label" unnumber "$target"
    step "$label" stack --json --dry-run "$target"
    step "$label" stack --check "$target"
    step "$label" stack --diff "$target"
    step "$label" stack "$target"
    step "$label" unused --json "$target"
    step "$label" unused --check "$target"
    step "$label" unused --diff --comment module "$target"
    step "$label" unused --comment module "$target"
    step "$label" unused --delete project "$target"
    step "$label" unused --delete routine "$target"
    step "$label" count "$target"
}

# prepare NAME SOURCE: two identical copies of a project folder, $lin and $win.
prepare() {
    lin="$work/$1/lin"
    win="$work/$1/win"
    mkdir -p "$lin" "$win"
    cp -a "$2/." "$lin/"
    cp -a "$2/." "$win/"
}

# 1. The sample project.
prepare vendas "$root/examples/Vendas"
all_commands Vendas Vendas.vbp

# 2. A generated project.
"$gen" --lines "$lines" --out "$work/generated-source" >/dev/null
prepare generated "$work/generated-source"
all_commands "generated ${lines}" SistemaComercial.vbp

# 3. Accented file and folder names (Windows-1252 in the project file, UTF-16 on Windows).
src="$work/accents-source"
mkdir -p "$src/Relatórios"
printf 'Attribute VB_Name = "modRelatorio"\r\nOption Explicit\r\nPublic Sub Gerar()\r\nDim nao_usada As Integer\r\nDim t As Long\r\nt = 1\r\nEnd Sub\r\n' \
    >"$src/Relatórios/Relatório de Ação.bas"
cp "$root/examples/Vendas/Modulos/modGeral.bas" "$src/Relatórios/Geral€.bas"
printf 'Type=Exe\r\nModule=modRelatorio; Relat\xf3rios\\Relat\xf3rio de A\xe7\xe3o.bas\r\nModule=modGeral; Relat\xf3rios\\Geral\x80.bas\r\nName="Acentos"\r\n' \
    >"$src/Acentos.vbp"
prepare accents "$src"
all_commands "accented names" Acentos.vbp
step "accented names" count "Relatórios/Relatório de Ação.bas"

# 3b. VBA exports: the Excel folder as the VBA editor writes it (document modules, a UserForm
# with its .frx), the Access folder in UTF-8 with the byte order mark and class files without a
# header, and a module in UTF-8 without the mark read with --encoding utf-8.
prepare vba-excel "$root/examples/VBA/Excel"
step "VBA Excel export" number .
step "VBA Excel export" unused --comment module .
prepare vba-access "$root/examples/VBA/Access"
for side in "$lin" "$win"; do
    printf "Attribute VB_Name = \"modSemMarca\"\r\n' Rotinas sem marca de ordem: a\xc3\xa7\xc3\xa3o\r\nSub Gravar()\r\nDim x As Long\r\nx = 1\r\nEnd Sub\r\n" \
        >"$side/modSemMarca.bas"
done
step "VBA Access export (UTF-8)" number --encoding utf-8 .
step "VBA Access export (UTF-8)" unused --encoding utf-8 --delete module .
step "VBA Access export (UTF-8)" unnumber --encoding utf-8 .
step "VBA Access export (UTF-8)" count .

# 4. A project below a path longer than 260 characters.
deep="$(printf 'pasta-com-um-nome-bem-comprido-%02d/' 1 2 3 4 5 6 7 8 9)"
prepare longpath "$root/examples/Vendas"
for side in lin win; do
    mkdir -p "$work/longpath/$side/$deep"
    (cd "$work/longpath/$side" && mv Vendas.vbp Classes Modulos Telas "$deep")
done
full="$work/longpath/win/$deep/Modulos/modGeral.bas"
((${#full} > 260)) || fail "long path: the path is only ${#full} characters"
step "long path (${#full} characters)" number "$deep/Vendas.vbp"
step "long path (${#full} characters)" unnumber "$deep/Vendas.vbp"
# The folder walked (the project found in it), and a save that deletes: the comment's undo.
step "long path (${#full} characters)" count "$deep"
step "long path (${#full} characters)" unused --delete module "$deep"

# 4b. Windows only: a name ending in a dot or a space, which Windows drops ("modGeral.bas."
# would read modGeral.bas): refused with the project file's line, exit 2, nothing written. On
# Linux it is another name (not found there: skipped).
prepare dotname "$root/examples/Vendas"
checks=$((checks + 1))
sed -i 's/Modulos\\modGeral\.bas/Modulos\\modGeral.bas./' "$win/Vendas.vbp"
mkdir -p "$work/dotname/before" && cp -a "$win/." "$work/dotname/before/"
run win "$win" number Vendas.vbp
if [[ $(cat "$work/win.rc") != 2 ]]; then
    fail "name ending in a dot: exit $(cat "$work/win.rc"), expected 2: $(cat "$work/win.err")"
elif ! grep -q 'Vendas.vbp:[0-9]*: the name "modGeral.bas." ends in a dot or a space' "$work/win.err"; then
    fail "name ending in a dot: the message does not name it: $(cat "$work/win.err")"
elif ! diff -r -q "$work/dotname/before" "$win" >/dev/null; then
    fail "name ending in a dot: files changed although it was refused"
else
    echo "ok: name ending in a dot refused: $(head -c 300 "$work/win.err")"
fi

# 4c. Windows only: a project at the root of a drive that is a folder elsewhere, as subst makes
# one (Wine's subst keeps no mapping once it exits: the letter is mapped the way Wine maps its
# drives, a link in dosdevices): the same files and exit statuses as on Linux.
prepare subst "$root/examples/Vendas"
drive=""
for letter in t u v w x y; do
    [[ -e $WINEPREFIX/dosdevices/$letter: ]] || { drive=$letter; break; }
done
if [[ -z $drive ]] || ! ln -s "$win" "$WINEPREFIX/dosdevices/$drive:"; then
    fail "subst: no free drive letter"
else
    trap 'rm -f "$WINEPREFIX/dosdevices/$drive:"; rm -rf "$work"' EXIT
    for command in "number" "unused --comment module" "unnumber"; do
        checks=$((checks + 1))
        run lin "$lin" $command Vendas.vbp
        rc=0
        wine cmd /c "$drive: && $(winpath "$exe") $command Vendas.vbp" >"$work/win.out" 2>"$work/win.err" || rc=$?
        if [[ $rc != $(cat "$work/lin.rc") ]] || ! diff -r -q "$lin" "$win" >"$work/files.diff"; then
            fail "subst drive: $command: exit $rc (Linux $(cat "$work/lin.rc")): $(head -3 "$work/win.err" "$work/files.diff")"
        else
            echo "ok: subst drive ${drive^^}: $command (exit $rc)"
        fi
    done
    rm -f "$WINEPREFIX/dosdevices/$drive:"
    trap 'rm -rf "$work"' EXIT
fi

# 5. Windows only: a module held open by another program (sharing reading only). The save
# cannot replace it: nothing is changed, no temporary file is left, exit 2; once it is
# closed the same command saves.
prepare locked "$root/examples/Vendas"
checks=$((checks + 1))
rm -f "$work/ready" "$work/release"
wine "$holdfile" "$win/Modulos/modPedidos.bas" "$work/ready" "$work/release" >"$work/hold.log" 2>&1 &
holder=$!
for _ in $(seq 1 100); do [[ -e $work/ready ]] && break; sleep 0.1; done
if [[ ! -e $work/ready ]]; then
    fail "locked file: the helper did not start: $(cat "$work/hold.log")"
else
    run win "$win" number Vendas.vbp
    if [[ $(cat "$work/win.rc") != 2 ]]; then
        fail "locked file: exit $(cat "$work/win.rc"), expected 2"
    elif ! diff -r -q "$lin" "$win" >/dev/null; then
        fail "locked file: files changed although the save failed"
    elif ! grep -q "in use by another program.*nothing was changed" "$work/win.err"; then
        fail "locked file: the message does not say why: $(cat "$work/win.err")"
    else
        echo "ok: locked file: refused, nothing changed: $(head -c 300 "$work/win.err" | tr '\n' ' ')"
    fi
fi
touch "$work/release"
wait "$holder"
step "locked file, released" number Vendas.vbp

# 6. The read-only attribute (a file checked in to source control): refused before anything is
# written, as on Linux for a file without write permission.
prepare readonly "$root/examples/Vendas"
chmod a-w "$lin/Modulos/modGeral.bas" "$win/Modulos/modGeral.bas"
step "read-only file" number Vendas.vbp
grep -q "read-only" "$work/win.err" || fail "read-only file: the message does not say read-only: $(cat "$work/win.err")"

# 7. One file listed twice under two names: another letter case and a hard link (Windows
# knows it by its volume serial number and file index).
prepare twice "$root/examples/Vendas"
for side in "$lin" "$win"; do
    ln "$side/Modulos/modGeral.bas" "$side/Modulos/modGeralLink.bas"
    cp "$side/Vendas.vbp" "$side/Caixa.vbp"
    printf 'Module=modGeral; MODULOS\\MODGERAL.BAS\r\n' >>"$side/Caixa.vbp"
    printf 'Module=modLink; Modulos\\modGeralLink.bas\r\n' >>"$side/Vendas.vbp"
done
step "one file listed twice (hard link)" number Vendas.vbp
grep -q "is listed again" "$work/win.err" || fail "hard link: not recognised: $(cat "$work/win.err")"
step "one file listed twice (letter case)" number Caixa.vbp

# 8. Registration: "W" in any spelling writes the add-in list entry into vbaddin.ini in the
# Windows folder and keeps every other entry; a folder that cannot be written is a failure
# with the system's reason.
ini="$WINEPREFIX/drive_c/windows/vbaddin.ini"
saved=""
[[ -f $ini ]] && saved="$work/vbaddin.ini.saved" && cp -p "$ini" "$saved"
for arg in W /w -W; do
    checks=$((checks + 1))
    printf '[Add-Ins32]\r\nOutro.Connect=1\r\n[Geral]\r\nx=1\r\n' >"$ini"
    run win "$work" "$arg"
    if [[ $(cat "$work/win.rc") != 0 || $(cat "$work/win.out") != "Registro concluído!" ]]; then
        fail "registration $arg: exit $(cat "$work/win.rc"), output: $(cat "$work/win.out" "$work/win.err")"
    elif ! tr -d '\r' <"$ini" | grep -qx 'Tolvane.Connect=0' || ! grep -q 'Outro.Connect=1' "$ini" ||
        ! grep -q 'x=1' "$ini"; then
        fail "registration $arg: vbaddin.ini holds: $(cat -A "$ini")"
    else
        echo "ok: registration $arg"
    fi
done
if [[ -n $saved ]]; then cp -p "$saved" "$ini"; else rm -f "$ini"; fi
checks=$((checks + 1))
TOLVANE_WINDOWS_DIR='C:\pasta-que-nao-existe' run win "$work" W
if [[ $(cat "$work/win.rc") != 2 ]] || ! grep -q "cannot register the add-in in" "$work/win.err" ||
    grep -q "Registro" "$work/win.out"; then
    fail "registration into a missing folder: exit $(cat "$work/win.rc"): $(cat "$work/win.out" "$work/win.err")"
else
    echo "ok: registration refused: $(cat "$work/win.err")"
fi

echo "compare: $checks checks, $failures failed"
((failures == 0))
