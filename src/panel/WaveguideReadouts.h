#pragma once

#include <cstdint>

class SynthSettings;

// What the panel tells the user about the grid a run would use, before it starts: the spacing
// of the waveguide junctions and how many junctions the oral and the nasal tract take. A wave
// travels one junction spacing per sample, h = sqrt(dimension) * c / rate with c = 343 m/s (the
// mesh's diagonal propagation needs the sqrt(2)); the tract lengths divided by h give the counts,
// and in 2D the count along the oral tract is multiplied by the count across its width. The nasal
// tract is a one-dimensional branch in both models, so its count is the one along it.
struct WaveguideReadouts {
    double spacingMetres = 0.0;
    std::uint16_t tractJunctions = 0;
    std::uint16_t nasalJunctions = 0;

    int totalJunctions() const { return tractJunctions + nasalJunctions; }

    // dimensionIndex 0 = 1D, 1 = 2D; rateIndex 0 .. 3 for 22.05 .. 176.4 kHz. The lengths and
    // widths are taken from the settings.
    static WaveguideReadouts compute(int dimensionIndex, int rateIndex, const SynthSettings& settings);
};
