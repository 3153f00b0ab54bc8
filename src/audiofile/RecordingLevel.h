#pragma once

#include <cmath>
#include <cstdint>

// How a finished recording is levelled before it is written: scaled so that its loudest sample is
// full scale (or by a fixed gain, the level as played), and faded to silence over its last frames
// with a half cosine, so that it ends without a click. The WAV writer and the Python module share
// it, so that a render kept in memory holds the values the file is quantised from.
struct RecordingLevel {
    double gain = 0.0;
    std::uint64_t fadeStart = 0;
    std::uint64_t fade = 0;

    // `peak` the largest magnitude recorded (0: silence, which keeps the gain 0); `fixedGain`
    // above 0 replaces the normalisation; `frames` the recording's length.
    static RecordingLevel of(double peak, double fixedGain, std::uint64_t frames, std::uint64_t fadeFrames) {
        RecordingLevel level;
        const double inverse = peak > 0.0 ? 1.0 / peak : peak;
        level.gain = fixedGain > 0.0 ? fixedGain : inverse;
        level.fade = fadeFrames < frames ? fadeFrames : frames;
        level.fadeStart = frames - level.fade;
        return level;
    }

    // Sample `at` of the recording, levelled and faded (not yet clipped to full scale).
    double apply(double sample, std::uint64_t at) const {
        double scaled = sample * gain;
        if (at >= fadeStart) {
            // A half cosine from full level to silence on the last sample: no click at the end.
            const double position = static_cast<double>(at - fadeStart + 1) / static_cast<double>(fade);
            scaled *= 0.5 * (1.0 + std::cos(3.14159265358979323846 * position));
        }
        return scaled;
    }
};
