#pragma once

// The fundamental of a recorded voice, measured the way YIN does it (de Cheveigne & Kawahara
// 2002): the difference function d(tau) = sum (x[n] - x[n + tau])^2 over a window, normalised by
// its running mean, has its first deep minimum at the period. The first lag below the threshold
// is taken (so that twice the period, equally periodic, does not win), refined to a fraction of
// a sample by a parabola through the minimum and its neighbours.

#include <cstddef>
#include <vector>

namespace pitchtrack {

// The fundamental in Hz of x[begin .. begin + window + maxLag), searching periods of
// rate / highestHz .. rate / lowestHz samples; 0 when no lag is periodic enough.
inline double fundamental(const std::vector<double>& x, std::size_t begin, std::size_t window, double rate,
                          double lowestHz = 40.0, double highestHz = 1000.0, double threshold = 0.15) {
    const std::size_t minLag = static_cast<std::size_t>(rate / highestHz);
    const std::size_t maxLag = static_cast<std::size_t>(rate / lowestHz) + 2;
    if (begin + window + maxLag + 1 > x.size() || minLag < 2) return 0.0;
    std::vector<double> d(maxLag + 2, 0.0);
    for (std::size_t tau = 1; tau <= maxLag + 1; ++tau) {
        double sum = 0.0;
        for (std::size_t n = begin; n < begin + window; ++n) {
            const double diff = x[n] - x[n + tau];
            sum += diff * diff;
        }
        d[tau] = sum;
    }
    // Cumulative-mean normalisation: d'(tau) = d(tau) tau / sum_{j<=tau} d(j).
    std::vector<double> normalised(maxLag + 2, 1.0);
    double running = 0.0;
    for (std::size_t tau = 1; tau <= maxLag + 1; ++tau) {
        running += d[tau];
        normalised[tau] = running > 0.0 ? d[tau] * static_cast<double>(tau) / running : 1.0;
    }
    std::size_t best = 0;
    for (std::size_t tau = minLag; tau <= maxLag; ++tau) {
        if (normalised[tau] < threshold) {
            while (tau + 1 <= maxLag && normalised[tau + 1] < normalised[tau]) ++tau;
            best = tau;
            break;
        }
    }
    if (best == 0) return 0.0;
    const double a = d[best - 1], b = d[best], c = d[best + 1];
    const double denominator = a - 2.0 * b + c;
    const double shift = denominator > 0.0 ? 0.5 * (a - c) / denominator : 0.0;
    return rate / (static_cast<double>(best) + shift);
}

}  // namespace pitchtrack
