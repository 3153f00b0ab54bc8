// The voice window on a panel: how it opens, what its controls set, the on-screen keyboard
// singing through a running model, and controller moves handed to the panel's sliders.

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <cmath>
#include <vector>

#include "area/AreaFunction.h"
#include "control/MidiVoiceControl.h"
#include "engine/SynthEngine.h"
#include "panel/PanelTestSupport.h"
#include "panel/PianoKeyboard.h"
#include "panel/VoiceWindow.h"
#include "settings/SynthSettings.h"
#include "support/PitchTracker.h"

namespace {

constexpr int glottisButtonId = 1000;
constexpr int volumeSliderId = 1002;
constexpr int firstAreaSliderId = 1004;

class VoiceWindowTest : public PanelTest {
protected:
    VoiceWindow& open() {
        panel.showVoice();
        return *panel.voiceWindow();
    }
    // The test thread stands in for the audio thread.
    std::vector<double> play(double seconds) {
        const auto count = static_cast<unsigned long>(seconds * panel.settings().sampleRate);
        std::vector<float> frames(2 * count);
        panel.engine()->renderFrames(frames.data(), count);
        std::vector<double> left(count);
        for (unsigned long i = 0; i < count; ++i) left[i] = frames[2 * i];
        return left;
    }
    void press(VoiceWindow& window, int note) {
        QTest::mousePress(window.keyboard(), Qt::LeftButton, {}, window.keyboard()->keyRect(note).center());
    }
    void release(VoiceWindow& window, int note) {
        QTest::mouseRelease(window.keyboard(), Qt::LeftButton, {}, window.keyboard()->keyRect(note).center());
    }
};

}  // namespace

