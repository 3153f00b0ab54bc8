"""Prints the consonant tables from the renders consonant-table.sh made in the folder argv[1]."""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import measure  # noqa: E402
import wavio  # noqa: E402

folder = sys.argv[1]
print("Fricatives (middle 0.3 s; Welch 0.5-10 kHz; level against the /A/ before it)")
print("| fricative | peak (kHz) | centroid (kHz) | flatness | level (dB re /A/) |")
print("|---|---|---|---|---|")
for f in "s S f x".split():
    x, rate = wavio.read(os.path.join(folder, "fric-%s.wav" % f))
    # A 0..0.5 s, the fricative 0.5..1.1 s: its middle 0.3 s is 0.65..0.95 s.
    m = measure.fricative(x, rate, (0.2, 0.4), (0.65, 0.95))
    print("| /%s/ | %.2f | %.2f | %.3f | %.1f |" % (f, m["peak"] / 1e3, m["centroid"] / 1e3, m["flatness"], m["level"]))
print()
print("Stops in A:0.4 STOP A:0.5 (the closure glides in from 0.40 s; the release glide, 0.49 to 0.505 s, opens")
print("the closure at its end: the release is taken at 0.505 s)")
print("| stop | closure (ms, < -40 dB) | deepest (dB) | burst after release (ms) | voicing after burst (ms) "
      "| burst centroid (kHz) | burst peak (kHz) | voiced 30 ms into closure |")
print("|---|---|---|---|---|---|---|---|")
for p in "p t k b d g".split():
    x, rate = wavio.read(os.path.join(folder, "stop-%s.wav" % p))
    m = measure.stop(x, rate, (0.15, 0.35), 0.40, 0.505)
    print("| /%s/ | %.0f | %.0f | %.1f | %.1f | %.2f | %.2f | %s |" % (
        p, 1e3 * m["closure"], m["closureDepth"], 1e3 * m["burst"], 1e3 * m["vot"], m["centroid"] / 1e3,
        m["peak"] / 1e3, "yes" if m["voicedInClosure"] else "no"))
print()
print("Held vowels with the airflow: the noise (what is left after the same vowel without airflow, scaled")
print("to fit, is removed; 0.3-1.2 s) against the voice")
print("| vowel | noise (dB re voice) |")
print("|---|---|")
for v in "A i".split():
    y, rate = wavio.read(os.path.join(folder, "vowel-%s.wav" % v))
    x, _ = wavio.read(os.path.join(folder, "still-%s.wav" % v))
    n = min(len(x), len(y))
    a, b = x[int(0.3 * rate):n], y[int(0.3 * rate):n]
    g = np.dot(a, b) / np.dot(a, a)
    print("| /%s/ | %.1f |" % (v, measure.rms_db(b - g * a) - measure.rms_db(b)))
