#!/usr/bin/env bash
# Readies a Wine prefix for the Windows build's tests on a virtual display that has
# no window manager (Xvfb), and leaves its wineserver and desktop running for the tests
# that follow (each program then starts in a fraction of a second). Stop them all with
# `wineserver -k`.
#
#   WINEPREFIX=<folder> DISPLAY=:<n> scripts/wine-prefix.sh
set -euo pipefail

: "${WINEPREFIX:?set WINEPREFIX to the prefix folder (created if missing)}"
: "${DISPLAY:?set DISPLAY to the virtual display the tests use}"
export WINEDEBUG="${WINEDEBUG:--all}"

# The server first, told to stay: started by the first program instead, it would not.
wineserver -p

# Output to /dev/null: Wine's background processes would otherwise keep the caller's
# pipes open, and ctest would wait on them forever.
wineboot -i >/dev/null 2>&1 </dev/null

# Wine hands top-level windows to the window manager and, when one closes, waits two
# seconds for a manager to withdraw it. There is none on the virtual display: Wine then
# places the windows itself, and closes them at once.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1 </dev/null

# Wine closes its desktop, and the explorer process that serves it, a second after the
# last program using it ends. The next test would start a new explorer holding that
# test's output pipe, and ctest would wait the extra second for every test. A minimised
# Notepad keeps the desktop in use; its icon lies in the screen's bottom-left corner,
# clear of the windows the tests open.
wine start /min notepad.exe >/dev/null 2>&1 </dev/null
