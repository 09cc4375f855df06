#!/usr/bin/env bash
# Checks a built Debian package without installing it on the machine: unpacked into a throwaway
# root (dpkg -x), its programs run from there, its man pages read with man -l, its desktop entry
# validated, its bash completion loaded the way bash-completion loads it and asked to complete a
# few command lines, and its declared dependencies compared with the libraries the programs need;
# lintian finds no error and no warning in it, and its copyright file carries the licence.
# Usage: tests/packaging/deb_test.sh dist/tolvane_VERSION_ARCH.deb
set -euo pipefail
deb=$(realpath "$1")
src=$(cd "$(dirname "$0")/../.." && pwd)
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

dpkg -x "$deb" "$root"
bin=$root/usr/bin
version=$(dpkg-deb -f "$deb" Version)
depends=$(dpkg-deb -f "$deb" Depends)

# --- Debian's own checks: no error, no warning (informational tags are listed, not failed).
if lintian_out=$(lintian --fail-on error,warning --display-info "$deb" 2>&1); then
    pass "lintian: no errors or warnings${lintian_out:+ (}$(grep -c '^[IP]:' <<<"$lintian_out" || true)${lintian_out:+ informational tags)}"
else
    fail "lintian:"$'\n'"$(grep -v 'running with root privileges' <<<"$lintian_out")"
fi
copyright=$root/usr/share/doc/tolvane/copyright
if [[ -f $copyright ]] && head -1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' &&
    grep -qx 'Copyright: 2026 the Tolvane developers' "$copyright" && grep -qx 'License: Expat' "$copyright" &&
    grep -qF "$(sed -n 5p "$src/LICENSE")" "$copyright"; then
    pass "copyright: the MIT licence in Debian's machine-readable format"
else
    fail "the package's copyright file lacks the licence in Debian's format"
fi

# --- The programs run from the unpacked root.
out=$("$bin/tolvane" --version)
[[ ${out%%$'\n'*} == "tolvane $version" && $out == *$'\n'"source revision: "?* ]] &&
    pass "tolvane --version: ${out//$'\n'/, }" || fail "tolvane --version: $out"
work=$(mktemp -d -p "$root")
cp -r "$src/examples/Vendas" "$work/"
set +e
(cd "$work" && "$bin/tolvane" stack --check --sarif Vendas > stack.sarif 2> stack.err)
status=$?
set -e
[[ $status == 1 ]] && grep -q '"ruleId": "missing-pop"' "$work/stack.sarif" &&
    pass "tolvane stack --check --sarif on the sample project" ||
    fail "tolvane stack --check --sarif: exit $status, $(cat "$work/stack.err")"
"$bin/tolvane-gui" --help 2>&1 | grep -q "usage: tolvane-gui" &&
    pass "tolvane-gui --help" || fail "tolvane-gui --help"

# --- Every library a program links directly comes from a package the control file depends on.
libraries=$(ldconfig -p)
for program in "$bin"/*; do
    for soname in $(objdump -p "$program" | awk '$1 == "NEEDED" { print $2 }'); do
        path=$(awk -v s="$soname" '$1 == s { print $NF; exit }' <<<"$libraries")
        package=""
        # dpkg knows a library by the path its package installed (/lib or /usr/lib).
        for candidate in "$path" "$(realpath "$path")" "/usr$path" "${path#/usr}"; do
            [[ -z $package && -n $path ]] &&
                package=$( (dpkg -S "$candidate" 2>/dev/null || true) | awk -F: '{ print $1; exit }')
        done
        if [[ -z $package ]]; then
            fail "$(basename "$program"): no package provides $soname"
        elif [[ ", $depends," != *", $package "* && ", $depends," != *", $package,"* ]]; then
            fail "$(basename "$program") needs $soname from $package, not in Depends: $depends"
        fi
    done
done
# tolvane-gui loads the X11 platform plugin at run time: its package must be a dependency too.
if [[ -x $bin/tolvane-gui ]]; then
    plugin_package=$( (dpkg -S '*/qt6/plugins/platforms/libqxcb.so' 2>/dev/null || true) | awk -F: '{ print $1; exit }')
    [[ -n $plugin_package && ", $depends," == *", $plugin_package"[\ ,]* ]] ||
        fail "the Qt platform plugin's package (${plugin_package:-not found}) is not in Depends: $depends"
fi
pass "Depends: $depends"

