#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "control/MidiFile.h"

class ControllerMailbox;
class SynthSettings;

// A MIDI keyboard playing the live voice, one voice at a time (a singer has one larynx).
//
// Notes: the newest held note sounds (last-note priority). A note chooses the live voice,
// switches the glottis on and sets the pitch; a note played while another is held glides to it
// over the portamento time (legato); releasing it returns to the newest note still held, and
// releasing the last one switches the glottis off (the folds finish their period and close).
// Pitch bend moves the pitch by up to +-2 semitones. Messages of every channel are taken.
//
// Controllers (value 0 .. 127):
//   CC 1   modulation wheel   vibrato depth, 0 .. 1 semitone
//   CC 2   breath             aspiration, 0 .. 1
//   CC 5   portamento time    0 .. 1 s
//   CC 7   volume             the panel's volume, 0 .. 100 %
//   CC 71  timbre             voice quality Rd, 0.3 (pressed) .. 2.7 (breathy)
//   CC 76  vibrato rate       0 .. 10 Hz
//   CC 102 .. 116             the fifteen area sliders, glottis to lips; fader up = wide open
//   CC 120, 123               all sound / all notes off
// The area sliders and the volume are posted to a ControllerMailbox for the window (or the
// renderer) to apply; everything else is written straight into the settings' relaxed atomics.
// All calls but releaseAll come from one thread (the MIDI input's, or the renderer's): on JACK
// that is the server's real-time thread, so nothing here locks or allocates.
class MidiVoiceControl {
public:
    static constexpr std::uint8_t kVibratoDepth = 1;
    static constexpr std::uint8_t kBreath = 2;
    static constexpr std::uint8_t kPortamentoTime = 5;
    static constexpr std::uint8_t kVolume = 7;
    static constexpr std::uint8_t kVoiceQuality = 71;
    static constexpr std::uint8_t kVibratoRate = 76;
    static constexpr std::uint8_t kFirstAreaSlider = 102;
    static constexpr int kAreaSliders = 15;
    static constexpr double kBendRangeSemitones = 2.0;
    static constexpr double kMaxVibratoSemitones = 1.0;
    static constexpr double kMaxPortamentoSeconds = 1.0;
    static constexpr double kMaxVibratoHz = 10.0;

    MidiVoiceControl(SynthSettings& settings, ControllerMailbox* mailbox);

    void handle(std::uint8_t status, std::uint8_t data1, std::uint8_t data2);
    void handle(const MidiMessage& message) { handle(message.status, message.data1, message.data2); }
    // Releases every held note (the glottis switches off). The input's thread.
    void allNotesOff();
    // The same from any other thread (an input being closed): the glottis switches off at once,
    // and the held notes are forgotten when the input's thread handles its next message.
    void releaseAll();

    // Equal temperament, A4 (note 69) = 440 Hz.
    static double noteHz(int note);
    int heldNotes() const { return held_; }

private:
    void noteOn(std::uint8_t note);
    void noteOff(std::uint8_t note);
    void controller(std::uint8_t number, std::uint8_t value);

    SynthSettings& settings_;
    ControllerMailbox* mailbox_;
    std::array<std::uint8_t, 16> stack_{};  // held notes, oldest first; the oldest drops out when full
    int held_ = 0;
    std::atomic<bool> releasePending_{false};
};
