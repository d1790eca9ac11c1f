#!/usr/bin/env bash
# Runs a command (ctest, usually) with a Wine prefix of the build's own, already started,
# and one Wine server kept up for the whole run, then shuts the server down.
#
#   wine-session.sh <Windows build folder> <command...>
#
# Wine's first start leaves background processes holding the caller's output open:
# starting the prefix once with its output to /dev/null keeps ctest from waiting on
# them. A persistent server makes each later start about 0.15 s.
set -euo pipefail

export WINEPREFIX="$(cd "$1" && pwd)/wine-prefix"
shift
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko installer prompts in a fresh prefix: nothing here needs them.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"

wineboot --init >/dev/null 2>&1 </dev/null
wineserver --persistent
trap 'wineserver --kill || true' EXIT

"$@"
