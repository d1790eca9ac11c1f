#!/usr/bin/env bash
# Runs a command (ctest, usually) against a Wine prefix of the build's own, readied for
# a virtual display with no window manager, with one Wine server and desktop kept up
# for the whole run; then shuts them down.
#
#   wine-session.sh <Windows build folder> <command...>      (DISPLAY must be set)
set -euo pipefail

: "${DISPLAY:?run under xvfb-run: Windows programs need a display}"
export WINEPREFIX="$(cd "$1" && pwd)/wine-prefix"
shift
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko installer in a fresh prefix: nothing here needs them.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"

# The server first, told to stay: started by the first program instead, it would not,
# and every program would pay for starting it again. One left by a run that was cut
# short goes first.
mkdir -p "$WINEPREFIX"
wineserver --kill 2>/dev/null || true
wineserver --persistent
trap 'wineserver --kill || true' EXIT

# Output to /dev/null: Wine's background processes would otherwise keep the caller's
# pipes open, and ctest would wait on them forever.
wineboot --init >/dev/null 2>&1 </dev/null

# Wine hands top-level windows to the window manager and, when one closes, waits two
# seconds for a manager to withdraw it. There is none on the virtual display: Wine then
# places the windows itself, and closes them at once.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1 </dev/null

# Wine closes its desktop, and the explorer process that serves it, a second after the
# last program using it ends; the next test would start a new explorer holding that
# test's output pipe, and ctest would wait the extra second for every test. A minimised
# Notepad keeps the desktop in use; its icon lies in the screen's bottom-left corner,
# clear of the windows the tests open.
wine start /min notepad.exe >/dev/null 2>&1 </dev/null

# A fresh prefix is still setting up its desktop after the start returns; a program
# started meanwhile can fail before it runs. One small program run to its end, and a
# moment, let it settle.
wine reg query 'HKCU\Software\Wine\X11 Driver' >/dev/null 2>&1 </dev/null || true
sleep 2

"$@"
