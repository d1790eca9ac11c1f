#!/usr/bin/env bash
# Cross-builds Snapwell for Windows in Release and packs
#   build-windows/package/Snapwell-<version>-windows-x64.zip
# (the VST3 bundle, the Standalone app and a text on where each goes).
set -euo pipefail

source "$(dirname "$0")/common.sh"

windows_deps="$(./scripts/windows-deps.sh)"
cmake -S . -B build-windows -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" \
    -DCMAKE_TOOLCHAIN_FILE=cmake/MinGW-w64.cmake -DSNAPWELL_WINDOWS_DEPS="$windows_deps"
cmake --build build-windows --target SnapwellWindowsZip
ls -1 "$root"/build-windows/package/Snapwell-*-windows-x64.zip
