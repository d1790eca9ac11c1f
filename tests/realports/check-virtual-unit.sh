#!/bin/sh
# The virtual unit program's command line, over the preloaded sequencer stand-in:
#   check-virtual-unit.sh <SnapwellVirtualUnit> <libSnapwellSeqStandIn.so>
set -u
program="$1"
standin="$2"
status=0

expect_line() {
    printf '%s\n' "$1" | grep -qxF "$2" || { echo "missing line: $2"; echo "output was:"; printf '%s\n' "$1"; status=1; }
}

# Timestamps lead each line; compare what follows them.
out="$(printf 'preset 12 Crunch\nquit\n' | LD_PRELOAD="$standin" "$program" --model fm9 --ports in-out --preset "Clean Lead" | cut -c11-)"
expect_line "$out" 'FM9 ready: hears on "FM9 MIDI In", sends on "FM9 MIDI Out"; preset 1 "Clean Lead", 10 messages'
expect_line "$out" 'preset 12 "Crunch" selected'

out="$(printf 'quit\n' | LD_PRELOAD="$standin" "$program" --number 300 --late 5 --no-acks | cut -c11-)"
expect_line "$out" 'Axe-Fx III ready: hears on "Axe-Fx III MIDI 1", sends on "Axe-Fx III MIDI 1"; preset 300 "Snapwell Test", 18 messages'

LD_PRELOAD="$standin" "$program" --model fm10 </dev/null >/dev/null 2>&1
code=$?
[ "$code" -eq 2 ] || { echo "an unknown model exited with $code, not 2"; status=1; }

exit $status
