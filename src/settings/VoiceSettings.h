#pragma once

#include "settings/RelaxedAtomic.h"

// The live voice: what the player changes while sound plays (the panel's Voice window, a MIDI
// keyboard, the renderer's pitch contour). Every field is a relaxed atomic: the window or MIDI
// thread writes it, the audio thread reads it once per glottal period.
//
// With `live` off the glottis plays the recorded pulse train and nothing here is heard.
struct VoiceSettings {
    static constexpr float kMinPitchHz = 20.0f;
    static constexpr float kMaxPitchHz = 2000.0f;
    static constexpr float kMinRd = 0.3f;  // pressed
    static constexpr float kMaxRd = 2.7f;  // breathy

    RelaxedAtomic<bool> live{false};                // false: the recorded pulse train
    RelaxedAtomic<float> pitchHz{110.0f};           // the fundamental the voice glides to
    RelaxedAtomic<float> bendSemitones{0.0f};       // added to the pitch (MIDI pitch bend)
    RelaxedAtomic<float> rd{1.0f};                  // Fant's voice quality, 0.3 pressed .. 2.7 breathy
    RelaxedAtomic<float> aspiration{0.1f};          // breath noise at full flow and Rd 2.7, 0 .. 1
    RelaxedAtomic<float> vibratoHz{5.5f};           // vibrato rate
    RelaxedAtomic<float> vibratoSemitones{0.3f};    // vibrato depth, peak deviation
    RelaxedAtomic<float> portamentoSeconds{0.05f};  // time of a pitch glide to a new note
    RelaxedAtomic<float> jitterPercent{0.0f};       // random period variation, period to period
    RelaxedAtomic<float> shimmerPercent{0.0f};      // random amplitude variation, period to period
};
