/*
 * Fills the noise table once, at construction: its length comes from the requested seconds at the
 * run's sample rate, each entry is drawn from this source's own seeded generator, and the table is
 * dumped when dumpSources is set.
 */
#include "sources/NoiseSource.h"

#include <cmath>

#include "settings/SynthSettings.h"

NoiseSource::NoiseSource(SynthSettings* settings, float seconds, std::uint32_t seed)
    : ExcitationSource(settings) {
    if (settings_ == nullptr) return;
    if (std::isfinite(seconds) && seconds > 0.0f && seconds <= kMaxSeconds) {
        // The product is truncated to whole samples: 2 s at 44100 Hz gives 88200 entries.
        length_ = static_cast<std::int32_t>(static_cast<double>(sampleRate_) * static_cast<double>(seconds));
    }
    table_ = CountedArray<double>(length_);

    // r / 32767 spans 0 .. 1; centred and halved it spans -0.25 .. 0.25.
    constexpr double kInverseMax = 3.0518509475997192e-05;
    RandomIntegers random(seed);
    double* values = table_.data();
    for (std::int32_t i = 0; i < length_; ++i) values[i] = (random.next() * kInverseMax - 0.5) * 0.5;

    if (settings_->dumpSources) dumpTable(table_, "Noise.wav");
}

NoiseSource::~NoiseSource() = default;
