#pragma once

#include <cmath>
#include <cstdint>

#include "area/AreaFunction.h"
#include "engine/SliderMailbox.h"
#include "engine/SynthSettings.h"

// The settings of a run as the control panel writes them, for tests that start an engine without
// the panel: the fixed lengths and slider geometry of start-up, the values of Run (panel defaults:
// volume 50 %, area power 2, glottal only), and after start the slider scale and geometry. The
// glottis is switched on so that the run makes sound.
struct PanelRunSettings {
    SynthSettings settings;
    SliderMailbox sliders;

    PanelRunSettings(std::uint16_t dimension, std::uint32_t sampleRate) {
        settings.tractLength = 0.175f;
        settings.tractWidth = 0.05f;
        settings.nasalLength = 0.11f;
        settings.nasalWidth = 0.05f;
        settings.sliderCount = 15;
        settings.sliderRange = 2000;
        settings.areaSliders = &sliders;
        settings.glottalFrequency = 110.0f;
        settings.lfPreset = 0;
        settings.dumpPeriods = 40;
        settings.glottalMix = 1.0f;
        settings.sampleRate = sampleRate;
        settings.dumpSources = false;
        settings.dimension = dimension;
        settings.areaPower = 2.0f;
        settings.glottisOn = true;
    }

    // What the panel does once the engine has started (its steps 6, 7 and 11 of Run).
    void afterStart(bool record = true) {
        if (settings.currentArea != nullptr)
            settings.sectionsPerSlider =
                static_cast<float>(settings.currentArea->pointCount()) / settings.sliderCount;
        const double p = settings.areaPower;
        settings.sliderScale = static_cast<float>(
            std::abs(std::pow(1.0 / settings.maxArea, p) - std::pow(1.0 / settings.minArea, p)) /
            settings.sliderRange);
        settings.writeOutput = record;
    }
};
