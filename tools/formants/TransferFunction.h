#pragma once

#include <cstddef>
#include <vector>

#include "analysis/FormantFinder.h"

// The transfer function from the model's noise table to its output. The table repeats (every two
// seconds); once the tract has settled, the output over exactly one period is the circular
// convolution of the table with the tract's impulse response, so the ratio of the two discrete
// Fourier transforms of that period is the tract's frequency response at every bin, with no
// window, no leakage and no harmonics of a pulse train to pull the formants (0.5 Hz bins).
class TransferFunction {
public:
    // |H|^2 at the bins k / period of `count` samples at `sampleRate` (k = 0 .. count / 2), from
    // one whole period of the input and the output that answered it.
    static std::vector<double> exact(const double* input, const float* output, std::size_t count);

    // The resonances of |H|^2 between `low` and `high` Hz: every peak that stands at least 1.5 dB
    // above the valleys on both sides before a higher peak, at the parabola through its three top
    // bins, with the -3 dB width (twice the half width of the clear side when the other side meets
    // a valley above half power first).
    static std::vector<Formant> resonances(const std::vector<double>& power, double binHz, double low,
                                           double high);
};
