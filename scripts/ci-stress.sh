#!/usr/bin/env bash
# Runs the engine stress test (three threads hammering the offline engine, both models) for
# SECONDS per model (default 20) in the release build that `make test` made (build/, or $BUILD).
#
#   scripts/ci-stress.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}
seconds=${1:-20}
[ -x "$build/bin/robustness_stress_tests" ] || cmake --build "$build" -j 2 --target robustness_stress_tests
PHONARIUM_STRESS_SECONDS=$seconds "$build/bin/robustness_stress_tests" --gtest_brief=1
