#!/usr/bin/env bash
# Installs the Debian 12 packages that building and testing Snapwell need.
# Safe to run again: it installs only what is missing.
set -euo pipefail

packages=(
    # build
    cmake ninja-build g++ pkg-config ccache juce-modules-source juce-tools
    # tests, benchmarks, sanitizers and fuzzing
    libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
    # a virtual display, clipboard, clicks, screenshots (imagemagick, below), WM atoms
    # (x11-utils: xprop) and LV2 tools for the host-level and window tests
    xvfb xauth xclip xdotool x11-utils lilv-utils
    # the art pipeline (only needed to re-render the images); imagemagick also takes
    # the window tests' screenshots
    librsvg2-bin optipng imagemagick
    # the Windows build (MinGW-w64, posix threads; zlib for MinGW), dpkg-dev to unpack
    # Debian's PNG and JPEG sources for it, and Wine to run what it builds
    g++-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev dpkg-dev wine wine64 zip
    # Wine's own controls' glyphs (the Windows screenshots); the Windows setup program (NSIS)
    fonts-wine nsis
    # the Debian package's checks
    lintian desktop-file-utils
)

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi

echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
