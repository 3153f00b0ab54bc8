/*
 * Fills the settings fields no control sets, then derives the slider mapping from them.
 * setStartUpGeometry supplies the slider count and range that setSliderGeometry divides by and
 * scales to, so it must run first, and setSliderGeometry also needs the engine's working shape and
 * area extremes in place.
 */
#include "engine/RunSetup.h"

#include "area/AreaFunction.h"
#include "area/AreaSliderMapping.h"
#include "settings/SynthSettings.h"

namespace RunSetup {

void setStartUpGeometry(SynthSettings& settings, SliderMailbox* sliders) {
    settings.tractLength = 0.175f;
    settings.tractWidth = 0.05f;
    settings.nasalLength = 0.11f;
    settings.nasalWidth = 0.05f;
    settings.sliderCount = sliderCount;
    settings.sliderRange = sliderRange;
    settings.areaSliders = sliders;
}

void setSourceConstants(SynthSettings& settings) {
    settings.glottalFrequency = 110.0f;
    settings.lfPreset = 0;
    settings.dumpPeriods = 40;
    settings.dumpSources = false;
}

void setSliderGeometry(SynthSettings& settings) {
    // Left unchanged when no shape was built or there are no sliders; 30 points over 15 sliders
    // give 2.0.
    if (settings.currentArea != nullptr && settings.sliderCount > 0)
        settings.sectionsPerSlider =
            static_cast<float>(settings.currentArea->pointCount()) / static_cast<float>(settings.sliderCount);
    settings.sliderScale = AreaSliderMapping::sliderScale(settings.maxArea, settings.minArea,
                                                          settings.areaPower, settings.sliderRange);
}

float outputGain(const SynthSettings& settings, int volumePercent) {
    // Volume 50 under physical acoustics gives 50 x 0.01 x 2 = 1.0.
    const float power = settings.acoustics == Acoustics::Physical ? 2.0f : settings.areaPower.load();
    return static_cast<float>(volumePercent * 0.01f * power);
}

}  // namespace RunSetup
