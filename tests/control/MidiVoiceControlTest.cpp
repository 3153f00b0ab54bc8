#include <gtest/gtest.h>

#include <cmath>

#include "control/ControllerMailbox.h"
#include "control/MidiVoiceControl.h"
#include "settings/SynthSettings.h"

namespace {

class MidiVoiceControlTest : public ::testing::Test {
protected:
    MidiVoiceControlTest() : control(settings, &mailbox) { settings.sliderRange = 2000; }
    void on(int note, int channel = 0) { control.handle(0x90 | channel, note, 100); }
    void off(int note) { control.handle(0x80, note, 0); }
    float pitch() const { return settings.voice.pitchHz.load(); }

    SynthSettings settings;
    ControllerMailbox mailbox;
    MidiVoiceControl control;
};

}  // namespace

TEST_F(MidiVoiceControlTest, TheNewestHeldNoteSoundsAndTheLastReleaseClosesTheGlottis) {
    EXPECT_NEAR(MidiVoiceControl::noteHz(69), 440.0, 1e-12);
    EXPECT_NEAR(MidiVoiceControl::noteHz(57), 220.0, 1e-12);
    EXPECT_FALSE(settings.glottisOn.load());

    on(60);
    EXPECT_TRUE(settings.glottisOn.load());
    EXPECT_NEAR(pitch(), MidiVoiceControl::noteHz(60), 1e-3);
    on(64, 3);  // any channel
    EXPECT_NEAR(pitch(), MidiVoiceControl::noteHz(64), 1e-3);
    on(67);
    off(64);  // not the sounding note: nothing changes
    EXPECT_NEAR(pitch(), MidiVoiceControl::noteHz(67), 1e-3);
    off(67);  // back to the newest note still held
    EXPECT_NEAR(pitch(), MidiVoiceControl::noteHz(60), 1e-3);
    EXPECT_TRUE(settings.glottisOn.load());
    control.handle(0x90, 60, 0);  // velocity 0: a release
    EXPECT_FALSE(settings.glottisOn.load());
    EXPECT_EQ(control.heldNotes(), 0);
    off(60);  // a release of a note not held does nothing
    EXPECT_EQ(control.heldNotes(), 0);

    // A note struck twice is held once; more notes than the stack holds drop the oldest.
    on(60);
    on(60);
    EXPECT_EQ(control.heldNotes(), 1);
    for (int n = 40; n < 60; ++n) on(n);
    EXPECT_EQ(control.heldNotes(), 16);
    control.handle(0xB0, 123, 0);
    EXPECT_EQ(control.heldNotes(), 0);
    EXPECT_FALSE(settings.glottisOn.load());

    // Released from another thread: silent at once, the stack forgotten at the next message (a
    // release of a note held before does not bring back an older note).
    on(50);
    on(52);
    control.releaseAll();
    EXPECT_FALSE(settings.glottisOn.load());
    off(52);
    EXPECT_FALSE(settings.glottisOn.load());
    EXPECT_EQ(control.heldNotes(), 0);
}

TEST_F(MidiVoiceControlTest, PitchBendSpansTwoSemitonesEachWay) {
    const struct {
        std::uint8_t lsb, msb;
        double semitones;
    } cases[] = {
        {0x00, 0x40, 0.0}, {0x00, 0x00, -2.0}, {0x7F, 0x7F, 2.0 * 8191.0 / 8192.0}, {0x00, 0x60, 1.0}};
    for (const auto& c : cases) {
        control.handle(0xE5, c.lsb, c.msb);
        EXPECT_NEAR(settings.voice.bendSemitones.load(), c.semitones, 1e-6);
    }
}

TEST_F(MidiVoiceControlTest, ControllersFollowTheDocumentedTable) {
    const struct {
        std::uint8_t number, value;
        RelaxedAtomic<float>* field;
        float expected;
    } cases[] = {
        {1, 127, &settings.voice.vibratoSemitones, 1.0f},
        {1, 0, &settings.voice.vibratoSemitones, 0.0f},
        {2, 127, &settings.voice.aspiration, 1.0f},
        {5, 127, &settings.voice.portamentoSeconds, 1.0f},
        {71, 0, &settings.voice.rd, 0.3f},
        {71, 127, &settings.voice.rd, 2.7f},
        {76, 127, &settings.voice.vibratoHz, 10.0f},
    };
    for (const auto& c : cases) {
        control.handle(0xB0, c.number, c.value);
        EXPECT_NEAR(c.field->load(), c.expected, 1e-6) << "CC " << int(c.number) << " = " << int(c.value);
    }
    // The tract and the volume go through the mailbox: fader up opens a section (position 0 is
    // the top of the panel's slider).
    EXPECT_EQ(mailbox.takeSlider(0), ControllerMailbox::kNone);
    control.handle(0xB0, 102, 127);
    control.handle(0xB0, 116, 0);
    control.handle(0xB0, 110, 64);
    control.handle(0xB0, 117, 64);  // beyond the fifteenth slider: nothing
    EXPECT_EQ(mailbox.takeSlider(0), 0);
    EXPECT_EQ(mailbox.takeSlider(14), 1999);
    EXPECT_EQ(mailbox.takeSlider(8), static_cast<int>(std::lround(63 * 1999 / 127.0)));
    EXPECT_EQ(mailbox.takeSlider(0), ControllerMailbox::kNone) << "taken once";
    control.handle(0xB0, 7, 127);
    EXPECT_EQ(mailbox.takeVolume(), 100);
    EXPECT_EQ(mailbox.takeVolume(), ControllerMailbox::kNone);
}

// A note has a pitch: it chooses the live voice, as --midi does; other messages leave the choice.
TEST_F(MidiVoiceControlTest, ANoteChoosesTheLiveVoice) {
    settings.voice.live = false;
    control.handle(0xB0, MidiVoiceControl::kBreath, 64);
    control.handle(0x80, 60, 0);
    EXPECT_FALSE(settings.voice.live.load());
    control.handle(0x90, 60, 100);
    EXPECT_TRUE(settings.voice.live.load());
    EXPECT_NEAR(pitch(), 261.63, 0.01);
}
