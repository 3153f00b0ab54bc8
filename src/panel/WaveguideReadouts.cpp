#include "panel/WaveguideReadouts.h"

#include <cmath>

#include "settings/SynthSettings.h"

namespace {

constexpr double speedOfSound = 343.0;  // m/s in warm, humid air
constexpr double baseRate = 22050.0;    // Hz; the four rates are 22050 x 2^k

std::uint16_t junctionsAlong(float length, double inverseSpacing) {
    // Whole junctions only: a partial spacing at the lips adds none.
    return static_cast<std::uint16_t>(static_cast<long>(static_cast<double>(length) * inverseSpacing));
}

}  // namespace

WaveguideReadouts WaveguideReadouts::compute(int dimensionIndex, int rateIndex,
                                             const SynthSettings& settings) {
    WaveguideReadouts readouts;
    readouts.spacingMetres = std::sqrt(static_cast<double>(dimensionIndex + 1)) * speedOfSound /
                             (std::pow(2.0, rateIndex) * baseRate);

    // The engine keeps the spacing as a 32-bit float; counting with that value makes the readout
    // agree with the grid that is built (at 176.4 kHz the 1D tract holds 89 junctions, not 90).
    const double inverseSpacing = 1.0 / static_cast<double>(static_cast<float>(readouts.spacingMetres));
    long tract = junctionsAlong(settings.tractLength, inverseSpacing);
    // The nasal tract is a one-dimensional branch in both models, of sections as long as sound
    // travels in one sample: the chain's spacing, the mesh's over sqrt(2) (NasalBranch::stepFor and
    // sectionsFor count the same way).
    const double lineSpacing = readouts.spacingMetres / std::sqrt(static_cast<double>(dimensionIndex + 1));
    const long nasal =
        junctionsAlong(settings.nasalLength, 1.0 / static_cast<double>(static_cast<float>(lineSpacing)));
    if (dimensionIndex == 1) tract *= junctionsAlong(settings.tractWidth, inverseSpacing);
    readouts.tractJunctions = static_cast<std::uint16_t>(tract);
    readouts.nasalJunctions = static_cast<std::uint16_t>(nasal);
    return readouts;
}
