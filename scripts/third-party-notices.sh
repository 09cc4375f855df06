#!/usr/bin/env bash
# Prints (CRLF line ends, for Windows) the notices of the libraries built into tolvane.exe and
# Tolvane.dll: CLI11, nlohmann/json and SimpleIni (headers), MinGW-w64's runtime and
# winpthreads. Their licences ask for their notices to travel with the program; the zip and the
# installer both ship this text as THIRD-PARTY-NOTICES.txt.
set -euo pipefail
{
    echo "Tolvane's Windows programs contain code from the following libraries, under these licences."
    for pkg in libcli11-dev nlohmann-json3-dev libsimpleini-dev mingw-w64-i686-dev; do
        printf '\n==== %s (from Debian package %s) ====\n\n' \
            "$(dpkg-query -W -f='${Source} ${Version}' "$pkg")" "$pkg"
        cat "/usr/share/doc/$pkg/copyright"
    done
} | sed 's/$/\r/'
