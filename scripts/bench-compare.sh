#!/usr/bin/env bash
# Benchmarks two builds side by side: the tract cases of phonarium-bench run in interleaved rounds
# (base, new, new, base, ...), so that a load that comes and goes while it runs hits both alike,
# and prints for every case the median real-time factor of each build and their ratio, with the
# spread of the per-round ratios. With no base it times the current tree alone; --markdown prints
# the table as it stands in docs/performance.md, and --write-doc puts it there.
#
#   scripts/bench-compare.sh main                      # main (built in a temporary worktree) vs this tree
#   scripts/bench-compare.sh --base-bin A --new-bin B  # two binaries already built
#   scripts/bench-compare.sh --write-doc               # regenerates docs/performance.md's table
#
# Options: --filter REGEX (Google Benchmark filter; default: the tract models' still and gliding
# cases, with the velum and on the narrower vector units AVX2 and SSE2), --rounds N
# (default 5), --min-time S (per case and round, default 0.2), --pin CPU (taskset).
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
filter='^(chain|mesh)(-physical)?/[0-9]+/(still|gliding)(/velum)?(/avx2|/baseline)?$'
rounds=5
minTime=0.2
base=""
baseBin=""
newBin=""
markdown=0
writeDoc=0
pin=""

while [[ $# -gt 0 ]]; do
    case "$1" in
        --filter) filter="$2"; shift 2 ;;
        --rounds) rounds="$2"; shift 2 ;;
        --min-time) minTime="$2"; shift 2 ;;
        --base-bin) baseBin="$2"; shift 2 ;;
        --new-bin) newBin="$2"; shift 2 ;;
        --markdown) markdown=1; shift ;;
        --write-doc) writeDoc=1; markdown=1; shift ;;
        --pin) pin="$2"; shift 2 ;;
        -h|--help) sed -n '2,14p' "$0"; exit 0 ;;
        -*) echo "bench-compare: unknown option $1" >&2; exit 2 ;;
        *) base="$1"; shift ;;
    esac
done

