"""Spectral and timing measures of consonants rendered by phonarium-render (docs/consonants.md).

Fricatives: Welch spectrum (Hann, 1024 points at 44.1 kHz, half overlap) of the middle 0.3 s of
the held fricative, 0.5-10 kHz: main peak, centroid, spectral flatness (geometric over arithmetic
mean of the power), level (rms) against the preceding vowel's middle 0.2 s.
Stops: 2 ms level frames against the vowel; the closure is the stretch at least 40 dB below the
vowel; the burst is the first frame after it back above -40 dB; voicing starts in the first 25 ms
window whose band below 300 Hz is near the vowel's and repeats after one voice period (voiced_at),
and so do the windows 10 and 20 ms later; the burst spectrum is the first 10 ms after the burst
(Hann), centroid and peak 0.5-10 kHz.
"""
import numpy as np


def welch(x, rate, n=None):
    n = n or int(2 ** np.round(np.log2(1024 * rate / 44100.0)))
    w = np.hanning(n)
    frames = [x[i:i + n] * w for i in range(0, len(x) - n + 1, n // 2)]
    p = np.mean([np.abs(np.fft.rfft(f)) ** 2 for f in frames], axis=0)
    return np.fft.rfftfreq(n, 1.0 / rate), p


def band(f, p, lo=500.0, hi=10000.0):
    m = (f >= lo) & (f <= hi)
    return f[m], p[m]


def spectrum_measures(x, rate):
    f, p = band(*welch(x, rate))
    peak = f[np.argmax(p)]
    centroid = np.sum(f * p) / np.sum(p)
    flatness = np.exp(np.mean(np.log(p + 1e-300))) / np.mean(p)
    return peak, centroid, flatness


def rms_db(x):
    return 20 * np.log10(np.sqrt(np.mean(x ** 2)) + 1e-30)


def segment(x, rate, t0, t1):
    return x[int(t0 * rate):int(t1 * rate)]


def fricative(x, rate, vowel, frication):
    """vowel, frication: (start, end) seconds of the measured stretches."""
    v = segment(x, rate, *vowel)
    s = segment(x, rate, *frication)
    peak, centroid, flatness = spectrum_measures(s, rate)
    return dict(peak=peak, centroid=centroid, flatness=flatness, level=rms_db(s) - rms_db(v))


def frame_levels(x, rate, frame=0.002):
    n = int(frame * rate)
    k = len(x) // n
    return np.array([rms_db(x[i * n:(i + 1) * n]) for i in range(k)]), frame


def lowpass(x, rate, cutoff=1000.0):
    # A causal fourth-order Butterworth: its response lasts a few ms, so the vowel's periodicity
    # does not leak into a silent closure.
    from scipy.signal import butter, sosfilt
    return sosfilt(butter(4, cutoff, fs=rate, output="sos"), x)


def voiced_at(x, rate, t, reference, pitch=110.0, window=0.025):
    """Voicing: the band below 300 Hz (the voice's first harmonics) is within 25 dB of the
    vowel's (`reference`, dB) and repeats itself after one period of the voice (110 Hz, the live
    voice's default, give or take 8 %) with a normalised correlation above 0.8. Noise through a
    formant, a lone transient and the filter's tail in a silent closure do not."""
    seg = segment(x, rate, t, t + window + 0.01)
    n = int(window * rate)
    if len(seg) < n + int(1.1 * rate / pitch) or rms_db(seg[:n]) < reference - 25.0:
        return False
    best = 0.0
    for lag in range(int(0.92 * rate / pitch), int(1.08 * rate / pitch) + 1):
        a, b = seg[:n], seg[lag:lag + n]
        d = np.sqrt(np.dot(a, a) * np.dot(b, b))
        if d > 0:
            best = max(best, np.dot(a, b) / d)
    return best > 0.8


def stop(x, rate, vowel, closure_start, release):
    """closure_start, release: seconds where the score starts the closure and the release."""
    v = rms_db(segment(x, rate, *vowel))
    levels, frame = frame_levels(x, rate)
    rel = levels - v
    i0 = int(closure_start / frame)
    quiet = [i for i in range(i0, min(len(rel), int((release + 0.05) / frame))) if rel[i] < -40]
    result = dict(closure=0.0, closureDepth=float(np.min(rel[i0:int(release / frame) + 1])), burst=np.nan,
                  vot=np.nan, centroid=np.nan, peak=np.nan, voicedInClosure=False, voiceAfterBurst=np.nan)
    if quiet:
        # The longest run of quiet frames.
        runs, start = [], quiet[0]
        for a, b in zip(quiet, quiet[1:] + [None]):
            if b != a + 1:
                runs.append((start, a))
                start = b
        s, e = max(runs, key=lambda r: r[1] - r[0])
        result["closure"] = (e - s + 1) * frame
        burst_frame = e + 1
    else:
        # No quiet stretch: the burst is the steepest rise after the release's start.
        lo = int((release - 0.02) / frame)
        burst_frame = lo + int(np.argmax(np.diff(rel[lo:lo + 20]))) + 1
    tb = burst_frame * frame
    result["burst"] = tb - release
    bs = segment(x, rate, tb, tb + 0.010)
    bs = bs * np.hanning(len(bs))
    n = 4096
    f = np.fft.rfftfreq(n, 1.0 / rate)
    p = np.abs(np.fft.rfft(bs, n)) ** 2
    fb, pb = band(f, p)
    result["centroid"] = np.sum(fb * pb) / np.sum(pb)
    result["peak"] = fb[np.argmax(pb)]
    lp = lowpass(x, rate, 300.0)
    reference = rms_db(segment(lp, rate, *vowel))
    for k in range(0, 100):
        t = tb + 0.0025 * k
        # Voicing goes on once it has begun: the window and the two 10 ms later must all be
        # voiced. A burst's low-frequency transient fills one window (it fooled the single-window
        # test for /p/ and /k/), never three in a row.
        if all(voiced_at(lp, rate, t + d, reference) for d in (0.0, 0.010, 0.020)):
            # The first voiced window; voicing starts within it: its middle is taken.
            result["vot"] = t + 0.0125 - tb
            break
    result["voicedInClosure"] = voiced_at(lp, rate, closure_start + 0.035, reference)
    return result
