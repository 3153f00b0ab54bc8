/*
 * Estimates H from paired input and output by summing, over half-overlapping Hann segments, the
 * cross spectrum and the input power, and stores the level in dB with the summed cross spectrum
 * for phase. groupDelay reads that phase across two bins; extremes scans the level for local
 * maxima of ±level, which peaks and dips select by sign; antiResonances keeps only the dips whose
 * group delay falls below the band's median. estimate must run first: a default or too-short
 * result has an empty cross_, so groupDelay gives 0.
 */
#include "analysis/WelchTransferFunction.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

WelchTransferFunction WelchTransferFunction::estimate(const std::vector<double>& input,
                                                      const std::vector<double>& output,
                                                      std::size_t segmentLength, double sampleRate) {
    WelchTransferFunction result;
    const std::size_t n = segmentLength;
    const std::size_t bins = n / 2 + 1;
    result.binHz_ = sampleRate / static_cast<double>(n);
    // The same floor the final loop gives a magnitude at or below 1e-15, so a too-short input
    // reads as silence in every bin.
    result.levelDb_.assign(bins, -300.0);
    const std::size_t count = std::min(input.size(), output.size());
    if (n < 4 || count < n) return result;

    std::vector<double> window(n);
    // Divides by n, not n - 1: the periodic Hann form, which suits segments laid end to end at
    // half overlap.
    for (std::size_t i = 0; i < n; ++i)
        window[i] =
            0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n));

    std::vector<double> frame(n);
    std::vector<std::complex<double>> x(bins), y(bins);
    // Both plans read frame; x and y are viewed as fftw_complex because std::complex<double> is
    // laid out as two doubles.
    fftw_plan planX = fftw_plan_dft_r2c_1d(static_cast<int>(n), frame.data(),
                                           reinterpret_cast<fftw_complex*>(x.data()), FFTW_ESTIMATE);
    fftw_plan planY = fftw_plan_dft_r2c_1d(static_cast<int>(n), frame.data(),
                                           reinterpret_cast<fftw_complex*>(y.data()), FFTW_ESTIMATE);

    std::vector<std::complex<double>> cross(bins);
    std::vector<double> power(bins, 0.0);
    // Hop n / 2; for n = 1024 and count = 4096 the starts are 0, 512, …, 3072, seven segments, and
    // a shorter tail is ignored.
    for (std::size_t start = 0; start + n <= count; start += n / 2) {
        for (std::size_t i = 0; i < n; ++i) frame[i] = window[i] * input[start + i];
        fftw_execute(planX);
        for (std::size_t i = 0; i < n; ++i) frame[i] = window[i] * output[start + i];
        fftw_execute(planY);
        for (std::size_t k = 0; k < bins; ++k) {
            // Sums rather than means: numerator and denominator count the same segments, so their
            // ratio equals the averaged H1 estimate.
            cross[k] += y[k] * std::conj(x[k]);
            power[k] += std::norm(x[k]);
        }
    }
    fftw_destroy_plan(planX);
    fftw_destroy_plan(planY);

    for (std::size_t k = 0; k < bins; ++k) {
        // A bin with no input power gets magnitude 0 and so the -300 dB floor.
        const double magnitude = power[k] > 0.0 ? std::abs(cross[k]) / power[k] : 0.0;
        result.levelDb_[k] = magnitude > 1e-15 ? 20.0 * std::log10(magnitude) : -300.0;
    }
    result.cross_ = std::move(cross);
    return result;
}

double WelchTransferFunction::groupDelay(double hz) const {
    if (cross_.size() < 3 || binHz_ <= 0.0) return 0.0;
    // Nearest bin, clamped so that both neighbours k - 1 and k + 1 exist.
    const auto k =
        std::clamp<std::size_t>(static_cast<std::size_t>(std::lround(hz / binHz_)), 1, cross_.size() - 2);
    // The phase step across two bins, unwrapped by taking it from the ratio of the two values.
    const double step = std::arg(cross_[k + 1] * std::conj(cross_[k - 1]));
    // The step spans two bins, 2 binHz apart; e.g. binHz = 10 and a step of -0.1257 rad give
    // 0.1257 / (4π · 10) = 1 ms.
    return -step / (2.0 * 2.0 * std::numbers::pi * binHz_);
}

