#pragma once

#include <cstdint>

#include "sources/ExcitationSource.h"
#include "sources/RandomIntegers.h"

// A table of uniform white noise in -0.25 .. 0.25, `seconds` long at the run's rate. The model
// reads it cyclically as the turbulence source at the glottis; two seconds are long enough that
// the repetition is not heard as a pitch. With dumpSources set the table goes to "Noise.wav".
// The noise is drawn from a generator of this source's own, seeded with `seed`.
class NoiseSource : public ExcitationSource {
public:
    // Longest table made: a minute of noise (a longer request gives an empty table).
    static constexpr double kMaxSeconds = 60.0;

    NoiseSource(SynthSettings* settings, float seconds, std::uint32_t seed = RandomIntegers::kDefaultSeed);
    ~NoiseSource() override;
};
