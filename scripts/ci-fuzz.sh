#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer + AddressSanitizer + UndefinedBehaviorSanitizer)
# and runs each one for SECONDS (default 60) from its seed corpus in fuzz/corpus/<target>/.
#
#   scripts/ci-fuzz.sh [SECONDS] [TARGET...]     e.g. scripts/ci-fuzz.sh 600 wav_reader
#
# New inputs found on the way go to a scratch corpus ($BUILD_FUZZ/corpus/<target>/), so the
# repository's seeds change only when someone copies a finding there on purpose. A crash, a
# sanitizer report, a hang (one input running over 10 s) or an allocation over 1 GiB (256 MB for
# glottal_source, whose inputs can stretch to 256 MiB files of which the source may keep at most
# 60 s as an 85 MB table) stops the target, leaves the input in $BUILD_FUZZ/artifacts/<target>/
# and fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(wav_reader area_loader glottal_source midi_file)
build=${BUILD_FUZZ:-build-fuzz}
case "$build" in /*) ;; *) build="$root/$build" ;; esac

cmake -S fuzz -B "$build" -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j 2 >/dev/null

status=0
summary=()
for target in "${targets[@]}"; do
    binary="$build/bin/fuzz_$target"
    seeds="$root/fuzz/corpus/$target"
    [ -x "$binary" ] && [ -d "$seeds" ] || { echo "unknown fuzz target: $target" >&2; exit 2; }
    corpus="$build/corpus/$target"
    artifacts="$build/artifacts/$target"
    log="$build/fuzz_$target.log"
    mkdir -p "$corpus" "$artifacts"
    malloc_limit=1024
    [ "$target" = glottal_source ] && malloc_limit=256
    echo "fuzzing $target for $seconds s"
    started=$(date +%s)
    if "$binary" "$corpus" "$seeds" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -malloc_limit_mb="$malloc_limit" -print_final_stats=1 -artifact_prefix="$artifacts/" >"$log" 2>&1; then
        result=clean
    else
        result="FAILED (input and report: $artifacts, $log)"
        status=1
        tail -n 40 "$log" >&2
    fi
    elapsed=$(($(date +%s) - started))
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
    summary+=("$(printf '%-12s %10s executions in %4s s (%s/s), corpus %s files: %s' \
        "$target" "${runs:-?}" "$elapsed" "${rate:-?}" "$(ls "$corpus" | wc -l)" "$result")")
done

printf '%s\n' "fuzz summary:" "${summary[@]}"
exit $status
