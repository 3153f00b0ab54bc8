#include "analysis/TransferFunction.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>

std::vector<std::complex<double>> TransferFunction::exact(const double* input, const float* output,
                                                          std::size_t count) {
    const std::size_t bins = count / 2 + 1;
    std::vector<std::complex<double>> power(bins, 0.0);
    if (count < 4) return power;
    double* frame = fftw_alloc_real(count);
    fftw_complex* spectrumIn = fftw_alloc_complex(bins);
    fftw_complex* spectrumOut = fftw_alloc_complex(bins);
    const fftw_plan planIn = fftw_plan_dft_r2c_1d(static_cast<int>(count), frame, spectrumIn, FFTW_ESTIMATE);
    const fftw_plan planOut =
        fftw_plan_dft_r2c_1d(static_cast<int>(count), frame, spectrumOut, FFTW_ESTIMATE);
    for (std::size_t i = 0; i < count; ++i) frame[i] = input[i];
    fftw_execute(planIn);
    for (std::size_t i = 0; i < count; ++i) frame[i] = output[i];
    fftw_execute(planOut);
    for (std::size_t k = 0; k < bins; ++k) {
        const std::complex<double> x(spectrumIn[k][0], spectrumIn[k][1]);
        const std::complex<double> y(spectrumOut[k][0], spectrumOut[k][1]);
        power[k] = std::norm(x) > 0.0 ? y / x : 0.0;
    }
    fftw_destroy_plan(planIn);
    fftw_destroy_plan(planOut);
    fftw_free(frame);
    fftw_free(spectrumIn);
    fftw_free(spectrumOut);
    return power;
}

namespace {

// Mean of `values` over a window of 2 h + 1 points (shorter at the ends).
std::vector<double> smoothed(const std::vector<double>& values, std::size_t h) {
    std::vector<double> out(values.size(), 0.0);
    double sum = 0.0;
    std::size_t lo = 0, hi = 0;  // window [lo, hi)
    for (std::size_t k = 0; k < values.size(); ++k) {
        while (hi < values.size() && hi <= k + h) sum += values[hi++];
        while (lo + h < k) sum -= values[lo++];
        out[k] = sum / static_cast<double>(hi - lo);
    }
    return out;
}

// Topographic prominence of the peak at k and the higher of its two valleys.
double higherValley(const std::vector<double>& v, std::size_t k) {
    double left = v[k], right = v[k];
    for (std::size_t i = k; i > 0 && v[i - 1] <= v[k];) left = std::min(left, v[--i]);
    for (std::size_t j = k; j + 1 < v.size() && v[j + 1] <= v[k];) right = std::min(right, v[++j]);
    return std::max(left, right);
}

// The -3 dB width of the magnitude peak nearest to bin k (within `reach` bins), or NaN when the
// magnitude has no peak there or a half-power point is hidden by a neighbouring peak.
double halfPowerWidth(const std::vector<double>& db, std::size_t k, std::size_t reach, double binHz) {
    const std::size_t n = db.size();
    std::size_t top = k;
    for (std::size_t i = (k > reach ? k - reach : 1); i <= std::min(n - 2, k + reach); ++i)
        if (db[i] > db[i - 1] && db[i] >= db[i + 1] &&
            (top == k || (i > k ? i - k : k - i) < (top > k ? top - k : k - top)))
            top = i;
    if (!(top > 0 && top + 1 < n && db[top] > db[top - 1] && db[top] >= db[top + 1])) return std::nan("");
    const double half = db[top] - 3.0103;
    double lowEdge = std::nan(""), highEdge = std::nan("");
    for (std::size_t m = top; m > 0; --m) {
        if (db[m - 1] > db[m]) break;
        if (db[m - 1] <= half) {
            lowEdge = (static_cast<double>(m) - (db[m] - half) / (db[m] - db[m - 1])) * binHz;
            break;
        }
    }
    for (std::size_t m = top; m + 1 < n; ++m) {
        if (db[m + 1] > db[m]) break;
        if (db[m + 1] <= half) {
            highEdge = (static_cast<double>(m) + (db[m] - half) / (db[m] - db[m + 1])) * binHz;
            break;
        }
    }
    return highEdge - lowEdge;
}

}  // namespace

std::vector<Formant> TransferFunction::resonances(const std::vector<std::complex<double>>& response,
                                                  double binHz, double low, double high) {
    std::vector<Formant> found;
    const std::size_t n = response.size();
    if (n < 8 || !(binHz > 0.0)) return found;
    std::vector<double> db(n), delay(n, 0.0);
    for (std::size_t k = 0; k < n; ++k) db[k] = 10.0 * std::log10(std::max(std::norm(response[k]), 1e-30));
    for (std::size_t k = 0; k + 1 < n; ++k) {
        // Phase step between neighbouring bins, always the short way round.
        const double step = std::arg(response[k + 1] * std::conj(response[k]));
        delay[k] = -step / (2.0 * M_PI * binHz);
    }
    delay[n - 1] = delay[n - 2];
    // Over about 10 Hz: the resonances are tens of hertz wide.
    const std::vector<double> smooth = smoothed(delay, static_cast<std::size_t>(std::max(1.0, 5.0 / binHz)));
    constexpr double minimumRise = 0.6e-3;  // s: a resonance no wider than about 530 Hz
    // Where the response is 60 dB below its loudest the phase is the rounding noise of the output.
    double loudest = -1e30;
    for (std::size_t k = 0; k < n; ++k) {
        const double f = static_cast<double>(k) * binHz;
        if (f >= low && f <= high) loudest = std::max(loudest, db[k]);
    }
    for (std::size_t k = 1; k + 1 < n; ++k) {
        const double f = static_cast<double>(k) * binHz;
        if (f < low || f > high || db[k] < loudest - 60.0) continue;
        if (!(smooth[k] > smooth[k - 1] && smooth[k] >= smooth[k + 1])) continue;
        const double rise = smooth[k] - higherValley(smooth, k);
        if (rise < minimumRise) continue;
        Formant formant;
        const double a = smooth[k - 1], b = smooth[k], c = smooth[k + 1];
        const double curvature = a - 2.0 * b + c;
        // The delay at bin k is that of the interval k .. k + 1: half a bin up.
        formant.frequency =
            (static_cast<double>(k) + 0.5 + (curvature < 0.0 ? 0.5 * (a - c) / curvature : 0.0)) * binHz;
        const double width = halfPowerWidth(db, k, static_cast<std::size_t>(20.0 / binHz), binHz);
        formant.bandwidth = std::isnan(width) ? 1.0 / (M_PI * rise) : width;
        found.push_back(formant);
    }
    return found;
}
