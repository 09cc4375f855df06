#!/usr/bin/env bash
# Installs what Tolvane needs from Debian's packages, by need:
#   install-deps.sh             the Linux build, its tests and benchmarks (the default)
#   install-deps.sh --cli       only what builds the tolvane command line (scripts/demo.sh)
#   install-deps.sh --windows   the Windows builds: MinGW-w64 i686 and x86_64 (posix threads),
#                               Wine's 32-bit and 64-bit parts to run them, Xvfb for windowed
#                               tests, Wine's IDL files for widl, zip and NSIS for the release
#   install-deps.sh --all       both (scripts/test.sh)
# It uses sudo when not run as root, and installs only what is missing.
set -euo pipefail
usage() { echo "usage: $0 [--cli | --windows | --all]" >&2; exit 2; }
want_cli=1 want_linux=1 want_windows=0
case ${1:-} in
"") ;;
--cli) want_linux=0 ;;
--windows) want_cli=0 want_linux=0 want_windows=1 ;;
--all) want_windows=1 ;;
-h | --help) sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
*) usage ;;
esac
(($# <= 1)) || usage

packages=()
# The command line: compiler, build tools and the header-only libraries it is made with.
((want_cli)) && packages+=(cmake ninja-build g++ pkg-config libcli11-dev nlohmann-json3-dev
                           libsimpleini-dev)
if ((want_linux)); then
    # The desktop window, the tests, the benchmarks and the fuzzers.
    packages+=(libgtest-dev libgmock-dev qt6-base-dev hyperfine cloc time clang-14
               libclang-rt-14-dev)
    # SARIF logs checked against their JSON schema (formats too); the Debian package built with
    # its man pages (from --help), checked with lintian, man and bash-completion; the
    # pre-commit hooks run by pre-commit itself.
    packages+=(python3-jsonschema python3-rfc3987 help2man man-db bash-completion dpkg-dev file
               lintian git pre-commit python3-yaml desktop-file-utils binutils)
fi
# MinGW-w64 (i686 and x86_64, posix threads), GoogleTest's sources to build for it, 32-bit and
# 64-bit Wine to run it (wine64 brings the 64-bit stdole2.tlb widl reads), Xvfb, Wine's IDL files
# for widl, zip for the release, NSIS for the installer; CMake and Ninja drive that build too, and
# the notices of the libraries built in come from Debian's packages of them.
((want_windows)) && packages+=(cmake ninja-build libcli11-dev nlohmann-json3-dev libsimpleini-dev
                               googletest g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
                               mingw-w64-tools wine wine32:i386 wine64 xvfb xauth libwine-dev:i386
                               zip nsis)
sudo=""
[[ $(id -u) -ne 0 ]] && sudo="sudo"
# wine32 and libwine-dev are i386 packages: dpkg needs the architecture before apt can see them.
if ((want_windows)) && ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo dpkg --add-architecture i386
    $sudo apt-get update -qq
fi
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
