#!/usr/bin/env bash
# Sourced (". scripts/wine-env.sh") by the scripts and tests that run Windows programs under Wine.
# Sets up one 32-bit Wine prefix per machine, created once and kept warm:
#   - WINEARCH=win32: VB6 and Tolvane's Windows build are 32-bit.
#   - WINEDEBUG=-all: Wine's debug output off.
#   - mscoree/mshtml disabled so that creating the prefix never offers to download Mono or Gecko.
#   - wineserver -w after creation, so no half-started desktop process is left behind.
# TOLVANE_WINEPREFIX chooses the place (default ~/.cache/tolvane/wineprefix).
export WINEPREFIX="${TOLVANE_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/tolvane/wineprefix}"
export WINEARCH=win32
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=;mshtml="

tolvane_wine_prefix() {
    if [[ ! -f "$WINEPREFIX/system.reg" || ! -d "$WINEPREFIX/drive_c/windows" ]]; then
        echo "Creating the Wine prefix $WINEPREFIX"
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
