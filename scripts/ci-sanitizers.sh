#!/usr/bin/env bash
# Sanitizer builds of the test suite, each in a build directory of its own.
#
#   scripts/ci-sanitizers.sh [address] [thread]      (no argument: both)
#
# address: AddressSanitizer + UndefinedBehaviorSanitizer over the whole test suite (build-asan/).
#          Any invalid access, leak or undefined operation fails the test that caused it.
# thread:  ThreadSanitizer over the tests that run several threads at once (build-tsan/): the
#          stress test of the engine and the concurrency tests of the engine itself. Only their
#          executables are built, without the panel and the benchmarks.
#
# Both are RelWithDebInfo builds (optimised, with line numbers in the reports). ccache makes a
# second run cheap. JOBS (default 2) sets the build and test parallelism.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=${JOBS:-2}
supp="$root/tests/robustness/sanitizers"

stages=("$@")
[ ${#stages[@]} -gt 0 ] || stages=(address thread)

# The tests ThreadSanitizer runs: executables to build and the test names to pick from them.
# The stress test of the engine; the model's slider feedback reaching a reader thread; the engine
# playing through a real (headless) audio stream, whose callback runs on PortAudio's thread; the
# recorder's ring between the audio thread and its writer thread; the callback-time histogram read
# while the audio thread fills it.
tsan_targets=(robustness_stress_tests models_tract_test SynthEngineDeviceTest audiofile_tests CallbackTimesTest)
tsan_tests='ConcurrencyStressTest|SliderPositionsReachTheWindowThread|SynthEngineDeviceTest|SpoolRingTest|SpoolWriterThreadTest|CallbackTimesTest'

timed() {
    local label=$1
    shift
    local started=$SECONDS
    "$@"
    echo "$label: $((SECONDS - started)) s"
}

# Builds quietly into build.log beside the build; on failure shows its end.
quiet_build() {
    local build=$1
    shift
    if ! cmake --build "$build" -j "$jobs" "$@" >"$build/build.log" 2>&1; then
        tail -n 60 "$build/build.log" >&2
        echo "build failed; the whole log is in $build/build.log" >&2
        return 1
    fi
}

address() {
    local build=build-asan
    cmake -S . -B $build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPHONARIUM_SANITIZE=address,undefined \
        -DPHONARIUM_BUILD_BENCH=OFF >/dev/null
    timed "address build" quiet_build $build
    export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1"
    export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    (cd $build && timed "address tests" ctest --output-on-failure -j "$jobs")
}

thread() {
    local build=build-tsan
    cmake -S . -B $build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPHONARIUM_SANITIZE=thread \
        -DPHONARIUM_BUILD_BENCH=OFF -DPHONARIUM_BUILD_PANEL=OFF >/dev/null
    timed "thread build" quiet_build $build --target "${tsan_targets[@]}"
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$supp/tsan.supp"
    (cd $build && timed "thread tests" ctest --output-on-failure -j "$jobs" -R "$tsan_tests" --no-tests=error)
}

for stage in "${stages[@]}"; do
    case "$stage" in
        address | thread) "$stage" ;;
        *)
            echo "unknown stage: $stage (address or thread)" >&2
            exit 2
            ;;
    esac
done
