#!/usr/bin/env bash
# Instructions per model sample of phonarium-bench cases, counted by valgrind's callgrind: a
# figure that does not depend on what else the machine runs, for comparing kernels. For each case
# it runs the bench under callgrind and divides the instructions of TractModel::nextSample (with
# everything it calls) by its calls, so the set-up before the timed loop does not count.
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
    callgrind_annotate --inclusive=yes --tree=caller "$work/out" 2>/dev/null | /usr/bin/python3 -c '
import re, sys
name = sys.argv[1]
lines = sys.stdin.read().splitlines()
# The inclusive cost of TractModel::nextSample, and its calls from the benchmark loop.
total = calls = None
for i, line in enumerate(lines):
    m = re.match(r"\s*([\d,]+) \([^)]*\)\s+\*\s+\S*:TractModel::nextSample\(\)", line)
    if m:
        total = int(m.group(1).replace(",", ""))
        for prev in reversed(lines[:i]):
            c = re.match(r"\s*[\d,]+ \([^)]*\)\s+<\s+\S*:.*\(([\d,]+)x\)", prev)
            if c: calls = (calls or 0) + int(c.group(1).replace(",", ""))
            elif prev.strip() == "": break
        break
if total and calls: print(f"{name:40s} {total / calls:12.0f} instructions per sample ({calls} samples)")
else: print(f"{name:40s} (not found)")
' "$name"
done
