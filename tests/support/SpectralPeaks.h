#pragma once

#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

// Estimates the resonances (formants) of a voiced sound the way a phonetician's software does:
// linear prediction over a windowed stretch of the signal gives an all-pole model of the vocal
// tract; the peaks of its spectral envelope are the formants. Pre-emphasis first lifts the
// glottal source's falling spectrum (about -12 dB per octave), so that the predictor spends its
// poles on the tract and not on the source.
namespace SpectralPeaks {

// All-pole coefficients a[1..order] (a[0] = 1) by autocorrelation and the Levinson-Durbin
// recursion.
inline std::vector<double> linearPrediction(const std::vector<double>& signal, int order) {
    std::vector<double> x(signal.size());
    for (std::size_t n = 0; n < signal.size(); ++n) {
        const double emphasised = signal[n] - (n > 0 ? 0.97 * signal[n - 1] : 0.0);
        const double window = 0.54 - 0.46 * std::cos(2.0 * M_PI * static_cast<double>(n) /
                                                     static_cast<double>(signal.size() - 1));
        x[n] = emphasised * window;
    }
    std::vector<double> r(static_cast<std::size_t>(order) + 1, 0.0);
    for (int lag = 0; lag <= order; ++lag)
        for (std::size_t n = static_cast<std::size_t>(lag); n < x.size(); ++n) r[lag] += x[n] * x[n - lag];

    std::vector<double> a(static_cast<std::size_t>(order) + 1, 0.0);
    a[0] = 1.0;
    double error = r[0];
    if (error <= 0.0) return a;
    for (int i = 1; i <= order; ++i) {
        double acc = r[i];
        for (int j = 1; j < i; ++j) acc += a[j] * r[i - j];
        const double k = -acc / error;
        std::vector<double> previous(a);
        for (int j = 1; j < i; ++j) a[j] = previous[j] + k * previous[i - j];
        a[i] = k;
        error *= 1.0 - k * k;
        if (error <= 0.0) break;
    }
    return a;
}

// Frequencies (Hz, ascending) of the peaks of the all-pole envelope between `lowest` and
// `highest` Hz, on a 2 Hz grid.
inline std::vector<double> envelopePeaks(const std::vector<double>& signal, double sampleRate, int order,
                                         double lowest, double highest) {
    const std::vector<double> a = linearPrediction(signal, order);
    auto power = [&](double frequency) {
        const double w = 2.0 * M_PI * frequency / sampleRate;
        std::complex<double> sum = 0.0;
        for (std::size_t k = 0; k < a.size(); ++k) sum += a[k] * std::polar(1.0, -w * static_cast<double>(k));
        return 1.0 / std::norm(sum);
    };
    std::vector<double> peaks;
    const double step = 2.0;
    double before = power(lowest - step), here = power(lowest);
    for (double f = lowest; f <= highest; f += step) {
        const double after = power(f + step);
        if (here > before && here >= after) peaks.push_back(f);
        before = here;
        here = after;
    }
    return peaks;
}

// The resonances of a voiced stretch below about 5 kHz, in Hz, ascending. The signal is first
// brought down to about 11 kHz (by averaging neighbouring samples, a low-pass good enough for
// the lowest formants), so that a predictor of order 14 (two poles per kilohertz plus two) spends
// its poles where the formants are and not on the empty octaves above them.
inline std::vector<double> formants(const std::vector<double>& signal, double sampleRate) {
    const std::size_t factor =
        sampleRate > 16000.0 ? static_cast<std::size_t>(std::lround(sampleRate / 11025.0)) : 1;
    std::vector<double> reduced;
    for (std::size_t i = 0; i + factor <= signal.size(); i += factor) {
        double sum = 0.0;
        for (std::size_t k = 0; k < factor; ++k) sum += signal[i + k];
        reduced.push_back(sum / static_cast<double>(factor));
    }
    const double rate = sampleRate / static_cast<double>(factor);
    return envelopePeaks(reduced, rate, 14, 150.0, 0.45 * rate);
}

}  // namespace SpectralPeaks
