#!/bin/sh
# Runs the Windows port tests under Wine with the sequencer stand-in and a simulated
# unit preloaded, and judges them by the results file the program writes before it
# ends: Wine 8 crashes at the exit of every process whose MIDI driver had a sequencer,
# whatever the program did, so the exit status says nothing about the tests.
#
#   run-under-wine.sh <wine> <tests.exe> <stand-in.so> <unit.so> <work folder> <unit> <pace> <drop> [gtest options...]
#
# <unit> is axe-fx-iii or fm9; <pace> bytes per millisecond (0: full speed); <drop>
# the message left out of every dump after the first (-: none).
set -eu

wine="$1" exe="$2" standin="$3" unit_library="$4" work="$5" unit="$6" pace="$7" drop="$8"
shift 8

rm -rf "$work"
mkdir -p "$work"
results="$work/results.xml"

export SNAPWELL_SEQ_UNIT="$unit" SNAPWELL_SEQ_UNIT_PACE="$pace" SNAPWELL_SEQ_UNIT_RECORD="$work"
if [ "$drop" != "-" ]; then
    export SNAPWELL_SEQ_UNIT_DROP="$drop"
fi

status=0
LD_PRELOAD="$standin $unit_library" "$wine" "$exe" --gtest_output="xml:Z:$results" "$@" || status=$?

if [ ! -f "$results" ]; then
    echo "FAIL: the tests wrote no results (exit status $status)"
    exit 1
fi

summary="$(grep -m1 '<testsuites' "$results")"
tests="$(echo "$summary" | sed -n 's/.* tests="\([0-9]*\)".*/\1/p')"
failures="$(echo "$summary" | sed -n 's/.* failures="\([0-9]*\)".*/\1/p')"
errors="$(echo "$summary" | sed -n 's/.* errors="\([0-9]*\)".*/\1/p')"
skipped="$(grep -c '<skipped' "$results" || true)"

if [ "$status" -ne 0 ] && [ "${failures:-1}" = 0 ]; then
    echo "(exit status $status after the results were written: Wine's exit crash, see above)"
fi

if [ -z "$tests" ] || [ "$tests" -le "$skipped" ] || [ "${failures:-1}" != 0 ] || [ "${errors:-1}" != 0 ]; then
    echo "FAIL: $tests tests, $skipped skipped, ${failures:-?} failed, ${errors:-?} errors"
    exit 1
fi

echo "PASS: $tests tests, $skipped skipped, none failed"