TEST_F(VoiceWindowTest, OpensFromItsButtonInTheStatusRowAndFromTheKeyV) {
    EXPECT_EQ(panel.voiceWindow(), nullptr);
    auto* button = panel.findChild<QPushButton*>(QStringLiteral("voice"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("Voice"));
    EXPECT_GE(button->geometry().top(), panel.units().y(225));
    EXPECT_EQ(button->focusPolicy(), Qt::NoFocus) << "the tab order stays as it is";
    button->click();
    ASSERT_NE(panel.voiceWindow(), nullptr);
    EXPECT_TRUE(panel.voiceWindow()->isVisible());
    EXPECT_EQ(panel.voiceWindow()->windowTitle(), QStringLiteral("Phonarium - Voice"));
    panel.voiceWindow()->close();
    panel.show();
    panel.activateWindow();
    QTest::keyClick(&panel, 'v');
    EXPECT_TRUE(panel.voiceWindow()->isVisible());
}

TEST_F(VoiceWindowTest, ControlsSetTheVoiceAndTheRecordedSourceStaysTheDefault) {
    VoiceWindow& window = open();
    const VoiceSettings& voice = panel.settings().voice;
    EXPECT_TRUE(window.recordedButton()->isChecked());
    EXPECT_FALSE(voice.live.load());
    window.liveButton()->click();
    EXPECT_TRUE(voice.live.load());
    window.recordedButton()->click();
    EXPECT_FALSE(voice.live.load());

    // The pitch slider is in tenths of a semitone from C2: A3 is 21 semitones up.
    window.pitchSlider()->setValue(210);
    EXPECT_NEAR(voice.pitchHz.load(), 220.0, 1e-3);
    EXPECT_EQ(window.pitchText()->text(), QStringLiteral("220.0 Hz  A3"));
    window.pitchSlider()->setValue(211);
    EXPECT_EQ(window.pitchText()->text(), QStringLiteral("221.3 Hz  A3 +10"));

    const struct {
        QSlider* slider;
        int position;
        const RelaxedAtomic<float>* field;
        float value;
    } cases[] = {
        {window.qualitySlider(), 0, &voice.rd, 0.3f},
        {window.qualitySlider(), 240, &voice.rd, 2.7f},
        {window.breathSlider(), 50, &voice.aspiration, 0.5f},
        {window.vibratoRateSlider(), 62, &voice.vibratoHz, 6.2f},
        {window.vibratoDepthSlider(), 25, &voice.vibratoSemitones, 0.25f},
        {window.portamentoSlider(), 12, &voice.portamentoSeconds, 0.12f},
    };
    for (const auto& c : cases) {
        c.slider->setValue(c.position);
        EXPECT_NEAR(c.field->load(), c.value, 1e-5) << c.slider->objectName().toStdString();
    }
}

TEST(VoiceWindowNames, NoteNamesAreEqualTemperedWithCents) {
    const struct {
        double hz;
        const char* name;
    } cases[] = {{440.0, "A4"}, {261.6256, "C4"}, {277.1826, "C#4"}, {445.0, "A4 +20"},
                 {110.0, "A2"}, {65.406, "C2"},   {1046.5, "C6"},    {0.0, "-"}};
    for (const auto& c : cases) EXPECT_EQ(VoiceWindow::noteName(c.hz), QLatin1String(c.name)) << c.hz;
}

// With "Recorded" chosen (the default) a key has a pitch to give: it chooses the live voice, and
// the note is heard at its pitch, not at the pulse train's 110 Hz.
TEST_F(VoiceWindowTest, AKeyPlayedWhileRecordedIsChosenSwitchesToTheLiveVoice) {
    panel.runStop();
    ASSERT_TRUE(panel.isRunning());
    VoiceWindow& window = open();
    ASSERT_TRUE(window.recordedButton()->isChecked());
    window.vibratoDepthSlider()->setValue(0);
    press(window, 57);  // A3
    EXPECT_TRUE(panel.settings().voice.live.load());
    EXPECT_TRUE(window.liveButton()->isChecked());
    EXPECT_FALSE(window.recordedButton()->isChecked());
    const std::vector<double> held = play(0.2);
    EXPECT_NEAR(pitchtrack::fundamental(held, 4410, 2205, 44100), 220.0, 2.2);
    release(window, 57);
    // Choosing "Recorded" again is the user's to do, and it holds.
    window.recordedButton()->click();
    EXPECT_FALSE(panel.settings().voice.live.load());
    window.refresh();
    EXPECT_TRUE(window.recordedButton()->isChecked());
}

// The keyboard is a tab stop and plays from the computer keys: Z is its lowest C, S the C# above,
// Q the C an octave up; a key let go closes the glottis; auto-repeat changes nothing.
TEST_F(VoiceWindowTest, TheKeyboardPlaysFromTheComputerKeyboard) {
    VoiceWindow& window = open();
    PianoKeyboard* keys = window.keyboard();
    EXPECT_EQ(keys->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
    const VoiceSettings& voice = panel.settings().voice;
    const struct {
        Qt::Key key;
        int note;
    } cases[] = {{Qt::Key_Z, 48}, {Qt::Key_S, 49}, {Qt::Key_M, 59}, {Qt::Key_Q, 60}, {Qt::Key_U, 71}};
    for (const auto& c : cases) {
        QTest::keyPress(keys, c.key);
        EXPECT_TRUE(panel.settings().glottisOn.load()) << c.note;
        EXPECT_NEAR(voice.pitchHz.load(), MidiVoiceControl::noteHz(c.note), 1e-3) << c.note;
        EXPECT_TRUE(voice.live.load());
        QTest::keyRelease(keys, c.key);
        EXPECT_FALSE(panel.settings().glottisOn.load()) << c.note;
    }
    // Another key while one is held: legato to it; letting go of the first changes nothing.
    QTest::keyPress(keys, Qt::Key_Z);
    QTest::keyPress(keys, Qt::Key_X);
    EXPECT_NEAR(voice.pitchHz.load(), MidiVoiceControl::noteHz(50), 1e-3);
    QTest::keyRelease(keys, Qt::Key_Z);
    EXPECT_TRUE(panel.settings().glottisOn.load());
    QTest::keyRelease(keys, Qt::Key_X);
    EXPECT_FALSE(panel.settings().glottisOn.load());
    // Keys that are not notes are left to the window.
    QTest::keyPress(keys, Qt::Key_L);
    EXPECT_FALSE(panel.settings().glottisOn.load());
}

TEST_F(VoiceWindowTest, AKeyHeldDownSingsItsNoteThroughTheModel) {
    panel.runStop();
    ASSERT_TRUE(panel.isRunning());
    VoiceWindow& window = open();
    window.liveButton()->click();
    window.vibratoDepthSlider()->setValue(0);
    EXPECT_EQ(window.keyboard()->lowestNote(), 48);

    press(window, 57);  // A3
    EXPECT_TRUE(panel.settings().glottisOn.load());
    EXPECT_EQ(control<QPushButton>(glottisButtonId)->text(), QStringLiteral("Glottis On"));
    const std::vector<double> held = play(0.2);
    EXPECT_NEAR(pitchtrack::fundamental(held, 4410, 2205, 44100), 220.0, 2.2);

    // Dragging to C#4 (the button still down) glides there, legato; letting go closes the glottis.
    QMouseEvent move(QEvent::MouseMove, QPointF(window.keyboard()->keyRect(61).center()),
                     QPointF(window.keyboard()->mapToGlobal(window.keyboard()->keyRect(61).center())),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.keyboard(), &move);
    EXPECT_NEAR(panel.settings().voice.pitchHz.load(), MidiVoiceControl::noteHz(61), 1e-2);
    const std::vector<double> moved = play(0.3);
    EXPECT_NEAR(pitchtrack::fundamental(moved, 8820, 2205, 44100), MidiVoiceControl::noteHz(61), 2.8);
    release(window, 61);
    EXPECT_FALSE(panel.settings().glottisOn.load());
    EXPECT_EQ(control<QPushButton>(glottisButtonId)->text(), QStringLiteral("Glottis Off"));
    const std::vector<double> after = play(0.3);
    double tail = 0.0, sung = 0.0;
    for (std::size_t i = after.size() - 2205; i < after.size(); ++i)
        tail = std::max(tail, std::fabs(after[i]));
    for (double x : moved) sung = std::max(sung, std::fabs(x));
    EXPECT_LT(tail, 0.01 * sung) << "the folds closed and the tract rang out";
}

TEST_F(VoiceWindowTest, ControllerMovesReachThePanelsSlidersAndTheTract) {
    panel.runStop();
    VoiceWindow& window = open();
    // What the MIDI thread posts for CC 102 (the glottis end) and CC 7 (volume).
    const float before = panel.settings().currentArea->value(0);
    window.mailbox().postSlider(0, 1500);
    window.mailbox().postVolume(80);
    window.refresh();
    EXPECT_EQ(slider(firstAreaSliderId)->value(), 1500);
    EXPECT_EQ(slider(volumeSliderId)->value(), 20) << "the volume slider runs from 100 % at the top";
    play(0.05);  // the 10 ms section glide runs on the audio thread
    EXPECT_NE(panel.settings().currentArea->value(0), before);
}
