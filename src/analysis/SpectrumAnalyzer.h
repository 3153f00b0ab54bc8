#pragma once

#include <cstddef>
#include <memory>
#include <vector>

// The short-time power spectrum of the latest stretch of output: a Hann-windowed frame, padded
// with as many zeros again (so that the autocorrelation taken from the spectrum is the linear,
// not the circular one, and the displayed curve is finely sampled), transformed by FFTW. The
// transform is planned once, at construction, on the window thread; analysing a frame only
// executes the plan.
class SpectrumAnalyzer {
public:
    SpectrumAnalyzer(double sampleRate, std::size_t frameLength);
    ~SpectrumAnalyzer();

    SpectrumAnalyzer(const SpectrumAnalyzer&) = delete;
    SpectrumAnalyzer& operator=(const SpectrumAnalyzer&) = delete;

    double sampleRate() const { return sampleRate_; }
    std::size_t frameLength() const { return frameLength_; }
    std::size_t fftLength() const { return 2 * frameLength_; }
    std::size_t binCount() const { return frameLength_ + 1; }
    double binHz() const { return sampleRate_ / static_cast<double>(fftLength()); }

    // Windows and transforms `frameLength` samples, oldest first, and returns |X[k]|^2 for the
    // bins 0 .. fftLength/2.
    const std::vector<double>& analyze(const float* frame);
    const std::vector<double>& power() const { return power_; }

    // The power a full-scale sine (amplitude 1) shows at its peak bin: the 0 dB reference.
    double fullScalePower() const { return fullScalePower_; }

private:
    struct Plan;
    double sampleRate_;
    std::size_t frameLength_;
    std::vector<double> window_;
    std::vector<double> power_;
    double fullScalePower_ = 1.0;
    std::unique_ptr<Plan> plan_;
};
