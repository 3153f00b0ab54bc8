/*
 * Estimates a transfer function from one FFT of a whole record and picks its resonances. exact
 * divides the output spectrum by the input spectrum, bin by bin, into a power gain. resonances
 * converts such a power spectrum to dB, keeps local peaks with enough prominence, and refines each
 * peak's frequency and half-power bandwidth.
 */
#include "TransferFunction.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>

std::vector<double> TransferFunction::exact(const double* input, const float* output, std::size_t count) {
    // A record of 8 samples gives 5 bins; under 4 samples every bin stays zero.
    const std::size_t bins = count / 2 + 1;
    std::vector<double> power(bins, 0.0);
    if (count < 4) return power;
    double* frame = fftw_alloc_real(count);
    fftw_complex* spectrumIn = fftw_alloc_complex(bins);
    fftw_complex* spectrumOut = fftw_alloc_complex(bins);
    // Both plans read the one frame buffer, so the input is transformed before the output
    // overwrites it.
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
        // A bin with no input energy gets zero instead of a division by zero.
        power[k] = std::norm(x) > 0.0 ? std::norm(y / x) : 0.0;
    }
    fftw_destroy_plan(planIn);
    fftw_destroy_plan(planOut);
    fftw_free(frame);
    fftw_free(spectrumIn);
    fftw_free(spectrumOut);
    return power;
}

std::vector<Formant> TransferFunction::resonances(const std::vector<double>& power, double binHz, double low,
                                                  double high) {
    std::vector<Formant> found;
    const std::size_t n = power.size();
    if (n < 3) return found;
    std::vector<double> db(n);
    // The floor of 1e-30 makes a zero bin -300 dB instead of an infinite log.
    for (std::size_t k = 0; k < n; ++k) db[k] = 10.0 * std::log10(std::max(power[k], 1e-30));
    for (std::size_t k = 1; k + 1 < n; ++k) {
        const double f = static_cast<double>(k) * binHz;
        if (f < low || f > high) continue;
        // A plateau counts once, at its left end: the peak must rise strictly from the left but
        // only match on the right.
        if (!(db[k] > db[k - 1] && db[k] >= db[k + 1])) continue;
        // Prominence: the lowest point on each side before the spectrum rises above this peak.
        double leftValley = db[k];
        std::size_t i = k;
        while (i > 0 && db[i - 1] <= db[k]) leftValley = std::min(leftValley, db[--i]);
        double rightValley = db[k];
        std::size_t j = k;
        while (j + 1 < n && db[j + 1] <= db[k]) rightValley = std::min(rightValley, db[++j]);
        // Prominence is the peak less the higher valley: with a peak at -10 dB and valleys of -20
        // and -12 dB, that is 2 dB, which passes the 1.5 dB threshold.
        if (db[k] - std::max(leftValley, rightValley) < 1.5) continue;

        // Parabola through the top three bins (in dB).
        const double a = db[k - 1], b = db[k], c = db[k + 1];
        const double denominator = a - 2.0 * b + c;
        // For a = -13, b = -10 and c = -11, the denominator is -4 and the offset is 0.25 bin. A
        // flat top (denominator 0) gives no offset.
        const double offset = denominator < 0.0 ? 0.5 * (a - c) / denominator : 0.0;
        Formant formant;
        formant.frequency = (static_cast<double>(k) + offset) * binHz;

        // Half-power points, linearly interpolated; a side that meets a valley first is not used.
        const double half = db[k] - 3.0103;
        double lowEdge = std::nan(""), highEdge = std::nan("");
        for (std::size_t m = k; m > 0; --m) {
            if (db[m - 1] > db[m] && db[m] > half) break;  // a valley above half power
            if (db[m - 1] <= half) {
                // For db[m] = -12, db[m-1] = -14 and half = -13.01, the edge falls 0.505 bin below
                // m.
                lowEdge = (static_cast<double>(m) - (db[m] - half) / (db[m] - db[m - 1])) * binHz;
                break;
            }
        }
        for (std::size_t m = k; m + 1 < n; ++m) {
            if (db[m + 1] > db[m] && db[m] > half) break;
            if (db[m + 1] <= half) {
                highEdge = (static_cast<double>(m) + (db[m] - half) / (db[m] - db[m + 1])) * binHz;
                break;
            }
        }
        // Bandwidth comes from both edges, or is twice the distance from one edge to the centre;
        // with no edge it is NaN.
        if (!std::isnan(lowEdge) && !std::isnan(highEdge)) {
            formant.bandwidth = highEdge - lowEdge;
        } else if (!std::isnan(lowEdge)) {
            formant.bandwidth = 2.0 * (formant.frequency - lowEdge);
        } else if (!std::isnan(highEdge)) {
            formant.bandwidth = 2.0 * (highEdge - formant.frequency);
        } else {
            formant.bandwidth = std::nan("");
        }
        found.push_back(formant);
    }
    return found;
}
