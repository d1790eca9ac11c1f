#!/usr/bin/env bash
# The whole test suite: installs what it needs, then builds and runs
#   1. the Release build: plug-in formats, unit tests, host-level tests (benchmarks are built, not run);
#   2. the Linux packages of that build (the .deb and the tar.gz), checked;
#   3. the same tests under AddressSanitizer + UndefinedBehaviorSanitizer (clang) with JUCE's debug
#      checks on, and the fuzzers;
#   4. the same tests under ThreadSanitizer;
#   5. the Windows build (MinGW-w64): the VST3, the Standalone, the zip and the setup program,
#      with the unit tests, the host-level tests and the real MIDI port tests (a simulated
#      unit on the sequencer stand-in, both built for Linux and preloaded into Wine) run
#      under Wine, and the setup program installed and removed in a fresh Wine prefix.
# SNAPWELL_FUZZ_SECONDS sets each fuzzer's run time (default 60).
set -euo pipefail

source "$(dirname "$0")/common.sh"
fuzz_seconds="${SNAPWELL_FUZZ_SECONDS:-60}"

# Tests that need an X server (the clipboard) get a virtual one.
run_with_display() {
    xvfb-run --auto-servernum --server-args="-screen 0 1280x800x24 -noreset" "$@"
}

section() { printf '\n==== %s (at %d s) ====\n' "$1" "$SECONDS"; }

# Most tests spend their time waiting on a unit's replies, so several run at once; those
# that need the display, the clipboard or the settings to themselves run alone
# (tests/RunAlone.cmake).
test_jobs="${SNAPWELL_TEST_JOBS:-4}"

# The sanitizer builds are optimised lightly, with line tables only: they compile in half
# the time of -O2 -g, and their reports still name files and lines.
sanitizer_build=(-DCMAKE_BUILD_TYPE=RelWithDebInfo
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG")

section "Release build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" \
    -DSNAPWELL_BUILD_HOST_TESTS=ON -DSNAPWELL_BUILD_BENCHMARKS=ON
cmake --build build
run_with_display ctest --test-dir build --output-on-failure -j "$test_jobs"

section "Linux packages: lintian, the desktop entry, the installed bundles hosted, apt in a throwaway root"
cmake --build build --target SnapwellLinuxPackages
run_with_display ./tests/package/check-linux-packages.sh build

section "AddressSanitizer + UndefinedBehaviorSanitizer, with JUCE's debug checks"
sanitize="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
# _DEBUG turns on JUCE's assertions and its leak detector; JUCE_LOG_ASSERTIONS hands each
# failed assertion to the logger, which the test main and the fuzzers turn into a failure.
juce_checks="-D_DEBUG=1 -DJUCE_LOG_ASSERTIONS=1"
cmake -S . -B build-asan -G Ninja "${sanitizer_build[@]}" "${launcher[@]}" \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_C_FLAGS="$sanitize $juce_checks" -DCMAKE_CXX_FLAGS="$sanitize $juce_checks" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DSNAPWELL_BUILD_FUZZERS=ON
cmake --build build-asan --target SnapwellTests SnapwellFuzzers
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    run_with_display ctest --test-dir build-asan --output-on-failure -j "$test_jobs"

section "Fuzzing (${fuzz_seconds} s each)"
# Large states (megabytes of one name, message, child or reference) are written at each
# run rather than kept in the repository.
large_state_seeds="build-asan/fuzz-seeds-large/StateFuzz"
mkdir -p "$large_state_seeds"
python3 tests/fuzz/make_state_corpus.py --large "$large_state_seeds"

for fuzzer in build-asan/tests/fuzz/*Fuzz; do
    name="$(basename "$fuzzer")"
    corpus="build-asan/fuzz-corpus/$name"
    mkdir -p "$corpus"
    seeds="tests/fuzz/corpus/$name"
    [ -d "$seeds" ] || seeds=""
    timeout=10
    rss_limit=1024
    extra=()

    # A restore works in proportion to its block: up to 2 MB, whatever their shape, go
    # through the harness's three restores and saves within a tight limit, even with
    # the sanitizers' slowdown (a quadratic step takes minutes there).
    if [ "$name" = StateFuzz ]; then
        timeout=8
        rss_limit=2048 # the fuzzer keeps its corpus of large inputs in memory
        extra=(-max_len=2097152 -len_control=0 -dict=tests/fuzz/StateFuzz.dict)
        seeds="$seeds $large_state_seeds"
    fi

    # rss_limit_mb and malloc_limit_mb catch unbounded growth; timeout catches hangs.
    "$fuzzer" -max_total_time="$fuzz_seconds" -timeout="$timeout" -rss_limit_mb="$rss_limit" -malloc_limit_mb=512 \
        -print_final_stats=1 "${extra[@]}" "$corpus" $seeds
done

section "ThreadSanitizer"
cmake -S . -B build-tsan -G Ninja "${sanitizer_build[@]}" "${launcher[@]}" \
    -DCMAKE_C_FLAGS="-fsanitize=thread" -DCMAKE_CXX_FLAGS="-fsanitize=thread" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread"
cmake --build build-tsan --target SnapwellTests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/tests/tsan.supp" \
    run_with_display ctest --test-dir build-tsan --output-on-failure -j "$test_jobs"

section "Windows: cross-built with MinGW-w64, tested under Wine"
windows_deps="$(./scripts/windows-deps.sh)"
cmake -S . -B build-windows -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" \
    -DCMAKE_TOOLCHAIN_FILE=cmake/MinGW-w64.cmake -DSNAPWELL_WINDOWS_DEPS="$windows_deps" \
    -DSNAPWELL_BUILD_HOST_TESTS=ON
cmake --build build-windows
# A test program that Wine fails to start now and then (a test that failed in no time,
# printing nothing) gets one more start; a fault that a test shows every time still fails.
run_with_display ./scripts/wine-session.sh build-windows \
    ctest --test-dir build-windows --output-on-failure -j "$test_jobs" --repeat until-pass:2

# The setup program, installed silently into a fresh Wine prefix, the installed VST3
# hosted, and uninstalled.
run_with_display ./tests/package/check-windows-setup.sh \
    "build-windows/package/Snapwell-$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-windows/CMakeCache.txt)-windows-x64-setup.exe" \
    build-windows/tests/host/SnapwellHostTests_artefacts/Release/SnapwellHostTests.exe build-windows/setup-test

section "All tests passed"
