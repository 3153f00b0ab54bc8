#pragma once

// Helpers shared by the model tests: run settings sized as the engine sizes them, uniform tube
// shapes written into the scratch directory, excitation tables the test controls, the reading
// of "Output.wav", and a peak finder for impulse-response spectra.

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "area/CountedArray.h"
#include "settings/SynthSettings.h"
#include "sources/ExcitationSource.h"
#include "support/ScratchDirectory.h"

namespace modeltest {

// Sections and width junctions as the engine derives them for the panel's 0.175 m x 0.05 m tract.
struct GridSize {
    std::uint32_t sampleRate;
    std::uint16_t dimension;
    std::uint16_t sections;
    std::uint16_t width;
};

inline constexpr GridSize gridSizes[] = {
    {22050, 1, 11, 3}, {44100, 1, 22, 7}, {88200, 1, 44, 13}, {176400, 1, 89, 25},
    {22050, 2, 7, 3},  {44100, 2, 15, 5}, {88200, 2, 31, 9},  {176400, 2, 63, 19},
};

inline GridSize gridFor(std::uint32_t sampleRate, std::uint16_t dimension) {
    for (const GridSize& size : gridSizes) {
        if (size.sampleRate == sampleRate && size.dimension == dimension) return size;
    }
    return {sampleRate, dimension, 0, 0};
}

// The metres between junctions: sqrt(dimension) * c / rate.
inline double spatialStep(std::uint32_t sampleRate, std::uint16_t dimension) {
    return std::sqrt(static_cast<double>(dimension)) * 343.0 / sampleRate;
}

// Settings of a run with the panel's defaults, the engine's grid for the rate and dimension, and
// no excitation switched on.
inline void prepare(SynthSettings& settings, std::uint32_t sampleRate, std::uint16_t dimension) {
    const GridSize size = gridFor(sampleRate, dimension);
    settings.sampleRate = sampleRate;
    settings.dimension = dimension;
    settings.tractSections = size.sections;
    settings.tractWidthJunctions = size.width;
    settings.spatialStep = static_cast<float>(spatialStep(sampleRate, dimension));
    settings.tractLength = 0.175f;
    settings.tractWidth = 0.05f;
    settings.glottalFrequency = 110.0f;
    settings.dumpPeriods = 40;
    settings.sliderCount = 15;
    settings.sliderRange = 2000;
    settings.areaPower = 2.0f;
    settings.glottalMix = 1.0f;
    settings.lipFilterOn = false;
}

// Writes the starting shape "MRI\Additional\A-bart" into the scratch directory's input folder,
// where it is found before the shipped one. An area of pi cm² is a 2 cm tube: profile value 50.
inline void writeStartingShape(const ScratchDirectory& scratch, const std::vector<double>& areas) {
    std::string text;
    for (double area : areas) text += std::to_string(area) + "\n";
    scratch.writeFile("InputFiles/VowelAreaFunctions/MRI/Additional/A-bart.txt", text);
}

inline void writeUniformTube(const ScratchDirectory& scratch, double area = std::numbers::pi) {
    writeStartingShape(scratch, std::vector<double>(8, area));
}

// An excitation table whose entries the test chooses.
class FixedSource : public ExcitationSource {
public:
    FixedSource(SynthSettings* settings, const std::vector<double>& values) : ExcitationSource(settings) {
        table_ = CountedArray<double>(static_cast<std::int32_t>(values.size()));
        for (std::size_t i = 0; i < values.size(); ++i) table_.set(static_cast<std::int32_t>(i), values[i]);
        length_ = static_cast<std::int32_t>(values.size());
    }
};

// A single 1.0 (or `height`) followed by silence, long enough not to wrap within `length` samples.
inline std::vector<double> impulse(std::size_t length, double height = 1.0) {
    std::vector<double> values(length, 0.0);
    values[0] = height;
    return values;
}

// A model whose glottal excitation table the test supplies.
template <typename Model>
class Driven : public Model {
public:
    using Model::Model;
    void feedGlottal(SynthSettings* settings, const std::vector<double>& values) {
        this->useGlottalSource(std::make_unique<FixedSource>(settings, values));
    }
};

// The 16-bit samples of a WAV file written by the recorder (44-byte header, then mono PCM).
inline std::vector<std::int16_t> wavSamples(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> samples;
    for (std::size_t i = 44; i + 1 < bytes.size(); i += 2) {
        const auto low = static_cast<std::uint8_t>(bytes[i]);
        const auto high = static_cast<std::uint8_t>(bytes[i + 1]);
        samples.push_back(static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8))));
    }
    return samples;
}

// Magnitude spectrum of a real signal (bins 0 .. n/2).
inline std::vector<double> magnitudeSpectrum(std::vector<double> signal) {
    const int n = static_cast<int>(signal.size());
    std::vector<std::complex<double>> bins(static_cast<std::size_t>(n / 2 + 1));
    fftw_plan plan =
        fftw_plan_dft_r2c_1d(n, signal.data(), reinterpret_cast<fftw_complex*>(bins.data()), FFTW_ESTIMATE);
    fftw_execute(plan);
    fftw_destroy_plan(plan);
    std::vector<double> magnitude(bins.size());
    for (std::size_t i = 0; i < bins.size(); ++i) magnitude[i] = std::abs(bins[i]);
    return magnitude;
}

// Frequencies (Hz) of the first `count` resonance peaks: local maxima that stand out of the
// spectrum (at least a tenth of its largest value, and the largest bin within +-`spreadHz`),
// refined by a parabola through the log magnitudes of the peak bin and its neighbours.
inline std::vector<double> resonancePeaks(const std::vector<double>& magnitude, double binHz,
                                          std::size_t count, double spreadHz = 150.0) {
    double largest = 0.0;
    for (double m : magnitude) largest = std::max(largest, m);
    const std::size_t spread = std::max<std::size_t>(1, static_cast<std::size_t>(spreadHz / binHz));
    std::vector<double> peaks;
    for (std::size_t i = 1; i + 1 < magnitude.size() && peaks.size() < count; ++i) {
        if (magnitude[i] < 0.1 * largest) continue;
        bool highest = true;
        for (std::size_t k = (i > spread ? i - spread : 0); k <= i + spread && k < magnitude.size(); ++k) {
            if (k != i && magnitude[k] >= magnitude[i]) highest = false;
        }
        if (!highest) continue;
        const double left = std::log(magnitude[i - 1]);
        const double centre = std::log(magnitude[i]);
        const double right = std::log(magnitude[i + 1]);
        const double offset = 0.5 * (left - right) / (left - 2.0 * centre + right);
        peaks.push_back((static_cast<double>(i) + offset) * binHz);
    }
    return peaks;
}

}  // namespace modeltest
