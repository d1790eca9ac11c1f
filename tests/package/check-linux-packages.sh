#!/usr/bin/env bash
# The Linux packages of a Release build, as a packager and a user meet them:
#   - lintian finds no error in the .deb (its warnings are printed);
#   - the desktop entry passes desktop-file-validate;
#   - the .deb holds every file where it belongs, stripped, with the licence and notices,
#     and its dependencies were computed from the binaries;
#   - unpacked to a scratch folder, the VST3 and the LV2 load in the host test from
#     their installed paths;
#   - apt installs it and removes it cleanly in a throwaway root: an overlay of this
#     machine's own root, in a mount namespace of the test's own, so nothing here changes;
#   - the tar.gz holds the three formats, the texts and the licence.
#
#   check-linux-packages.sh <build folder>       (DISPLAY set: the host test opens no window,
#                                                  but the framework wants an X display)
set -euo pipefail

build="$(cd "$1" && pwd)"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
deb="$build/package/snapwell_${version}_amd64.deb"
tarball="$build/package/Snapwell-${version}-linux-x64.tar.gz"
host_tests="$build/tests/host/SnapwellHostTests_artefacts/Release/SnapwellHostTests"

fail() { echo "FAIL: $*" >&2; exit 1; }
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"
[ -f "$deb" ] || fail "no $deb"
[ -f "$tarball" ] || fail "no $tarball"

scratch="$(mktemp -d)"
cleanup() { rm -rf "$scratch"; }
trap cleanup EXIT

#------------------------------------------------------------------------------
echo "== lintian"
# Errors fail; the warnings that stay are listed (and said why in the README's notes).
lintian --fail-on error --tag-display-limit 0 "$deb" | tee "$scratch/lintian.txt"
! grep -q '^E: ' "$scratch/lintian.txt" || fail "lintian reports errors"

#------------------------------------------------------------------------------
echo "== contents"
unpacked="$scratch/unpacked"
dpkg-deb -x "$deb" "$unpacked"
for file in usr/lib/vst3/Snapwell.vst3/Contents/x86_64-linux/Snapwell.so \
            usr/lib/lv2/Snapwell.lv2/libSnapwell.so usr/lib/lv2/Snapwell.lv2/manifest.ttl \
            usr/bin/snapwell usr/share/applications/snapwell.desktop \
            usr/share/icons/hicolor/256x256/apps/snapwell.png usr/share/man/man1/snapwell.1.gz \
            usr/share/doc/snapwell/copyright usr/share/doc/snapwell/NOTICES \
            usr/share/doc/snapwell/README usr/share/doc/snapwell/changelog.gz; do
    [ -f "$unpacked/$file" ] || fail "the package lacks /$file"
done

for binary in usr/bin/snapwell usr/lib/vst3/Snapwell.vst3/Contents/x86_64-linux/Snapwell.so \
              usr/lib/lv2/Snapwell.lv2/libSnapwell.so; do
    ! readelf -S "$unpacked/$binary" | grep -q '\.symtab' || fail "/$binary is not stripped"
    echo "/$binary: $(stat -c %s "$unpacked/$binary") bytes, stripped"
done

grep -q "^Snapwell $version " "$unpacked/usr/share/doc/snapwell/README" || fail "README does not name the version"
grep -q "Independent JPEG Group\|GNU General Public License" "$unpacked/usr/share/doc/snapwell/NOTICES" \
    || fail "NOTICES says nothing of the licences"
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
    "$unpacked/usr/share/doc/snapwell/copyright" || fail "copyright is not in the machine-readable format"

depends="$(dpkg-deb -f "$deb" Depends)"
echo "Depends: $depends"
for library in libasound2 libc6 libfreetype6 libstdc++6; do
    echo "$depends" | grep -q "$library" || fail "Depends lacks $library, which the binaries link"
done

#------------------------------------------------------------------------------
echo "== desktop-file-validate"
desktop-file-validate "$unpacked/usr/share/applications/snapwell.desktop"
grep -q '^Exec=snapwell$' "$unpacked/usr/share/applications/snapwell.desktop" || fail "the desktop entry does not start snapwell"

