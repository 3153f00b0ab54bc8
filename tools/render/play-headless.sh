#!/usr/bin/env bash
# Runs "phonarium-render --play ..." on a machine without a sound card: JACK's dummy driver
# provides a clock that paces the stream like a real device, and a private ALSA configuration
# makes it the default output. Everything is set up in a temporary folder and torn down after.
#   tools/render/play-headless.sh --dimension 2 --rate 176400 --say "A:0.6, i:0.6, u:0.6" --duration 30
# Needs the packages jackd2 and libasound2-plugins. The exit status is phonarium-render's.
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
jackd --no-realtime --name "$server" -d dummy -r 44100 -p 256 -C 0 -P 2 >"$work/jackd.log" 2>&1 &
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

# The libraries' own chatter about missing sound cards is dropped; the renderer's messages stay.
status=0
ALSA_CONFIG_PATH="$work/asound.conf" "$render" --play "$@" 2> >(grep -v -e '^ALSA lib' -e '^Cannot connect' -e '^jack server' -e '^JackShm' >&2) || status=$?
exit "$status"
