#!/usr/bin/env bash
# Takes the screenshot of the running control panel used in the documentation (docs/panel.png).
#
#   tools/screenshot/panel-screenshot.sh [output.png] [build directory]
#
# Runs the panel on a virtual X display (xvfb-run), presses Run / Stop with ALSA's null device as
# the audio output (so no sound card is needed and nothing is heard), and saves the window once
# the area sliders show the starting shape. The run's recordings go to a temporary directory.
set -euo pipefail

here="$(cd "$(dirname "$0")/../.." && pwd)"
output="$(realpath -m "${1:-$here/docs/panel.png}")"
build="$(realpath -m "${2:-$here/build}")"
program="$build/bin/phonarium"

if [ ! -x "$program" ]; then
  echo "panel-screenshot: $program is not built yet (cmake --build $build)" >&2
  exit 1
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
printf 'pcm.!default { type null }\n' > "$work/asound.conf"
mkdir -m 700 "$work/runtime"

cd "$work"
ALSA_CONFIG_PATH="$work/asound.conf" XDG_RUNTIME_DIR="$work/runtime" \
  xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96" \
  "$program" --screenshot "$output" --run 2> "$work/stderr.log" || {
    cat "$work/stderr.log" >&2
    exit 1
  }
echo "Saved $output"
