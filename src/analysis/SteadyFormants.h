#pragma once

#include <cstdint>
#include <vector>

#include "analysis/FormantFinder.h"

// The formants of a steady sound, for measurements rather than the live display: the power
// spectra of every half-overlapping frame of the recording are averaged (Welch's method) before
// the linear-prediction fit, so that a noise-excited tract gives a smooth spectrum instead of the
// ragged one of a single frame, and the vibrato of a voiced one spreads its harmonics over the
// band. Same frame, band and predictor as the live analysis.
class SteadyFormants {
public:
    struct Result {
        std::vector<Formant> formants;  // lowest first; empty if the recording was silent or short
        std::size_t frames = 0;         // frames averaged
    };

    static Result measure(const float* samples, std::size_t count, std::uint32_t sampleRate);
};
