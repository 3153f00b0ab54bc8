#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "sources/LFPulseShape.h"

// A train of LF glottal pulses whose fundamental wavers with a sinusoidal vibrato: the recorded
// glottal input of the model, which plays it cyclically, one entry per output sample.
//
// The train is built on a pulse phase that advances at the instantaneous fundamental
//   f(x) = F (1 + d sin(2 pi M x)),   x = k / N the position in the file,
// so that phi(x) = K (x + d / (2 pi M) (1 - cos(2 pi M x))) counts pulses. Each sample is the LF
// flow derivative at the fraction of the current pulse that has passed, so every pulse keeps the
// same shape (the same open and return quotients) stretched to the momentary period, as a voice
// does when its pitch moves. Because K pulses and M vibrato cycles fit the N samples exactly,
// phi(1) = K with the vibrato back at its starting phase: the last sample runs into the first
// without a click when the table wraps, and the modal pulse (no closed phase) ends at zero flow
// derivative exactly where the next one starts.
class VibratoPulseTrain {
public:
    struct Parameters {
        double fundamental = 110.0;      // F, Hz: the mean fundamental
        std::int32_t pulses = 82;        // K: whole pulses in the file (82 / 110 Hz = 745.5 ms)
        std::int32_t vibratoCycles = 4;  // M: whole vibrato cycles in the file (5.37 Hz)
        double vibratoDepth = 0.03;  // d: peak frequency deviation, a fraction of F (about half a semitone)
        std::uint32_t lfPreset = 0;  // LF timing: 0 is the modal voice without a closed phase
    };

    VibratoPulseTrain(const Parameters& parameters, std::uint32_t sampleRate);

    // N: the whole number of samples closest to K pulses of the mean fundamental.
    std::int32_t sampleCount() const { return sampleCount_; }
    // The mean fundamental and the vibrato rate that the whole numbers give at this rate.
    double meanFundamental() const;
    double vibratoRate() const;

    // The N samples of the train, the LF flow derivative with its negative peak at -Ee = -1.
    std::vector<double> render() const;

    // Renders the train and writes it as a peak-normalised 16-bit mono WAV file (full scale),
    // replacing `file` only once the new one is complete; false with `problem` set otherwise.
    bool write(const std::filesystem::path& file, std::string* problem = nullptr) const;

    // "LFVib750ms44100.wav": the name under which the model looks the train up for a rate.
    static std::string fileName(std::uint32_t sampleRate);

private:
    Parameters parameters_;
    std::uint32_t sampleRate_;
    std::int32_t sampleCount_;
    LFParameters timing_;  // one mean period, in the LF model's scaled time unit
};
