/*
 * Builds a throwaway grid and vowel table from the start-up geometry and takes the table's vowel 2
 * shape. It samples that shape once per slider and maps each powered area through the same slider
 * scale a started run derives from the table's extremes. Any failed step returns the zeroed array.
 */
#include "engine/StartingSliders.h"

#include <limits>

#include "area/AreaFunction.h"
#include "area/AreaSliderMapping.h"
#include "engine/TractGrid.h"
#include "engine/VowelTable.h"
#include "settings/SynthSettings.h"

namespace StartingSliders {

std::array<int, RunSetup::sliderCount> positions(const SynthSettings& geometry, unsigned dimension,
                                                 std::uint32_t sampleRate, float areaPower) {
    std::array<int, RunSetup::sliderCount> result{};
    const TractGrid grid =
        TractGrid::derive(dimension, sampleRate, geometry.tractLength, geometry.tractWidth);
    // The 16-bit bound keeps the table's cast exact; the loop fills exactly the array's fifteen
    // entries, so any other slider count is refused.
    if (grid.tractSections < 1 || grid.tractSections > std::numeric_limits<std::uint16_t>::max() ||
        geometry.sliderCount != RunSetup::sliderCount)
        return result;
    // The vowel table of the run: its extremes set the slider scale, its /A/ is the model's
    // starting shape.
    const VowelTable table(static_cast<std::uint16_t>(grid.tractSections));
    const AreaFunction* shape = table.shapeForVowel(2);
    if (shape == nullptr || shape->pointCount() < 1) return result;
    const float sectionsPerSlider =
        static_cast<float>(shape->pointCount()) / static_cast<float>(geometry.sliderCount);
    const float scale =
        AreaSliderMapping::sliderScale(table.maxArea(), table.minArea(), areaPower, geometry.sliderRange);
    for (std::size_t i = 0; i < result.size(); ++i) {
        // Slider i reads the shape at i x pointCount / sliderCount: with 30 points, slider 3 reads
        // point 6.
        const float x = static_cast<float>(i) * sectionsPerSlider;
        result[i] = AreaSliderMapping::positionFor(AreaSliderMapping::poweredValueAt(*shape, x, areaPower),
                                                   scale, geometry.sliderRange);
    }
    return result;
}

}  // namespace StartingSliders
