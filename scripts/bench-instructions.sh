#!/usr/bin/env bash
# Instructions per model sample of phonarium-bench cases, counted by valgrind's callgrind: a
# figure that does not depend on what else the machine runs, for comparing kernels. For each case
# it runs the bench under callgrind and divides the instructions of the model's sample loop (with
# everything it calls) by the samples it made, so the set-up before the timed loop does not count.
#
#   scripts/bench-instructions.sh [--bin PATH] CASE...   e.g. 'mesh-physical/176400/gliding'
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bin="$here/build/bin/phonarium-bench"
if [[ "${1:-}" == "--bin" ]]; then bin="$2"; shift 2; fi
work="$(mktemp -d /tmp/phonarium-bench-instructions.XXXXXX)"
trap 'rm -rf "$work"' EXIT
for name in "$@"; do
    escaped="$(printf '%s' "$name" | sed 's/[+]/\\+/g')"
    valgrind --tool=callgrind --callgrind-out-file="$work/out" \
        "$bin" --benchmark_filter="^${escaped}\$" --benchmark_min_time=0.05 >/dev/null 2>&1
    callgrind_annotate --inclusive=yes --tree=caller --threshold=100 "$work/out" 2>/dev/null | /usr/bin/python3 -c '
import re, sys
name = sys.argv[1]
lines = sys.stdin.read().splitlines()
# The inclusive cost of the sample loop, TractModel::nextSamples (blocks of samples, as
# the audio callback asks for them) or, in a build from before it, TractModel::nextSample, over
# the samples made: in builds that take one excitation value a sample, the calls of
# TractModel::excitation(); in those that take them a block at a time, the calls of nextSamples
# times the block (the bench always asks for whole blocks of 16).
block = 16
def inclusive(symbol):
    for i, line in enumerate(lines):
        m = re.match(r"\s*([\d,]+) \([^)]*\)\s+\*\s+\S*:TractModel::" + symbol, line)
        if m:
            calls = 0
            for prev in reversed(lines[:i]):
                c = re.match(r"\s*[\d,]+ \([^)]*\)\s+<\s+\S*:.*\(([\d,]+)x\)", prev)
                if c: calls += int(c.group(1).replace(",", ""))
                elif prev.strip() == "": break
            return int(m.group(1).replace(",", "")), calls
    return None, None
total, calls = inclusive(r"nextSamples\(")
if total is None:
    total, calls = inclusive(r"nextSample\(")
else:
    perSample = inclusive(r"excitation\(\)")[1]
    calls = perSample if perSample else calls * block
if total and calls: print(f"{name:40s} {total / calls:12.0f} instructions per sample ({calls} samples)")
else: print(f"{name:40s} (not found)")
' "$name"
done
