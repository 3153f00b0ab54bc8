#!/usr/bin/env bash
# Installs the Debian 12 packages Phonarium needs to build, test and run, skipping those already
# installed. Runs apt-get as root (directly, or through sudo when started as a normal user).
set -euo pipefail

packages=(
  # build
  build-essential cmake pkg-config ccache clang-format
  # libraries
  libgtest-dev libgmock-dev libbenchmark-dev portaudio19-dev qt6-base-dev libfftw3-dev
  # PortAudio's back ends, to route their own messages
  libasound2-dev libjack-jackd2-dev
  # MIDI input (ALSA sequencer and JACK MIDI)
  librtmidi-dev
  # fonts: Verdana-named metrics (arkpandora) and the DejaVu family Qt falls back to
  fonts-dejavu-core fonts-arkpandora
  # audio tests without a sound card: JACK's dummy clock and ALSA's jack plugin
  jackd2 libasound2-plugins
  # real windows without a display, screenshots
  xvfb xauth imagemagick
  # fuzzing and sanitizers with clang
  clang libclang-rt-14-dev
  # the Python module (built for Debian's /usr/bin/python3), its tests and its corpora on Dask
  python3-dev python3-pybind11 pybind11-dev python3-numpy python3-pytest python3-distributed
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing missing packages: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  sudo_cmd=()
elif command -v sudo >/dev/null 2>&1; then
  sudo_cmd=(sudo)
else
  echo "These packages are missing and this user cannot install them: ${missing[*]}" >&2
  echo "Install them as root: apt-get install ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
