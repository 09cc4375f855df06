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
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=;mshtml="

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
        local log
        log="$(dirname "$WINEPREFIX")/wineboot.log"
        # Output goes to a file: piping Wine's output slows every run down.
        wineboot -i >"$log" 2>&1 || { cat "$log"; return 1; }
        wineserver -w
        # No window manager under Xvfb: unmanaged windows are destroyed at once.
        wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >>"$log" 2>&1
        wineserver -w
    fi
}

tolvane_wine_prefix64() { # the 64-bit prefix, created if needed
    tolvane_wine_bits 64
    tolvane_wine_prefix
}
