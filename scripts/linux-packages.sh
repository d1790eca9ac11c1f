#!/usr/bin/env bash
# Packs a Linux Release build (the build's SnapwellLinuxPackages target runs this) as
#   snapwell_<version>_amd64.deb          VST3 in /usr/lib/vst3, LV2 in /usr/lib/lv2, the app
#                                         as /usr/bin/snapwell with its desktop entry and icon
#   Snapwell-<version>-linux-x64.tar.gz   the three formats and the texts, for other systems
# Binaries are stripped; the package's dependencies come from the binaries (dpkg-shlibdeps).
#
#   linux-packages.sh <version> <output folder> <VST3 bundle> <LV2 bundle> <Standalone app>
set -euo pipefail

version="$1"
out="$(realpath -m "$2")"
vst3="$(realpath "$3")"
lv2="$(realpath "$4")"
app="$(realpath "$5")"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
texts="$root/resources/install"

work="$out/linux-stage"
rm -rf "$work"
mkdir -p "$work"

# The user's texts carry the version.
configure_text() { # <template> <output>
    sed "s/@VERSION@/$version/g" "$1" >"$2"
}

# Debug symbols and comments out; what hosts and the loader need stays.
strip_binary() {
    strip --strip-unneeded --remove-section=.comment --remove-section=.note "$1"
    chmod 0644 "$1"
}

# A plug-in bundle copied in whole, its library stripped.
copy_bundle() { # <bundle> <destination folder>
    mkdir -p "$2"
    cp -R "$1" "$2/"
    find "$2/$(basename "$1")" -name '*.so' -print0 | while IFS= read -r -d '' library; do
        strip_binary "$library"
    done
}

#------------------------------------------------------------------------------
# The Debian package
deb_root="$work/debian/snapwell" # where dpkg-shlibdeps expects a package's files
doc="$deb_root/usr/share/doc/snapwell"
copy_bundle "$vst3" "$deb_root/usr/lib/vst3"
copy_bundle "$lv2" "$deb_root/usr/lib/lv2"
install -D -m 0755 "$app" "$deb_root/usr/bin/snapwell"
strip --strip-unneeded --remove-section=.comment --remove-section=.note "$deb_root/usr/bin/snapwell"
install -D -m 0644 "$texts/debian/snapwell.desktop" "$deb_root/usr/share/applications/snapwell.desktop"
install -D -m 0644 "$root/resources/images/appIcon.png" "$deb_root/usr/share/icons/hicolor/256x256/apps/snapwell.png"
mkdir -p "$deb_root/usr/share/man/man1" "$doc"
configure_text "$texts/debian/snapwell.1" "$work/snapwell.1"
gzip -9n -c "$work/snapwell.1" >"$deb_root/usr/share/man/man1/snapwell.1.gz"
configure_text "$texts/Linux.txt" "$doc/README"
configure_text "$texts/NOTICES.txt" "$doc/NOTICES"
cp "$texts/debian/copyright" "$doc/copyright"

# The changelog's date is the last commit's, so the same sources give the same package.
date="$(git -C "$root" log -1 --format=%cD 2>/dev/null || date -R)"
# Snapwell is its own upstream: a native package, whose changelog is changelog.gz.
cat >"$work/changelog" <<EOF
snapwell ($version) unstable; urgency=medium

  * Snapwell $version.

 -- Snapwell <hello@snapwell.audio>  $date
EOF
gzip -9n -c "$work/changelog" >"$doc/changelog.gz"

find "$deb_root" -type d -exec chmod 0755 {} +
find "$deb_root" -type f ! -path '*/usr/bin/*' -exec chmod 0644 {} +

# dpkg-shlibdeps reads a source package's control file: a minimal one in the scratch folder.
mkdir -p "$work/debian"
printf 'Source: snapwell\n\nPackage: snapwell\nArchitecture: amd64\n' >"$work/debian/control"
binaries=("$deb_root/usr/bin/snapwell")
while IFS= read -r -d '' library; do binaries+=("$library"); done \
    < <(find "$deb_root/usr/lib" -name '*.so' -print0)
depends="$(cd "$work" && dpkg-shlibdeps -O "${binaries[@]/#/-e}" | sed -n 's/^shlibs:Depends=//p')"
[ -n "$depends" ] || { echo "linux-packages: dpkg-shlibdeps found no dependencies" >&2; exit 1; }

mkdir -p "$deb_root/DEBIAN"
cat >"$deb_root/DEBIAN/control" <<EOF
Package: snapwell
Version: $version
Architecture: amd64
Maintainer: Snapwell <hello@snapwell.audio>
Installed-Size: $(du -k -s --exclude=DEBIAN "$deb_root" | cut -f1)
Depends: $depends
Section: sound
Priority: optional
Homepage: https://snapwell.audio
Description: keeps an Axe-Fx III or FM9 preset inside the DAW project
 Snapwell is a VST3 and LV2 plug-in, and a standalone app, for owners of an
 Axe-Fx III or FM9 guitar processor. Catch asks the unit for its current
 preset and stores it, with its name, in the plug-in's saved state, so the
 DAW project keeps it; Release sends the stored preset back to the unit,
 message by message, each acknowledged. Audio passes through untouched.
 .
 The preset can also be exported and imported as a .syx file, and sent to
 the unit when the project is opened.
EOF

mkdir -p "$out"
deb="$out/snapwell_${version}_amd64.deb"
dpkg-deb --root-owner-group -Zxz --build "$deb_root" "$deb" >/dev/null
echo "$deb"

#------------------------------------------------------------------------------
# The tar.gz for other distributions: the formats as hosts take them, and the texts.
top="Snapwell-$version"
tar_root="$work/tar/$top"
copy_bundle "$vst3" "$tar_root"
copy_bundle "$lv2" "$tar_root"
install -m 0755 "$app" "$tar_root/snapwell"
strip --strip-unneeded --remove-section=.comment --remove-section=.note "$tar_root/snapwell"
configure_text "$texts/Linux.txt" "$tar_root/README"
configure_text "$texts/NOTICES.txt" "$tar_root/NOTICES"
cp "$root/LICENSE" "$tar_root/LICENSE"
install -m 0644 "$root/resources/images/appIcon.png" "$tar_root/snapwell.png"
install -m 0644 "$texts/debian/snapwell.desktop" "$tar_root/snapwell.desktop"

tarball="$out/$top-linux-x64.tar.gz"
tar -C "$work/tar" --owner=0 --group=0 --numeric-owner --sort=name -czf "$tarball" "$top"
echo "$tarball"
