#!/usr/bin/env bash
# Runs "phonarium-render --play ..." on a machine without a sound card: JACK's dummy driver
# provides a clock that paces the stream like a real device, and a private ALSA configuration
# makes it the default output. Everything is set up in a temporary folder and torn down after.
#   tools/render/play-headless.sh --dimension 2 --rate 176400 --say "A:0.6, i:0.6, u:0.6" --duration 30
# Needs the packages jackd2 and libasound2-plugins. The exit status is phonarium-render's: 0 when
# the device never underflowed, 3 when it did (long callbacks are reported as figures only).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
render="${PHONARIUM_RENDER:-}"
if [ -z "$render" ]; then
  for candidate in "$here/../../build/bin/phonarium-render" "$(command -v phonarium-render || true)"; do
    if [ -n "$candidate" ] && [ -x "$candidate" ]; then render="$candidate"; break; fi
  done
fi
if [ -z "$render" ]; then
  echo "play-headless: phonarium-render not found; build it first or set PHONARIUM_RENDER" >&2
  exit 1
fi

# The stream's rate, read as phonarium-render reads it ("176400", "176.4k", "-r 88200",
# "--rate=22050"): JACK's dummy clock runs at it, so nothing converts the rate between the
# callback and the device (the plug below only converts the sample format).
rate="44100"
arguments=("$@")
for ((i = 0; i < ${#arguments[@]}; i++)); do
  case "${arguments[i]}" in
    -r | --rate) rate="${arguments[i + 1]:-}"; i=$((i + 1)) ;;
    --rate=*) rate="${arguments[i]#--rate=}" ;;
    -r?*) rate="${arguments[i]#-r}" ;;
  esac
done
jack_rate="$(awk -v r="$rate" 'BEGIN { f = 1; if (sub(/(kHz|khz|k|K)$/, "", r)) f = 1000; printf "%d", r * f + 0.5 }')"
case "$jack_rate" in
  22050 | 44100 | 88200 | 176400) ;;
  *) jack_rate=44100 ;;  # phonarium-render refuses the rate itself, with its own message
esac

work="$(mktemp -d -t phonarium-play-XXXXXX)"
server="phonarium-play-$$"
jackd_pid=""
cleanup() {
  if [ -n "$jackd_pid" ]; then kill "$jackd_pid" 2>/dev/null || true; wait "$jackd_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

cat >"$work/asound.conf" <<'CONF'
pcm.!default {
  type plug
  slave.pcm {
    type jack
    playback_ports { 0 system:playback_1 1 system:playback_2 }
    capture_ports { 0 system:capture_1 }
  }
}
CONF

export JACK_DEFAULT_SERVER="$server" JACK_NO_AUDIO_RESERVATION=1 JACK_NO_START_SERVER=1
jackd --no-realtime --name "$server" -d dummy -r "$jack_rate" -p 256 -C 0 -P 2 >"$work/jackd.log" 2>&1 &
jackd_pid=$!
# "jack_wait --wait" gives up when it connects while the server is still setting up; ask "--check"
# until the server says it is running.
for attempt in $(seq 1 200); do
  if [ "$(jack_wait --server "$server" --check 2>/dev/null)" = "running" ]; then break; fi
  if ! kill -0 "$jackd_pid" 2>/dev/null || [ "$attempt" -eq 200 ]; then
    echo "play-headless: the JACK dummy server did not start:" >&2
    cat "$work/jackd.log" >&2
    exit 1
  fi
  sleep 0.05
done

# The renderer keeps the audio libraries' own messages to itself unless given --verbose.
echo "play-headless: JACK dummy clock at $jack_rate Hz, 256-frame periods" >&2
status=0
ALSA_CONFIG_PATH="$work/asound.conf" "$render" --play "$@" || status=$?
exit "$status"
