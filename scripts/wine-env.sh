#!/usr/bin/env bash
# Sourced (". scripts/wine-env.sh") by the scripts and tests that run Windows programs under Wine.
# Sets up one 32-bit Wine prefix per machine, created once and kept warm:
#   - WINEARCH=win32: VB6 and Tolvane's Windows build are 32-bit.
#   - WINEDEBUG=-all: Wine's debug output off.
#   - mscoree/mshtml disabled so that creating the prefix never offers to download Mono or Gecko.
#   - wineserver -w after creation, so no half-started desktop process is left behind.
# TOLVANE_WINEPREFIX chooses the place (default ~/.cache/tolvane/wineprefix).
#
# A test that compares the registry or the drive before and after (an install, a registration)
# runs instead in a prefix of its own, made for the run from a template that nothing runs in
# (tolvane_wine_own_prefix), so that no other program using the shared prefix meanwhile, and
# nothing it left there, shows up in the comparison.
export WINEPREFIX="${TOLVANE_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/tolvane/wineprefix}"
export WINEARCH=win32
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=;mshtml="
# The template the own prefixes are copied from; made once, like the shared prefix.
TOLVANE_WINE_TEMPLATE="${TOLVANE_WINE_TEMPLATE:-$WINEPREFIX-template}"
TOLVANE_OWN_WINEPREFIX=""

# winpath UNIX-PATH: the path as Windows programs under Wine name it (drive Z: is /).
winpath() { printf 'Z:%s' "${1//\//\\}"; }

# run_wine OUTPUT-FILE COMMAND...: runs a Windows program, its output in OUTPUT-FILE and
# OUTPUT-FILE.err (a file: piping Wine's output slows every run down); returns its status.
run_wine() {
    local out=$1; shift
    local status=0
    wine "$@" >"$out" 2>"$out.err" || status=$?
    return $status
}

# tolvane_wine_make DIR LOG: a new prefix in DIR, as the tests want it.
tolvane_wine_make() {
    local dir=$1 log=$2
    (
        export WINEPREFIX=$dir
        # Output goes to a file: piping Wine's output slows every run down.
        wineboot -i >"$log" 2>&1 || { cat "$log"; exit 1; }
        wineserver -w
        # No window manager under Xvfb: unmanaged windows are destroyed at once.
        wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >>"$log" 2>&1
        wineserver -w
    )
}

tolvane_wine_prefix() {
    if [[ ! -f "$WINEPREFIX/system.reg" || ! -d "$WINEPREFIX/drive_c/windows" ]]; then
        echo "Creating the Wine prefix $WINEPREFIX"
        mkdir -p "$(dirname "$WINEPREFIX")"
        tolvane_wine_make "$WINEPREFIX" "$(dirname "$WINEPREFIX")/wineboot.log"
    fi
}

# tolvane_wine_own_prefix: WINEPREFIX becomes a new prefix for this run alone, a copy of the
# template (a copy takes a few seconds, a new prefix 10 to 25). The caller removes it with
# tolvane_wine_drop_prefix when it is done (in its EXIT trap).
tolvane_wine_own_prefix() {
    local template=$TOLVANE_WINE_TEMPLATE
    mkdir -p "$(dirname "$template")"
    # One run makes the template while the others wait for it.
    (
        flock 9
        if [[ ! -f "$template/system.reg" ]]; then
            echo "Creating the Wine template prefix $template" >&2
            rm -rf "$template.new"
            tolvane_wine_make "$template.new" "$template.log" >&2 && mv -T "$template.new" "$template"
        fi
    ) 9>"$template.lock" || return 1
    local own
    own=$(mktemp -d "${TMPDIR:-/tmp}/tolvane-wine.XXXXXX") || return 1
    cp -a "$template/." "$own/" || { rm -rf "$own"; return 1; }
    TOLVANE_OWN_WINEPREFIX=$own
    export WINEPREFIX=$own
}

# tolvane_wine_drop_prefix: stops the own prefix's Wine server and removes the prefix.
tolvane_wine_drop_prefix() {
    [[ -n $TOLVANE_OWN_WINEPREFIX && -d $TOLVANE_OWN_WINEPREFIX ]] || return 0
    WINEPREFIX=$TOLVANE_OWN_WINEPREFIX wineserver -k >/dev/null 2>&1 || true
    WINEPREFIX=$TOLVANE_OWN_WINEPREFIX wineserver -w >/dev/null 2>&1 || true
    rm -rf "$TOLVANE_OWN_WINEPREFIX"
    TOLVANE_OWN_WINEPREFIX=""
}
