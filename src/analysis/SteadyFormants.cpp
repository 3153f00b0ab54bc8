/*
 * Slides frames of the length OutputAnalyzer::frameLengthFor gives across the recording at
 * half-frame hops, sums their power spectra, divides by the frame count and fits formants to that
 * mean with one FormantFinder.
 */
#include "analysis/SteadyFormants.h"

#include "analysis/OutputAnalyzer.h"
#include "analysis/SpectrumAnalyzer.h"

SteadyFormants::Result SteadyFormants::measure(const float* samples, std::size_t count,
                                               std::uint32_t sampleRate) {
    const std::size_t length = OutputAnalyzer::frameLengthFor(sampleRate);
    SpectrumAnalyzer spectrum(sampleRate, length);
    FormantFinder finder(sampleRate, spectrum.fftLength());
    std::vector<double> average(spectrum.binCount(), 0.0);

    Result result;
    // A tail shorter than a frame is dropped: count = 2.5 L gives frames at 0, L/2, L and 1.5 L,
    // four in all.
    for (std::size_t start = 0; start + length <= count; start += length / 2) {
        const std::vector<double>& power = spectrum.analyze(samples + start);
        for (std::size_t k = 0; k < average.size(); ++k) average[k] += power[k];
        ++result.frames;
    }
    // Fewer than length samples give no frame and leave formants empty.
    if (result.frames == 0) return result;
    for (double& value : average) value /= static_cast<double>(result.frames);
    if (finder.analyze(average)) result.formants = finder.formants();
    return result;
}
