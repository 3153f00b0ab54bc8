#include "models/classic/BiquadFilter.h"

#include <cmath>
#include <numbers>

void BiquadFilter::setFirstOrderLowPass(double cutoffHz, double sampleRate) {
    // The bilinear transform maps the analogue pole at fc onto the unit circle through the
    // prewarped frequency K; the zero lands at z = -1 (Nyquist), and the DC gain is exactly 1.
    const double k = std::tan(std::numbers::pi * cutoffHz / sampleRate);
    b0 = static_cast<float>(k / (k + 1.0));
    b1 = b0;
    b2 = 0.0f;
    a1 = static_cast<float>((k - 1.0) / (k + 1.0));
    a2 = 0.0f;
}
