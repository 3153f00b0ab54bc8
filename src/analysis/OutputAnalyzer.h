#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "analysis/FormantFinder.h"
#include "analysis/SpectrumAnalyzer.h"

class SampleRing;

// The analysis side of the live display: keeps the latest stretch of the model's output (about
// 46 ms, a power of two of samples at the run's rate, enough for four or five periods of a 110 Hz
// voice), and on request computes its spectrum in dB, the linear-prediction envelope and the
// formants. Runs on the window thread only; the audio thread reaches it solely through the
// SampleRing that drain() empties. Everything is sized at construction: analysing allocates nothing.
class OutputAnalyzer {
public:
    // Frames quieter than this (dB relative to full scale, RMS) are treated as silence.
    static constexpr double silenceDb = -90.0;

    explicit OutputAnalyzer(std::uint32_t sampleRate);

    double sampleRate() const { return spectrum_.sampleRate(); }
    std::size_t frameLength() const { return spectrum_.frameLength(); }

    // Moves everything the ring holds into the history; returns the number of samples taken.
    std::size_t drain(SampleRing& ring);
    // Appends samples to the history (the offline tools and the tests feed it directly).
    void append(const float* samples, std::size_t count);
    // Forgets the history (a new run, a new rate).
    void clear();
    // Samples received since construction or clear().
    std::uint64_t received() const { return received_; }

    // Analyses the latest frame. Returns false while less than one frame has arrived or the frame
    // is silent; the spectrum is still valid (at the silence floor) in that case.
    bool analyze();

    // Level in dB re full scale of bin k (k = 0 .. binCount()-1), a full-scale sine reads 0 dB.
    const std::vector<double>& spectrumDb() const { return spectrumDb_; }
    std::size_t binCount() const { return spectrum_.binCount(); }
    double binHz() const { return spectrum_.binHz(); }
    // The linear-prediction envelope in dB on the same scale; NaN where there is none.
    double envelopeDb(double frequency) const;
    // F1, F2, ... of the latest frame (may be fewer than four, or none).
    const std::vector<Formant>& formants() const { return formants_.formants(); }
    // RMS level of the latest frame in dB re full scale.
    double levelDb() const { return levelDb_; }
    const FormantFinder& formantFinder() const { return formants_; }

    // The frame length used at `sampleRate`: the power of two at or above 40 ms.
    static std::size_t frameLengthFor(std::uint32_t sampleRate);

private:
    SpectrumAnalyzer spectrum_;
    FormantFinder formants_;
    std::vector<float> history_;  // circular, frameLength samples
    std::size_t writeIndex_ = 0;
    std::uint64_t received_ = 0;
    std::vector<float> frame_;    // the history unrolled, oldest first
    std::vector<float> scratch_;  // receives what drain() pops
    std::vector<double> spectrumDb_;
    double levelDb_ = -300.0;
    bool voiced_ = false;
};