#------------------------------------------------------------------------------
echo "== the host test, loading the bundles from their installed paths"
# A home of its own: the LV2 format also scans ~/.lv2, where an earlier install could lie.
mkdir -p "$scratch/home"
HOME="$scratch/home" \
SNAPWELL_INSTALLED_VST3="$unpacked/usr/lib/vst3/Snapwell.vst3" \
SNAPWELL_INSTALLED_LV2="$unpacked/usr/lib/lv2/Snapwell.lv2" \
    "$host_tests" --gtest_brief=1 \
    --gtest_filter='*NameAndStereoBusesAsTheHostListsThem*:*RandomStereoBlocksPassBitForBit*:*StateSavedFromOneInstanceRestoresIntoAnother*'

#------------------------------------------------------------------------------
echo "== apt install and remove in a throwaway root"
if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: a throwaway root (an overlay mount) needs root; run the test command as root"
else
    mkdir -p "$scratch/overlay/upper" "$scratch/overlay/work" "$scratch/overlay/root"
    # Everything below runs in a mount namespace of its own: the overlay, and the mounts
    # under it, vanish with it. The machine has what the package needs: apt downloads nothing.
    unshare --mount --fork /bin/sh -eu -c '
        over="$1"; deb="$2"; version="$3"
        mount -t overlay overlay -o "lowerdir=/,upperdir=$over/upper,workdir=$over/work" "$over/root"
        for fs in proc dev sys; do mount --rbind "/$fs" "$over/root/$fs"; done
        cp "$deb" "$over/root/tmp/snapwell.deb"
        in_root() { chroot "$over/root" /usr/bin/env DEBIAN_FRONTEND=noninteractive "$@"; }

        in_root apt-get install -y -q --no-install-recommends /tmp/snapwell.deb
        in_root dpkg-query -W -f="\${Status} \${Version}\n" snapwell | grep -qx "install ok installed $version"
        for file in /usr/lib/vst3/Snapwell.vst3 /usr/lib/lv2/Snapwell.lv2/manifest.ttl /usr/bin/snapwell; do
            [ -e "$over/root$file" ] || { echo "FAIL: apt did not install $file"; exit 1; }
        done
        in_root lv2ls | grep -qx "https://snapwell.audio/plugins/snapwell" || { echo "FAIL: lv2ls does not list the installed plug-in"; exit 1; }

        in_root apt-get remove -y -q --purge snapwell
        ! in_root dpkg-query -W -f="\${Status}\n" snapwell 2>/dev/null | grep -q "installed" || { echo "FAIL: still installed"; exit 1; }
        for file in /usr/lib/vst3/Snapwell.vst3 /usr/lib/lv2/Snapwell.lv2 /usr/bin/snapwell /usr/share/doc/snapwell \
                    /usr/share/applications/snapwell.desktop; do
            [ ! -e "$over/root$file" ] || { echo "FAIL: $file stays after removal"; exit 1; }
        done
        echo "installed and removed cleanly"
    ' sh "$scratch/overlay" "$deb" "$version"
fi

#------------------------------------------------------------------------------
echo "== the tar.gz"
mkdir -p "$scratch/tar"
tar -C "$scratch/tar" -xzf "$tarball"
top="$scratch/tar/Snapwell-$version"
for file in Snapwell.vst3/Contents/x86_64-linux/Snapwell.so Snapwell.lv2/libSnapwell.so Snapwell.lv2/manifest.ttl \
            snapwell README LICENSE NOTICES; do
    [ -f "$top/$file" ] || fail "the tar.gz lacks $file"
done
[ -x "$top/snapwell" ] || fail "the app in the tar.gz is not executable"
grep -q "~/.vst3" "$top/README" || fail "README does not say where the VST3 goes"
cmp -s "$top/LICENSE" "$(dirname "$0")/../../LICENSE" || fail "the tar.gz's LICENSE is not the project's"

echo "deb $(stat -c %s "$deb") bytes, tar.gz $(stat -c %s "$tarball") bytes"
echo "PASS"
