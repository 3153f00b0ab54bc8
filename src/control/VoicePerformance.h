#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "control/ControllerMailbox.h"
#include "control/MidiFile.h"
#include "control/MidiVoiceControl.h"
#include "control/RunChoices.h"

class SynthEngine;
class SynthSettings;

// The live voice of a render: writes the voice options into the settings, then, as the render
// advances, sets the pitch from the contour or plays the MIDI file's messages through the same
// MidiVoiceControl a keyboard drives, and applies the controllers that reach the tract (area
// sliders, volume) the way the panel's sliders do.
class VoicePerformance {
public:
    VoicePerformance(const RunChoices& options, SynthSettings& settings);

    // Reads the MIDI file, if one was asked for; false with the reason otherwise.
    bool load(std::string& error);
    // Before the engine starts: the voice options into the settings.
    void prepare();
    // The render's length when the options gave none: the MIDI file's end plus a short release.
    double naturalSeconds() const;
    // Everything due by `seconds` into the run.
    void advanceTo(double seconds, SynthEngine& engine);

private:
    const RunChoices& options_;
    SynthSettings& settings_;
    MidiFile midi_;
    ControllerMailbox mailbox_;
    MidiVoiceControl control_;
    std::size_t next_ = 0;
};
