#!/usr/bin/env bash
# The Windows zip as a user unpacks it: the VST3 bundle with its DLL where hosts look
# for it, the Standalone app, the text saying where each goes, and no MinGW runtime
# DLL that a Windows machine would lack.
#
#   check-windows-zip.sh <zip> <objdump>
set -euo pipefail

zip="$1"
objdump="$2"
fail() { echo "FAIL: $*" >&2; exit 1; }

[ -f "$zip" ] || fail "no $zip"
top="$(basename "$zip" -windows-x64.zip)"

unpacked="$(mktemp -d)"
trap 'rm -rf "$unpacked"' EXIT
(cd "$unpacked" && cmake -E tar xf "$zip")

for entry in "$top/Snapwell.vst3/Contents/x86_64-win/Snapwell.vst3" "$top/Snapwell.exe" "$top/README.txt"; do
    [ -f "$unpacked/$entry" ] || fail "the zip lacks $entry"
done
echo "$(cd "$unpacked" && find . -type f | wc -l) files"

grep -q 'C:\\Program Files\\Common Files\\VST3' "$unpacked/$top/README.txt" || fail "README.txt does not say where the VST3 goes"
grep -q "^Snapwell ${top#Snapwell-} " "$unpacked/$top/README.txt" || fail "README.txt does not name the version"

for binary in "$top/Snapwell.vst3/Contents/x86_64-win/Snapwell.vst3" "$top/Snapwell.exe"; do
    dlls="$("$objdump" -p "$unpacked/$binary" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)"
    echo "$binary needs: $(echo $dlls)"
    if echo "$dlls" | grep -E '^(libstdc\+\+|libgcc|libwinpthread|libpng|libjpeg|zlib)'; then
        fail "$binary needs a DLL that Windows does not have"
    fi
done

echo "PASS"
