#!/usr/bin/env bash
# The Windows setup program, run as a user's script would run it, in a fresh Wine prefix:
#   - a silent install (/S) puts every file where it belongs and lists Snapwell among
#     the system's apps (the uninstall entry, with the version);
#   - the Windows host test loads the VST3 from where the setup put it;
#   - the silent uninstall removes every installed file and the entry, and leaves the
#     user's settings.
#
#   check-windows-setup.sh <setup.exe> <SnapwellHostTests.exe> <scratch folder>
#                                                   (DISPLAY set: Wine needs a display)
set -euo pipefail

setup="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
host_tests="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"
scratch="$3"
version="$(basename "$setup" | sed -n 's/^Snapwell-\(.*\)-windows-x64-setup\.exe$/\1/p')"

fail() { echo "FAIL: $*" >&2; exit 1; }
[ -n "$version" ] || fail "$setup is not named Snapwell-<version>-windows-x64-setup.exe"
[ -n "${DISPLAY:-}" ] || fail "DISPLAY is not set: run under xvfb-run"
echo "setup program: $(stat -c %s "$setup") bytes"

rm -rf "$scratch"
mkdir -p "$scratch"
export WINEPREFIX="$(cd "$scratch" && pwd)/wine-prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=" # no Mono or Gecko installer in the fresh prefix
trap 'wineserver --kill 2>/dev/null || true' EXIT

# Output to a file: Wine's background processes would keep the caller's pipes open.
wine_run() {
    wine "$@" >>"$scratch/wine.log" 2>&1 </dev/null
}
# Waits for every program of the prefix to end (an uninstaller hands itself on to a copy).
wine_settle() {
    wineserver --wait
}

wineboot --init >>"$scratch/wine.log" 2>&1 </dev/null
wine_settle

drive_c="$WINEPREFIX/drive_c"
program_files="$drive_c/Program Files"
installed=(
    "$program_files/Common Files/VST3/Snapwell.vst3/Contents/x86_64-win/Snapwell.vst3"
    "$program_files/Snapwell/Snapwell.exe"
    "$program_files/Snapwell/README.txt"
    "$program_files/Snapwell/LICENSE.txt"
    "$program_files/Snapwell/NOTICES.txt"
    "$program_files/Snapwell/Uninstall.exe"
    "$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Snapwell.lnk"
)
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Snapwell'

echo "== silent install"
wine_run "$setup" /S
wine_settle
for file in "${installed[@]}"; do
    [ -f "$file" ] || fail "the setup did not install ${file#$drive_c/}"
done
echo "installed: ${#installed[@]} files"

entry="$(wine reg query "$uninstall_key" 2>/dev/null </dev/null | tr -d '\r')" || fail "no uninstall entry"
echo "$entry"
echo "$entry" | grep -q "DisplayName.*REG_SZ.*Snapwell" || fail "the entry has no name"
echo "$entry" | grep -q "DisplayVersion.*REG_SZ.*$version" || fail "the entry does not give version $version"
echo "$entry" | grep -q 'UninstallString.*Snapwell\\Uninstall.exe' || fail "the entry does not name the uninstaller"

grep -q "^Snapwell $version " "$program_files/Snapwell/README.txt" || fail "README.txt does not name the version"
grep -q "Independent JPEG Group" "$program_files/Snapwell/NOTICES.txt" || fail "NOTICES.txt lacks libjpeg's statement"

echo "== the host test, loading the installed VST3"
SNAPWELL_INSTALLED_VST3='C:\Program Files\Common Files\VST3\Snapwell.vst3' \
    wine "$host_tests" --gtest_brief=1 \
    --gtest_filter='*NameAndStereoBusesAsTheHostListsThem*:*RandomStereoBlocksPassBitForBit*:*StateSavedFromOneInstanceRestoresIntoAnother*' \
    </dev/null >"$scratch/host-test.log" 2>&1 || { cat "$scratch/host-test.log"; fail "the host test failed on the installed VST3"; }
grep -E '^\[  (PASSED|FAILED) ' "$scratch/host-test.log"
wine_settle

echo "== silent uninstall"
# The user's settings, as the panel and the app keep them.
user="${USER:-$(id -un)}" # CI's environment may not set USER
appdata="$drive_c/users/$user/AppData/Roaming/Snapwell"
[ -d "$drive_c/users/$user" ] || appdata="$(ls -d "$drive_c"/users/*/AppData/Roaming | grep -v Public | head -n1)/Snapwell"
mkdir -p "$appdata"
echo '<?xml version="1.0"?><PROPERTIES/>' >"$appdata/Snapwell.settings"

wine_run "C:\\Program Files\\Snapwell\\Uninstall.exe" /S
wine_settle
for file in "${installed[@]}"; do
    [ ! -e "$file" ] || fail "the uninstaller left ${file#$drive_c/}"
done
[ ! -e "$program_files/Snapwell" ] || fail "the uninstaller left Program Files\\Snapwell"
[ ! -e "$program_files/Common Files/VST3/Snapwell.vst3" ] || fail "the uninstaller left the VST3 bundle"
! wine reg query "$uninstall_key" >/dev/null 2>&1 </dev/null || fail "the uninstall entry stays"
[ -f "$appdata/Snapwell.settings" ] || fail "the uninstaller removed the user's settings"
echo "removed every installed file and the entry; the user's settings stay"

echo "PASS"
