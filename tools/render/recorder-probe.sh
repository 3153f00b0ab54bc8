#!/usr/bin/env bash
# Plays the mesh at 176.4 kHz through the JACK dummy device (play-headless.sh) with the recorder
# off and on, each with and without a program writing heavily to the disk beside it, and prints
# one line per run with the distribution of the audio callback's times (--callback-times).
#   tools/render/recorder-probe.sh [--runs N] [--seconds S] [--scratch DIR] [--direct]
# The disk writer writes 256 MiB files of zeros with dd and fsync (--direct: past the page cache,
# oflag=direct), one after another, into DIR (default: $TMPDIR or /tmp), and removes its file.
# The runs are interleaved (every case once, then again) so that a slow minute of a shared
# machine does not fall on one case.
# PHONARIUM_RENDER chooses the renderer, as for play-headless.sh.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
runs=2
seconds=12
scratch="${TMPDIR:-/tmp}"
dd_flag="conv=fsync"
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --seconds) seconds="$2"; shift 2 ;;
    --scratch) scratch="$2"; shift 2 ;;
    --direct) dd_flag="oflag=direct"; shift ;;
    -h | --help) sed -n '2,10p' "$0"; exit 0 ;;
    *) echo "recorder-probe: unknown option $1" >&2; exit 2 ;;
  esac
done

work="$(mktemp -d "$scratch/phonarium-recorder-probe-XXXXXX")"
writer_pid=""
stop_writer() {
  if [ -n "$writer_pid" ]; then
    touch "$work/stop"
    wait "$writer_pid" 2>/dev/null || true
    writer_pid=""
  fi
}
cleanup() {
  stop_writer
  rm -rf "$work"
}
trap cleanup EXIT

start_writer() {
  rm -f "$work/stop"
  (while [ ! -e "$work/stop" ]; do
    dd if=/dev/zero of="$work/dd.bin" bs=1M count=256 "$dd_flag" status=none
    rm -f "$work/dd.bin"
  done) &
  writer_pid=$!
}

printf '%-4s %-9s %-4s %8s %8s %8s %10s %14s %10s %5s\n' run recording disk "median" "99 %" "99.9 %" \
  "longest" "over 90.7 us" callbacks load
for run in $(seq 1 "$runs"); do
  for disk in off on; do
    for recording in off on; do
      [ "$disk" = on ] && start_writer
      output=()
      [ "$recording" = on ] && output=(-o "$work/take.wav")
      load="$(cut -d' ' -f1 /proc/loadavg)"
      text="$("$here/play-headless.sh" --dimension 2 --rate 176400 --say "A:0.6, i:0.6, u:0.6" \
        --duration "$seconds" --callback-times "${output[@]}" 2>&1 || true)"
      stop_writer
      rm -f "$work/take.wav"
      line="$(printf '%s\n' "$text" | grep -m1 'Callback times (us):' || true)"
      if [ -z "$line" ]; then
        echo "recorder-probe: no callback times in the renderer's output:" >&2
        printf '%s\n' "$text" >&2
        exit 1
      fi
      printf '%s\n' "$line" | sed -E \
        's/.*median ([0-9.]+), 99 % ([0-9.]+), 99\.9 % ([0-9.]+), longest ([0-9.]+), over[^:]*: ([0-9]+) of ([0-9]+).*/\1 \2 \3 \4 \5 \6/' |
        while read -r median p99 p999 longest over count; do
          printf '%-4s %-9s %-4s %8s %8s %8s %10s %14s %10s %5s\n' "$run" "$recording" "$disk" "$median" \
            "$p99" "$p999" "$longest" "$over" "$count" "$load"
        done
    done
  done
done
