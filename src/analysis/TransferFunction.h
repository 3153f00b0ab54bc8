#pragma once

#include <complex>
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
    // H at the bins k / period of `count` samples (k = 0 .. count / 2), from one whole period of
    // the input and the output that answered it.
    static std::vector<std::complex<double>> exact(const double* input, const float* output,
                                                   std::size_t count);

    // The resonances of H between `low` and `high` Hz, found on its group delay -d(phase)/dw,
    // which peaks at every resonance even where a weak one makes only a shoulder on the magnitude
    // beside a strong neighbour (/O/'s F3 below F4). A resonance is a group-delay peak that stands
    // at least 0.6 ms (1 / (pi 530 Hz)) above the valleys on both sides before a higher peak, where |H| is
    // within 60 dB of its largest value in the band (below that the phase is rounding noise). Its bandwidth
    // is the -3 dB width of |H| around it when the magnitude has a peak there with both half-power points
    // clear of a neighbour; otherwise 1 / (pi t), t the peak's height above its higher valley (the
    // group delay of a single pole pair at its centre is 1 / (pi B)).
    static std::vector<Formant> resonances(const std::vector<std::complex<double>>& response, double binHz,
                                           double low, double high);
};
