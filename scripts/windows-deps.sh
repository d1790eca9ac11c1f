#!/usr/bin/env bash
# Builds what the Windows build needs that Debian packages for Linux only: static
# libpng and libjpeg-turbo for MinGW-w64, from Debian's own source packages, once
# per machine. Prints the folder they are installed in (the build's SNAPWELL_WINDOWS_DEPS).
# It fetches the two source packages from the machine's Debian archive (apt's own
# download, so that archive must be reachable the first time).
#
#   scripts/windows-deps.sh [-j N] [folder]    default: ~/.cache/snapwell/windows-deps-<versions>
#                                             -j N: compile N files at a time
set -euo pipefail

jobs=()
if [ "${1:-}" = -j ] || [ "${1:-}" = --jobs ]; then
    [ $# -ge 2 ] || { echo "windows-deps: $1 needs a number" >&2; exit 2; }
    jobs=(-j "$2")
    shift 2
fi

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Pinned to these upstream releases (bookworm's); the Debian revision is whichever of
# them bookworm's main pocket serves (its point releases add fixes).
png_source="libpng1.6"
jpeg_source="libjpeg-turbo"
png_upstream="1.6.39"
jpeg_upstream="1:2.1.5"

prefix="${1:-${XDG_CACHE_HOME:-$HOME/.cache}/snapwell/windows-deps-png${png_upstream}-jpeg${jpeg_upstream#*:}}"
stamp="$prefix/.complete"
if [ -f "$stamp" ]; then
    echo "$prefix"
    exit 0
fi

work="$(mktemp -d)"
chmod 755 "$work" # apt's download user must reach the lists
trap 'rm -rf "$work"' EXIT

# The machine's own archive, as a deb-src line in a private list: the system's apt
# set-up is left as it is.
archive="$(sed -n 's/^URIs:[[:space:]]*\([^[:space:]]*\).*/\1/p' /etc/apt/sources.list.d/*.sources 2>/dev/null \
    | grep -v security | head -n1 || true)"
if [ -z "$archive" ] && [ -f /etc/apt/sources.list ]; then
    archive="$(awk '$1 == "deb" && $2 !~ /security/ { print $2; exit }' /etc/apt/sources.list)"
fi
archive="${archive:-http://deb.debian.org/debian}"

mkdir -p "$work/lists/partial"
echo "deb-src $archive bookworm main" > "$work/sources.list"
apt_source=(-o Dir::Etc::SourceList="$work/sources.list" -o Dir::Etc::SourceParts=/dev/null
            -o Dir::State::Lists="$work/lists")
apt-get "${apt_source[@]}" update -qq >&2

served_version() {
    local version
    version="$(apt-cache "${apt_source[@]}" showsrc "$1" | sed -n 's/^Version: //p' | head -n1)"
    case "$version" in
        "$2"-*) echo "$version" ;;
        *) echo "windows-deps: the archive serves $1 $version, not $2" >&2; exit 1 ;;
    esac
}
png_version="$(served_version "$png_source" "$png_upstream")"
jpeg_version="$(served_version "$jpeg_source" "$jpeg_upstream")"
(cd "$work" && apt-get "${apt_source[@]}" source -qq --download-only \
    "$png_source=$png_version" "$jpeg_source=$jpeg_version" >&2)
(cd "$work" && for dsc in *.dsc; do dpkg-source --no-check -x "$dsc" >&2; done)

toolchain="$root/cmake/MinGW-w64.cmake"
configure() {
    cmake -S "$1" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_INSTALL_PREFIX="$prefix" "${@:3}" >&2
}

configure "$work"/libpng1.6-*/ "$work/build-png" \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DZLIB_ROOT=/usr/x86_64-w64-mingw32
cmake --build "$work/build-png" "${jobs[@]}" --target install >&2

# No SIMD: it would need nasm, and JUCE decodes only the panel's few small images.
configure "$work"/libjpeg-turbo-*/ "$work/build-jpeg" \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF
cmake --build "$work/build-jpeg" "${jobs[@]}" --target install >&2

# JUCE's JPEG code defines JPEG_INTERNALS, which wants the library's internal header;
# and <windows.h> defines `boolean` as unsigned char, which jconfig.h must agree with.
cp "$work"/libjpeg-turbo-*/jpegint.h "$prefix/include/"
sed -i 's|^#ifndef __RPCNDR_H__.*|#if 1 /* whether or not <windows.h> came first */|' "$prefix/include/jconfig.h"
grep -q '^#if 1 /\* whether' "$prefix/include/jconfig.h"

echo "$png_source $png_version, $jpeg_source $jpeg_version" > "$stamp"
echo "$prefix"
