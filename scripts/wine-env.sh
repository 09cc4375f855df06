#!/usr/bin/env bash
# Sourced (". scripts/wine-env.sh") by the scripts and tests that run Windows programs under Wine.
# Sets up one Wine prefix per machine and bitness, created once and kept warm:
#   - WINEARCH=win32 (the default): VB6 and the 32-bit build. With TOLVANE_WINE_BITS=64 (the tests
#     of build-win64 have it), WINEARCH=win64: a 64-bit prefix, where 64-bit Office's add-in and
#     programs of both bitnesses run (Debian's wine64 beside wine32).
#   - WINEDEBUG=-all: Wine's debug output off.
#   - mscoree/mshtml disabled so that creating the prefix never offers to download Mono or Gecko.
#   - wineserver -w after creation, so no half-started desktop process is left behind.
# TOLVANE_WINEPREFIX chooses the 32-bit prefix's place (default ~/.cache/tolvane/wineprefix),
# TOLVANE_WINEPREFIX64 the 64-bit one's (default: the 32-bit place with "64" appended).
# tolvane_wine_prefix64 switches a shell that sourced this file to the 64-bit prefix.
#
# A test that compares the registry or the drive before and after (an install, a registration)
# runs instead in a prefix of its own, made for the run from a template of its bitness that
# nothing runs in (tolvane_wine_own_prefix), so that no other program using the shared prefix
# meanwhile, and nothing it left there, shows up in the comparison.
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=;mshtml="
# The own prefixes are copied from a template beside the shared prefix of their bitness (or
# TOLVANE_WINE_TEMPLATE), made once like the shared prefix.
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

tolvane_wine_bits() { # 32 or 64: sets WINEPREFIX and WINEARCH for that bitness
    local base="${TOLVANE_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/tolvane/wineprefix}"
    local bin="${TMPDIR:-/tmp}/tolvane-wine64-$(id -u)"
    export TOLVANE_WINE_BITS=$1
    if [[ $1 == 64 ]]; then
        export WINEPREFIX="${TOLVANE_WINEPREFIX64:-${base}64}" WINEARCH=win64
        # "wine" is Debian's 32-bit loader, which hands a 64-bit program over through start.exe
        # (slower, and now and then "ShellExecuteEx failed" when several start at once); the
        # 64-bit loader runs programs of both bitnesses directly. A folder named on PATH gives
        # it the name "wine", which xvfb-run and the tests' scripts call.
        local loader
        loader=$(command -v wine64 || echo /usr/lib/wine/wine64)
        if [[ -x $loader && $(readlink "$bin/wine" 2>/dev/null) != "$loader" ]]; then
            mkdir -p "$bin" && ln -sfn "$loader" "$bin/wine"
        fi
        [[ :$PATH: == *:"$bin":* ]] || export PATH="$bin:$PATH"
    else
        export WINEPREFIX="$base" WINEARCH=win32 PATH="${PATH//"$bin:"/}"
    fi
}
tolvane_wine_bits "${TOLVANE_WINE_BITS:-32}"

tolvane_wine_prefix() {
    if [[ ! -f "$WINEPREFIX/system.reg" || ! -d "$WINEPREFIX/drive_c/windows" ]]; then
        echo "Creating the Wine prefix $WINEPREFIX ($WINEARCH)"
        mkdir -p "$(dirname "$WINEPREFIX")"
        tolvane_wine_make "$WINEPREFIX" "$(dirname "$WINEPREFIX")/wineboot.log"
    fi
}

# tolvane_wine_own_prefix: WINEPREFIX becomes a new prefix for this run alone, a copy of the
# template (a copy takes a few seconds, a new prefix 10 to 25). The caller removes it with
# tolvane_wine_drop_prefix when it is done (in its EXIT trap).
tolvane_wine_own_prefix() {
    local template=${TOLVANE_WINE_TEMPLATE:-$WINEPREFIX-template}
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

tolvane_wine_prefix64() { # the 64-bit prefix, created if needed
    tolvane_wine_bits 64
    tolvane_wine_prefix
}
