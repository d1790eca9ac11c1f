#!/usr/bin/env bash
# The Windows zip as a user unpacks it: the VST3 bundle with its DLL where hosts look
# for it, the Standalone app with its icon, the text saying where each goes, the licence
# and the notices; the binaries stripped, and no MinGW runtime DLL that a Windows
# machine would lack.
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

for entry in "$top/Snapwell.vst3/Contents/x86_64-win/Snapwell.vst3" "$top/Snapwell.exe" "$top/README.txt" \
             "$top/LICENSE.txt" "$top/NOTICES.txt"; do
    [ -f "$unpacked/$entry" ] || fail "the zip lacks $entry"
done
echo "$(cd "$unpacked" && find . -type f | wc -l) files"

grep -q 'C:\\Program Files\\Common Files\\VST3' "$unpacked/$top/README.txt" || fail "README.txt does not say where the VST3 goes"
grep -q "^Snapwell ${top#Snapwell-} " "$unpacked/$top/README.txt" || fail "README.txt does not name the version"
grep -q "GNU GENERAL PUBLIC LICENSE" "$unpacked/$top/LICENSE.txt" || fail "LICENSE.txt is not the GPL"
grep -q "based in part on the work of the Independent JPEG Group" "$unpacked/$top/NOTICES.txt" \
    || fail "NOTICES.txt lacks the statement libjpeg's licence asks for"

# The app's icon: a group-icon resource (type 14) in the executable's resource directory.
python3 - "$unpacked/$top/Snapwell.exe" <<'PY' || fail "Snapwell.exe has no icon"
import struct, sys
data = open(sys.argv[1], "rb").read()
pe = struct.unpack_from("<I", data, 0x3C)[0]
sections, optional_size = struct.unpack_from("<H", data, pe + 6)[0], struct.unpack_from("<H", data, pe + 20)[0]
optional = pe + 24
resource_rva = struct.unpack_from("<I", data, optional + 112 + 2 * 8)[0]  # PE32+: data directory 2
for i in range(sections):
    name, size, rva, raw_size, raw = struct.unpack_from("<8sIIII", data, optional + optional_size + 40 * i)
    if rva <= resource_rva < rva + max(size, raw_size):
        root = raw + resource_rva - rva
        named, numbered = struct.unpack_from("<HH", data, root + 12)
        types = [struct.unpack_from("<I", data, root + 16 + 8 * j)[0] for j in range(named + numbered)]
        sys.exit(0 if 14 in types and 3 in types else 1)
sys.exit(1)
PY

for binary in "$top/Snapwell.vst3/Contents/x86_64-win/Snapwell.vst3" "$top/Snapwell.exe"; do
    dlls="$("$objdump" -p "$unpacked/$binary" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)"
    echo "$binary needs: $(echo $dlls)"
    ! "$objdump" -h "$unpacked/$binary" | grep -q '\.debug' || fail "$binary is not stripped"
    [ "$("$objdump" -t "$unpacked/$binary" | grep -c '^\[')" -eq 0 ] || fail "$binary keeps its symbol table"
    if echo "$dlls" | grep -E '^(libstdc\+\+|libgcc|libwinpthread|libpng|libjpeg|zlib)'; then
        fail "$binary needs a DLL that Windows does not have"
    fi
done

echo "PASS"