# --- Man pages: one for each program and each command tolvane lists, readable by man.
commands=$("$bin/tolvane" --help | awk '/^Subcommands:/ { on = 1; next } on && /^  [a-z]/ { print $1 } on && /^$/ { exit }')
for command in $commands; do
    page=tolvane-$command
    [[ $command == gui ]] && page=tolvane-gui # "tolvane gui" runs tolvane-gui
    file=$root/usr/share/man/man1/$page.1.gz
    if [[ ! -f $file ]]; then
        fail "no man page $page(1) for command $command"
        continue
    fi
    text=$(LC_ALL=C.UTF-8 MANWIDTH=100 man -l "$file" 2>&1)
    if ! grep -q "^NAME" <<<"$text" || ! grep -qE "$page +- " <<<"$text"; then
        fail "man -l $page: no NAME section"
    elif [[ $command != gui ]] && ! grep -q -- "--help" <<<"$text"; then
        fail "man -l $page: no options"
    else
        pass "man -l $page"
    fi
done
text=$(LC_ALL=C.UTF-8 MANWIDTH=100 man -l "$root/usr/share/man/man1/tolvane.1.gz")
grep -qE "tolvane +- +line numbering" <<<"$text" && grep -qE "Exit +status" <<<"$text" &&
    grep -q "Total de linhas de código" <<<"$text" &&
    pass "man -l tolvane" || fail "man -l tolvane: $text"
MANWIDTH=100 man -l "$root/usr/share/man/man1/tolvane-stack.1.gz" | grep -q -- "--sarif" &&
    pass "tolvane-stack(1) documents --sarif" || fail "tolvane-stack(1) lacks --sarif"

# --- Desktop entry.
desktop=$root/usr/share/applications/tolvane-gui.desktop
if desktop-file-validate "$desktop"; then
    exec_program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
    icon=$(sed -n 's/^Icon=//p' "$desktop")
    [[ -x $bin/$exec_program ]] && ls "$root"/usr/share/icons/hicolor/*/apps/"$icon".png >/dev/null &&
        pass "desktop entry runs $exec_program, icon $icon" ||
        fail "desktop entry: Exec $exec_program or Icon $icon not in the package"
else
    fail "desktop-file-validate"
fi

# --- Bash completion, loaded on demand by bash-completion from the package's folder.
completion_test=$(mktemp -p "$root")
cat > "$completion_test" <<'BASH'
set -u
source /usr/share/bash-completion/bash_completion
__load_completion tolvane || { echo "not loaded"; exit 1; }
complete -p tolvane
# Completions of a command line whose last word is the one being completed.
complete_line() {
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    COMPREPLY=()
    _tolvane
    printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | tr '\n' ' '
    echo
}
cd "$WORK"
mkdir -p files/sub && touch files/Proj.vbp files/modA.BAS files/frmB.frm files/notes.txt
while IFS='|' read -r line expected; do
    read -r -a words <<<"$line"
    [[ $line == *' ' ]] && words+=("")
    got=$(complete_line "${words[@]}")
    if [[ $got == "$expected " ]]; then echo "ok: completes '$line'"; else echo "FAIL: '$line' gave '$got', expected '$expected'"; fi
done <<'CASES'
tolvane |count gui number stack unnumber unused
tolvane st|stack
tolvane --v|--version
tolvane -|--help --version -h
tolvane stack --s|--sarif --sarif-root
tolvane unused --delete |module project routine
tolvane unused --comment m|module
tolvane number -c |
tolvane stack files/|files/Proj.vbp files/frmB.frm files/modA.BAS files/sub
tolvane unused -q files/P|files/Proj.vbp
CASES
# Each command's options are those its --help lists.
for command in $COMMANDS; do
    from_help=$("$BIN/tolvane" "$command" --help | grep -oE '^  -[^ ]*' | tr ',' '\n' | tr -d ' ' | LC_ALL=C sort | tr '\n' ' ')
    from_completion=$(complete_line tolvane "$command" -)
    if [[ $from_help == "$from_completion" ]]; then echo "ok: options of $command"; else echo "FAIL: options of $command: --help '$from_help', completion '$from_completion'"; fi
done
BASH
result=$(XDG_DATA_DIRS=$root/usr/share BIN=$bin WORK=$work COMMANDS="$commands" \
         bash --norc --noprofile "$completion_test" 2>&1) || true
echo "$result"
grep -q "^complete -F _tolvane tolvane$" <<<"$result" || fail "completion not registered"
failures=$((failures + $(grep -c "^FAIL" <<<"$result" || true)))

if ((failures)); then
    echo "deb_test: $failures failed"
    exit 1
fi
echo "deb_test: all passed"
