#pragma once

#include <cstdint>

#include "engine/RunSetup.h"
#include "settings/SliderMailbox.h"
#include "settings/SynthSettings.h"

// The settings of a run as the control panel writes them, for tests that start an engine without
// the panel: the fixed lengths and slider geometry of start-up, the values of Run (panel defaults:
// volume 50 %, area power 2, glottal only), and after start the slider scale and geometry. The
// glottis is switched on so that the run makes sound.
struct PanelRunSettings {
    SynthSettings settings;
    SliderMailbox sliders;

    PanelRunSettings(std::uint16_t dimension, std::uint32_t sampleRate) {
        RunSetup::setStartUpGeometry(settings, &sliders);
        RunSetup::setSourceConstants(settings);
        settings.glottalMix = 1.0f;
        settings.sampleRate = sampleRate;
        settings.dimension = dimension;
        settings.areaPower = 2.0f;
        settings.glottisOn = true;
    }

    // What the panel does once the engine has started (its steps 6, 7 and 11 of Run).
    void afterStart(bool record = true) {
        RunSetup::setSliderGeometry(settings);
        settings.writeOutput = record;
    }
};
