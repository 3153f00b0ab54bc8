#!/usr/bin/env bash
# The long robustness runs, in the release build that `make test` made (build/, or $BUILD):
#  - the engine stress test (three threads hammering the offline engine) for STRESS_SECONDS per
#    model (default 20);
#  - the soak for SOAK_SECONDS of sound in every model and at every rate (default 600: ten
#    minutes each, eighty in all; `make test` plays ten minutes split among the eight runs).
#
#   scripts/ci-stress.sh [STRESS_SECONDS] [SOAK_SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}
stress=${1:-20}
soak=${2:-600}
cmake --build "$build" -j 2 --target robustness_stress_tests robustness_soak_tests >/dev/null

PHONARIUM_STRESS_SECONDS=$stress "$build/bin/robustness_stress_tests" --gtest_brief=1

# The soak's variable is the total over its eight runs; ctest runs two of them at a time.
export PHONARIUM_SOAK_SECONDS=$((8 * soak))
(cd "$build" && ctest -R 'SoakTest' -j 2 --output-on-failure --no-tests=error -V |
    grep -E 'Hz: |Passed|Failed|Failure|Expected|Which is|tests passed')