work="$(mktemp -d /tmp/phonarium-bench-compare.XXXXXX)"
worktree=""
cleanup() {
    if [[ -n "$worktree" ]]; then git -C "$here" worktree remove --force "$worktree" >/dev/null 2>&1 || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

build_bench() {  # source dir, build dir
    if [[ ! -f "$2/CMakeCache.txt" ]]; then
        cmake -S "$1" -B "$2" -DCMAKE_BUILD_TYPE=Release >/dev/null
    fi
    nice cmake --build "$2" -j2 --target phonarium-bench >/dev/null
}

if [[ -z "$newBin" ]]; then
    echo "building this tree's phonarium-bench ..." >&2
    build_bench "$here" "$here/build"
    newBin="$here/build/bin/phonarium-bench"
fi
if [[ -z "$baseBin" && -n "$base" ]]; then
    worktree="$work/base"
    echo "building $base's phonarium-bench in a temporary worktree ..." >&2
    git -C "$here" worktree add --detach "$worktree" "$base" >/dev/null 2>&1
    build_bench "$worktree" "$worktree/build"
    baseBin="$worktree/build/bin/phonarium-bench"
fi

run_one() {  # binary, output json
    local prefix=()
    if [[ -n "$pin" ]]; then prefix=(taskset -c "$pin"); fi
    "${prefix[@]}" "$1" --benchmark_filter="$filter" --benchmark_min_time="$minTime" \
        --benchmark_format=json --benchmark_out="$2" --benchmark_out_format=json >/dev/null
}

loadBefore="$(cut -d' ' -f1-3 /proc/loadavg)"
for ((r = 1; r <= rounds; ++r)); do
    echo "round $r of $rounds ..." >&2
    if [[ -n "$baseBin" ]]; then
        # Alternate which build goes first, so neither always runs on the warmer or quieter side.
        if ((r % 2)); then
            run_one "$baseBin" "$work/base-$r.json"; run_one "$newBin" "$work/new-$r.json"
        else
            run_one "$newBin" "$work/new-$r.json"; run_one "$baseBin" "$work/base-$r.json"
        fi
    else
        run_one "$newBin" "$work/new-$r.json"
    fi
done
loadAfter="$(cut -d' ' -f1-3 /proc/loadavg)"

table="$(/usr/bin/python3 - "$work" "$rounds" "$markdown" "$loadBefore" "$loadAfter" <<'PY'
import json, os, statistics, sys
work, rounds, markdown = sys.argv[1], int(sys.argv[2]), sys.argv[3] == "1"
load = f"load average {sys.argv[4]} before, {sys.argv[5]} after"

def read(side):
    runs = []
    for r in range(1, rounds + 1):
        path = os.path.join(work, f"{side}-{r}.json")
        if not os.path.exists(path):
            return None
        data = json.load(open(path))
        runs.append({b["name"]: b.get("realtime_factor") for b in data["benchmarks"] if "realtime_factor" in b})
        context = data["context"]
    return runs, context

new, context = read("new")
base = read("base")
base = base[0] if base else None
names = list(new[0].keys())

def median(runs, name):
    values = [run[name] for run in runs if run.get(name)]
    return statistics.median(values) if values else None

def fmt(x):
    if x is None: return "-"
    if x >= 100: return f"{x:,.0f}"
    if x >= 10: return f"{x:.1f}"
    return f"{x:.2f}"

rows = []
for name in names:
    n = median(new, name)
    if base is None:
        rows.append((name, n))
        continue
    b = median(base, name)
    ratios = [run_n[name] / run_b[name] for run_n, run_b in zip(new, base)
              if run_n.get(name) and run_b.get(name)]
    rows.append((name, b, n, statistics.median(ratios) if ratios else None,
                 min(ratios) if ratios else None, max(ratios) if ratios else None))

cpu = f'{context.get("num_cpus")} cpus at {context.get("mhz_per_cpu")} MHz'
if markdown:
    if base is None:
        # One row per model and case, one column per sample rate: model/rate/case... names.
        rates, table = [], {}
        for name, n in rows:
            parts = name.split("/")
            if len(parts) < 3 or not parts[1].isdigit():
                continue
            rate, case = int(parts[1]), "/".join([parts[0]] + parts[2:])
            if rate not in rates: rates.append(rate)
            table.setdefault(case, {})[rate] = n
        rates.sort()
        print("| case | " + " | ".join(f"{r / 1000:g} kHz" for r in rates) + " |")
        print("|---|" + "---:|" * len(rates))
        for case, byRate in table.items():
            print(f"| {case} | " + " | ".join(fmt(byRate.get(r)) for r in rates) + " |")
    else:
        print("| case | base | new | new / base (median of rounds) | lowest, highest round |")
        print("|---|---:|---:|---:|---|")
        for name, b, n, r, lo, hi in rows:
            print(f"| {name} | {fmt(b)} | {fmt(n)} | {r:.3f} | {lo:.3f}, {hi:.3f} |" if r else f"| {name} | {fmt(b)} | {fmt(n)} | - | |")
    print()
    print(f"Medians of {rounds} {'interleaved ' if base else ''}rounds; {cpu}; {load}.")
else:
    width = max(len(r[0]) for r in rows)
    if base is None:
        print(f'{"case":<{width}}  {"x real time":>12}')
        for name, n in rows: print(f"{name:<{width}}  {fmt(n):>12}")
    else:
        print(f'{"case":<{width}}  {"base":>10}  {"new":>10}  {"new/base":>8}  {"range of rounds":>15}')
        for name, b, n, r, lo, hi in rows:
            span = f"{lo:.3f}-{hi:.3f}" if r else ""
            print(f"{name:<{width}}  {fmt(b):>10}  {fmt(n):>10}  {(f'{r:.3f}' if r else '-'):>8}  {span:>15}")
    print(f"\nreal-time factors (seconds of sound per second of processor time), medians of {rounds} "
          f"interleaved rounds; {cpu}; {load}")
PY
)"

if ((writeDoc)); then
    doc="$here/docs/performance.md"
    /usr/bin/python3 - "$doc" "$table" <<'PY'
import sys
doc, table = sys.argv[1], sys.argv[2]
text = open(doc).read()
begin, end = "<!-- bench-table: begin -->", "<!-- bench-table: end -->"
if begin not in text or end not in text:
    sys.exit(f"{doc}: no {begin} ... {end} markers")
head, rest = text.split(begin, 1)
_, tail = rest.split(end, 1)
open(doc + ".tmp", "w").write(head + begin + "\n" + table + "\n" + end + tail)
PY
    mv "$doc.tmp" "$doc"
    echo "wrote the table into $doc" >&2
else
    echo "$table"
fi
