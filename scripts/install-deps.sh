#!/usr/bin/env bash
# Installs what Tolvane needs to build, test and benchmark, from Debian's packages.
set -euo pipefail
packages=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libcli11-dev nlohmann-json3-dev
          libsimpleini-dev qt6-base-dev hyperfine cloc time clang-14 libclang-rt-14-dev)
# SARIF logs checked against their JSON schema (formats too); the Debian package built with its
# man pages (from --help), checked with man and bash-completion; the pre-commit hooks run by
# pre-commit itself.
packages+=(python3-jsonschema python3-rfc3987 help2man man-db bash-completion dpkg-dev file
           git pre-commit python3-yaml desktop-file-utils binutils)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    sudo=""
    [[ $(id -u) -ne 0 ]] && sudo="sudo"
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