std::vector<double> WelchTransferFunction::antiResonances(double fromHz, double toHz, double prominenceDb,
                                                          double spreadHz) const {
    std::vector<double> delays;
    // One sample per bin from fromHz to toHz; the middle element after nth_element is the median,
    // the upper one for an even count.
    for (double hz = fromHz; hz <= toHz; hz += binHz_) delays.push_back(groupDelay(hz));
    if (delays.empty()) return {};
    std::nth_element(delays.begin(), delays.begin() + static_cast<std::ptrdiff_t>(delays.size() / 2),
                     delays.end());
    const double typical = delays[delays.size() / 2];
    std::vector<double> zeros;
    for (double hz : dips(fromHz, toHz, prominenceDb, spreadHz))
        if (groupDelay(hz) < typical) zeros.push_back(hz);
    return zeros;
}

std::vector<double> WelchTransferFunction::peaks(double fromHz, double toHz, double prominenceDb,
                                                 double spreadHz) const {
    return extremes(fromHz, toHz, prominenceDb, spreadHz, 1.0);
}

std::vector<double> WelchTransferFunction::dips(double fromHz, double toHz, double prominenceDb,
                                                double spreadHz) const {
    return extremes(fromHz, toHz, prominenceDb, spreadHz, -1.0);
}

std::vector<double> WelchTransferFunction::extremes(double fromHz, double toHz, double prominenceDb,
                                                    double spreadHz, double sign) const {
    // sign +1 looks for maxima, -1 for minima of the level (the maxima of its negative).
    std::vector<double> found;
    if (levelDb_.size() < 3 || !(binHz_ > 0.0)) return found;
    const std::size_t last = levelDb_.size() - 1;
    // With binHz = 10 and spreadHz = 150 a candidate must beat every bin within ±15; bin 0 and the
    // last bin are never candidates.
    const auto spread = std::max<std::size_t>(1, static_cast<std::size_t>(spreadHz / binHz_));
    const auto first = std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(fromHz / binHz_)));
    const auto end = std::min<std::size_t>(last - 1, static_cast<std::size_t>(toHz / binHz_));
    auto level = [&](std::size_t k) { return sign * levelDb_[k]; };
    for (std::size_t i = first; i <= end; ++i) {
        const std::size_t lo = i > spread ? i - spread : 0;
        const std::size_t hi = std::min(last, i + spread);
        bool highest = true;
        double lowestBefore = level(i), lowestAfter = level(i);
        for (std::size_t k = lo; k <= hi; ++k) {
            if (k != i && level(k) > level(i)) highest = false;
            if (k < i) lowestBefore = std::min(lowestBefore, level(k));
            if (k > i) lowestAfter = std::min(lowestAfter, level(k));
        }
        // Equal neighbours (a flat top) count once, at the first of them.
        if (!highest || level(i - 1) == level(i)) continue;
        // Each side must fall by prominenceDb within the spread window, not merely somewhere
        // beyond it.
        if (level(i) - lowestBefore < prominenceDb || level(i) - lowestAfter < prominenceDb) continue;
        const double left = level(i - 1), centre = level(i), right = level(i + 1);
        const double curvature = left - 2.0 * centre + right;
        // Vertex of the parabola through three levels: left -2, centre 0, right -1 give curvature
        // -3 and offset +1/6 bin, toward the higher neighbour; the clamp keeps the result within
        // half a bin.
        const double offset = curvature != 0.0 ? 0.5 * (left - right) / curvature : 0.0;
        found.push_back((static_cast<double>(i) + std::clamp(offset, -0.5, 0.5)) * binHz_);
    }
    return found;
}
