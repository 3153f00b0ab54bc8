/*
 * Turns single channel messages into voice settings, ignoring the channel nibble. Notes push onto
 * and pop off a small held-note stack whose top sets the pitch and switches the glottis. Pitch
 * bend and most controllers write voice fields directly, while the area sliders and volume go to
 * the mailbox when one was given. releaseAll only raises a flag, which handle consumes first, so
 * only the input's thread ever touches the stack.
 */
#include "control/MidiVoiceControl.h"

#include <algorithm>
#include <cmath>

#include "control/ControllerMailbox.h"
#include "settings/SynthSettings.h"

MidiVoiceControl::MidiVoiceControl(SynthSettings& settings, ControllerMailbox* mailbox)
    : settings_(settings), mailbox_(mailbox) {}

double MidiVoiceControl::noteHz(int note) {
    // Note 60 gives 440 * 2^(-9/12), about 261.63 Hz.
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

void MidiVoiceControl::handle(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
    // The stack is forgotten here, on the input's thread, when releaseAll asked for it; the
    // acquire pairs with its release store.
    if (releasePending_.exchange(false, std::memory_order_acquire)) held_ = 0;
    data1 &= 0x7Fu;
    data2 &= 0x7Fu;
    switch (status & 0xF0u) {
        case 0x90u:
            if (data2 > 0) {
                noteOn(data1);
            } else {
                noteOff(data1);
            }
            break;
        case 0x80u:
            noteOff(data1);
            break;
        case 0xB0u:
            controller(data1, data2);
            break;
        case 0xE0u: {
            // Centre bytes 0x00, 0x40 give 0, while both bytes 0x7F give 8191, about +1.9998
            // semitones, so full up stops just short of the range.
            const int bend = (static_cast<int>(data2) << 7 | data1) - 8192;  // -8192 .. 8191
            settings_.voice.bendSemitones = static_cast<float>(kBendRangeSemitones * bend / 8192.0);
            break;
        }
        default:
            break;
    }
}

void MidiVoiceControl::noteOn(std::uint8_t note) {
    // A note already held moves to the top instead of being held twice.
    const auto end = stack_.begin() + held_;
    const auto found = std::find(stack_.begin(), end, note);
    if (found != end) {
        // Rotate the duplicate to the end of the held part and shrink it, so the push below puts
        // it back on top exactly once.
        std::rotate(found, found + 1, end);
        --held_;
    }
    // With all 16 places held, shift the array left, dropping the oldest note to make room.
    if (held_ == static_cast<int>(stack_.size())) {
        std::rotate(stack_.begin(), stack_.begin() + 1, stack_.end());
        --held_;
    }
    stack_[static_cast<std::size_t>(held_++)] = note;
    settings_.voice.pitchHz = static_cast<float>(noteHz(note));
    // A note has a pitch: the live voice sings it (the recorded pulse train has no pitch to set).
    settings_.voice.live = true;
    settings_.glottisOn = true;
}

void MidiVoiceControl::noteOff(std::uint8_t note) {
    const auto end = stack_.begin() + held_;
    const auto found = std::find(stack_.begin(), end, note);
    if (found == end) return;
    // Only releasing the sounding top note changes the pitch; releasing one beneath it leaves the
    // pitch as it is.
    const bool sounding = found == end - 1;
    std::rotate(found, found + 1, end);
    --held_;
    if (held_ == 0) {
        settings_.glottisOn = false;
    } else if (sounding) {
        settings_.voice.pitchHz = static_cast<float>(noteHz(stack_[static_cast<std::size_t>(held_ - 1)]));
    }
}

void MidiVoiceControl::allNotesOff() {
    held_ = 0;
    settings_.glottisOn = false;
}

void MidiVoiceControl::releaseAll() {
    releasePending_.store(true, std::memory_order_release);
    settings_.glottisOn = false;
}

void MidiVoiceControl::controller(std::uint8_t number, std::uint8_t value) {
    const double unit = value / 127.0;
    VoiceSettings& voice = settings_.voice;
    if (number >= kFirstAreaSlider && number < kFirstAreaSlider + kAreaSliders) {
        // The panel's sliders have position 0 at the top (wide open): fader up opens the tract.
        const int range = std::max<int>(settings_.sliderRange, 1);
        // Value 127 gives position 0 and value 0 gives range - 1; with range 100, value 64 gives
        // round(63 * 99 / 127) = 49. The range is kept at least 1 so the position is never
        // negative.
        const int position = static_cast<int>(std::lround((127 - value) * (range - 1) / 127.0));
        if (mailbox_) mailbox_->postSlider(number - kFirstAreaSlider, position);
        return;
    }
    switch (number) {
        case kVibratoDepth:
            voice.vibratoSemitones = static_cast<float>(kMaxVibratoSemitones * unit);
            break;
        case kBreath:
            voice.aspiration = static_cast<float>(unit);
            break;
        case kPortamentoTime:
            voice.portamentoSeconds = static_cast<float>(kMaxPortamentoSeconds * unit);
            break;
        case kVolume:
            // Value 64 gives round(50.39) = 50 percent.
            if (mailbox_) mailbox_->postVolume(static_cast<int>(std::lround(100.0 * unit)));
            break;
        case kVoiceQuality:
            voice.rd = static_cast<float>(VoiceSettings::kMinRd +
                                          (VoiceSettings::kMaxRd - VoiceSettings::kMinRd) * unit);
            break;
        case kVibratoRate:
            voice.vibratoHz = static_cast<float>(kMaxVibratoHz * unit);
            break;
        case 120:  // all sound off
        case 123:  // all notes off
            allNotesOff();
            break;
        default:
            break;
    }
}
