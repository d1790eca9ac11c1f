#!/usr/bin/env bash
# Builds Snapwell in Release and makes its packages:
#   build/package/snapwell_<version>_amd64.deb                  Debian and its relatives
#   build/package/Snapwell-<version>-linux-x64.tar.gz            other Linux systems
#   build-windows/package/Snapwell-<version>-windows-x64-setup.exe   the Windows installer
#   build-windows/package/Snapwell-<version>-windows-x64.zip     Windows, by hand
# each with the licence and the third-party notices.
#
#   scripts/package.sh [--linux | --windows] [--jobs N] [--windows-deps FOLDER]
#
#   --linux, --windows      make only that system's packages (default: both)
#   --jobs N                compile N files at a time (default: Ninja's, cores + 2)
#   --windows-deps FOLDER   the static PNG and JPEG libraries for Windows: built there by
#                           scripts/windows-deps.sh if missing (default: under ~/.cache/snapwell)
set -euo pipefail

usage() { sed -n '9,15p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }

systems=(linux windows)
jobs=()
deps_folder=()
while [ $# -gt 0 ]; do
    case "$1" in
        --linux) systems=(linux) ;;
        --windows) systems=(windows) ;;
        --jobs) [ $# -ge 2 ] || usage; jobs=(-j "$2"); shift ;;
        --windows-deps) [ $# -ge 2 ] || usage; deps_folder=("$(realpath -m "$2")"); shift ;;
        -h | --help) usage ;;
        *) echo "package.sh: unknown option $1" >&2; usage ;;
    esac
    shift
done

source "$(dirname "$0")/common.sh"

for system in "${systems[@]}"; do
    if [ "$system" = linux ]; then
        cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}"
        cmake --build build "${jobs[@]}" --target SnapwellLinuxPackages
        ls -1 "$root"/build/package/snapwell_*_amd64.deb "$root"/build/package/Snapwell-*-linux-x64.tar.gz
    else
        windows_deps="$(./scripts/windows-deps.sh "${jobs[@]}" "${deps_folder[@]}")"
        cmake -S . -B build-windows -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" \
            -DCMAKE_TOOLCHAIN_FILE=cmake/MinGW-w64.cmake -DSNAPWELL_WINDOWS_DEPS="$windows_deps"
        cmake --build build-windows "${jobs[@]}" --target SnapwellWindowsZip SnapwellWindowsSetup
        ls -1 "$root"/build-windows/package/Snapwell-*-windows-x64.zip \
            "$root"/build-windows/package/Snapwell-*-windows-x64-setup.exe
    fi
done
