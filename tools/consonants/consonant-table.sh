#!/bin/sh
# Renders the consonant set with phonarium-render and prints the measures of docs/consonants.md.
# Usage: tools/consonants/consonant-table.sh [RENDERER] [extra render options...]
# Needs Debian's python3 with numpy (/usr/bin/python3).
set -e
here=$(cd "$(dirname "$0")" && pwd)
render=${1:-build/bin/phonarium-render}
[ $# -gt 0 ] && shift
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for f in s S f x; do
    "$render" --speak "A:0.5 $f:0.6 A:0.3" -o "$out/fric-$f.wav" --no-normalise -q "$@"
done
for p in p t k b d g; do
    "$render" --speak "A:0.4 $p A:0.5" -o "$out/stop-$p.wav" --no-normalise -q "$@"
done
"$render" --speak "A:1.2" -o "$out/vowel-A.wav" --no-normalise -q "$@"
"$render" --speak "i:1.2" -o "$out/vowel-i.wav" --no-normalise -q "$@"
# The same vowels with the same live voice, without airflow: what differs is the noise.
"$render" --acoustics physical --voice live --say "A:1.35" -o "$out/still-A.wav" --no-normalise -q "$@"
"$render" --acoustics physical --voice live --say "i:1.35" -o "$out/still-i.wav" --no-normalise -q "$@"
/usr/bin/python3 "$here/table.py" "$out"
