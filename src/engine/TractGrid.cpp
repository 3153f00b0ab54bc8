/*
 * Turns a mesh dimension and sample rate into a junction spacing, then counts the tract's length
 * and width in whole spacings, rounding down, and makes the width count odd.
 */
#include "engine/TractGrid.h"

#include <cmath>

TractGrid TractGrid::derive(unsigned dimension, std::uint32_t sampleRate, float tractLength,
                            float tractWidth) {
    TractGrid grid;
    if (dimension == 0 || sampleRate == 0) return grid;
    // At 44 100 Hz in two dimensions the step is sqrt(2) * 343 / 44 100, about 0.0110 m.
    grid.spatialStep =
        std::sqrt(static_cast<double>(dimension)) * speedOfSound / static_cast<double>(sampleRate);
    const double perMetre = 1.0 / grid.spatialStep;
    const double sections = std::trunc(static_cast<double>(tractLength) * perMetre);
    const double across = std::trunc(static_cast<double>(tractWidth) * perMetre);
    // Negative or absurd lengths give no grid at all; the engine refuses it.
    if (!(sections >= 0.0 && sections < 4294967296.0 && across >= 0.0 && across < 4294967295.0)) return grid;
    grid.tractSections = static_cast<std::uint32_t>(sections);
    grid.tractWidthJunctions = static_cast<std::uint32_t>(across);
    // A width count of 0 becomes 1, and 8 becomes 9.
    if (grid.tractWidthJunctions % 2 == 0) grid.tractWidthJunctions += 1;
    return grid;
}
