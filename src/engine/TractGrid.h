#pragma once

#include <cstdint>

// The spatial grid on which a run samples the vocal tract. A waveguide moves a wave by one
// junction per sample, so the junction spacing follows from the speed of sound and the sample
// rate; in the two-dimensional mesh a wave crosses a cell diagonally, which stretches the step
// by sqrt(2). The tract's length and width are then counted in whole steps; the width count is
// made odd so that the mesh has a centre line from glottis to lips.
struct TractGrid {
    static constexpr double speedOfSound = 343.0;  // m/s

    double spatialStep = 0.0;  // metres, unrounded
    std::uint32_t tractSections = 0;
    std::uint32_t tractWidthJunctions = 0;

    // `tractLength` and `tractWidth` are the settings' 32-bit values: at 176 400 Hz in one
    // dimension 0.175f / step falls just below 90, so the chain has 89 sections.
    static TractGrid derive(unsigned dimension, std::uint32_t sampleRate, float tractLength,
                            float tractWidth);
};
