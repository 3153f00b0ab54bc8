#pragma once

#include <array>
#include <cstdint>

#include "engine/RunSetup.h"

class SynthSettings;

// The area slider positions that show the shape every run starts from ("bart - A") on the grid
// of a dimension and sample rate at an area power: what the panel shows while stopped, before
// the first Run, so that the sliders already show the tract that Run will sound. Computed the
// way a started run computes them (the same grid, vowel table extremes and slider mapping), so
// Run does not move them.
namespace StartingSliders {

// `geometry` holds the start-up geometry (tract length and width, slider count and range).
// All positions are 0 when the grid cannot be built or the shape cannot be read.
std::array<int, RunSetup::sliderCount> positions(const SynthSettings& geometry, unsigned dimension,
                                                 std::uint32_t sampleRate, float areaPower);

}  // namespace StartingSliders
