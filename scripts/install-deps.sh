#!/usr/bin/env bash
# Installs what Tolvane needs to build, test and benchmark, from Debian's packages: the Linux
# build, and the 32-bit Windows build (MinGW-w64 i686 cross compiler, its posix-threads variant)
# with Wine's 32-bit part to run it, Xvfb for windowed tests and Wine's IDL files for widl.
set -euo pipefail
packages=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libcli11-dev nlohmann-json3-dev
          libsimpleini-dev qt6-base-dev hyperfine cloc time clang-14 libclang-rt-14-dev)
# SARIF logs checked against their JSON schema (formats too); the Debian package built with its
# man pages (from --help), checked with man and bash-completion; the pre-commit hooks run by
# pre-commit itself.
packages+=(python3-jsonschema python3-rfc3987 help2man man-db bash-completion dpkg-dev file
           git pre-commit python3-yaml desktop-file-utils binutils)
# The Windows build: MinGW-w64 (i686, posix threads), GoogleTest's sources to build for it,
# 32-bit Wine to run it, Xvfb, Wine's IDL files for widl, zip for the release, NSIS for the
# installer.
packages+=(googletest g++-mingw-w64-i686-posix mingw-w64-tools wine wine32:i386 xvfb xauth
           libwine-dev:i386 zip nsis)
sudo=""
[[ $(id -u) -ne 0 ]] && sudo="sudo"
# wine32 and libwine-dev are i386 packages: dpkg needs the architecture before apt can see them.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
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
