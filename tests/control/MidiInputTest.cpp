// MIDI for real on a machine without MIDI hardware: a JACK server with the dummy driver (as the
// audio tests start it) carries MIDI between a sending program, made here with RtMidi, and the
// program's own input. Notes, pitch bend and controllers go through the MIDI system's thread into
// the settings of a running engine, and the engine's output follows.

#include <RtMidi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "control/ControllerMailbox.h"
#include "control/MidiInput.h"
#include "control/MidiVoiceControl.h"
#include "engine/SynthEngine.h"
#include "models/TractModel.h"
#include "support/HeadlessAudioDevice.h"
#include "support/PanelRunSettings.h"
#include "support/PitchTracker.h"
#include "support/ScratchDirectory.h"

namespace {

// Waits until `done` holds: MIDI crosses threads and JACK process cycles. The wait ends as soon
// as it holds; its limit only keeps a lost event from hanging the test, and is generous because a
// sanitizer build on a machine busy with other tests can hold the JACK server back for seconds.
bool eventually(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

void send(RtMidiOut& out, std::vector<unsigned char> message) {
    out.sendMessage(&message);
}

int findPort(RtMidi& midi, const std::string& part) {
    for (unsigned i = 0; i < midi.getPortCount(); ++i)
        if (midi.getPortName(i).find(part) != std::string::npos) return static_cast<int>(i);
    return -1;
}

std::vector<double> render(SynthEngine& engine, std::size_t frames) {
    std::vector<float> out(2 * frames);
    engine.renderFrames(out.data(), static_cast<unsigned long>(frames));
    std::vector<double> left(frames);
    for (std::size_t i = 0; i < frames; ++i) left[i] = out[2 * i];
    return left;
}

class MidiInputTest : public ScratchDirectoryTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(device.ready()) << device.failure();
        run.settings.voice.live = true;
        run.settings.voice.vibratoSemitones = 0.0f;
        run.settings.voice.portamentoSeconds = 0.0f;
        run.settings.glottisOn = false;
        engine.start(&run.settings, SynthEngine::Output::Offline);
        ASSERT_NE(engine.model(), nullptr);
        run.afterStart(false);
    }

    HeadlessAudioDevice device{HeadlessAudioDevice::Kind::Paced};
    PanelRunSettings run{1, 44100};
    SynthEngine engine;
    ControllerMailbox mailbox;
    MidiVoiceControl control{run.settings, &mailbox};
};

}  // namespace

TEST_F(MidiInputTest, AKeyboardConnectedToTheOwnPortPlaysTheEngine) {
    MidiInput input(control);
    ASSERT_TRUE(input.available()) << input.reason();
    EXPECT_EQ(input.systemName(), "JACK") << "this machine has no ALSA sequencer";
    std::string error;
    ASSERT_TRUE(input.openOwnPort(error)) << error;

    // Another program's output, connected to the port named after the program.
    RtMidiOut keyboard(RtMidi::UNIX_JACK, "keyboard");
    const int port = findPort(keyboard, MidiInput::kName);
    ASSERT_GE(port, 0) << "no MIDI port named " << MidiInput::kName;
    keyboard.openPort(static_cast<unsigned>(port));

    // A new connection carries messages from one of the server's cycles on: the note is struck
    // until it sounds (striking a held note again changes nothing).
    ASSERT_TRUE(eventually([&] {
        send(keyboard, {0x90, 57, 100});  // A3 on
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return run.settings.glottisOn.load();
    })) << "note on never arrived";
    send(keyboard, {0xE0, 0x00, 0x60});  // bend +1 semitone
    send(keyboard, {0xB0, 71, 127});     // voice quality: breathy
    send(keyboard, {0xB0, 102, 0});      // glottis-end slider closed
    ASSERT_TRUE(eventually([&] { return run.settings.voice.bendSemitones.load() > 0.9f; }));
    ASSERT_TRUE(eventually([&] { return run.settings.voice.rd.load() > 2.6f; }));
    EXPECT_NEAR(run.settings.voice.pitchHz.load(), 220.0, 1e-3);
    int slider = ControllerMailbox::kNone;
    ASSERT_TRUE(eventually([&] { return (slider = mailbox.takeSlider(0)) != ControllerMailbox::kNone; }));
    EXPECT_EQ(slider, 1999) << "fader down: the panel slider's bottom, closed";

    // The engine sings A3 bent up a semitone: A#3.
    const std::vector<double> sung = render(engine, 44100 / 5);
    EXPECT_NEAR(pitchtrack::fundamental(sung, 4410, 1764, 44100), 220.0 * std::pow(2.0, 1.0 / 12.0), 2.3);

    send(keyboard, {0x80, 57, 0});
    ASSERT_TRUE(eventually([&] { return !run.settings.glottisOn.load(); })) << "note off never arrived";
    input.close();
}

TEST_F(MidiInputTest, TheInputListsOtherProgramsAndConnectsToOne) {
    RtMidiOut sequencer(RtMidi::UNIX_JACK, "sequencer");
    sequencer.openVirtualPort("melody");
    MidiInput input(control);
    ASSERT_TRUE(input.available()) << input.reason();
    const std::vector<std::string> sources = input.sources();
    int index = -1;
    for (std::size_t i = 0; i < sources.size(); ++i)
        if (sources[i].find("melody") != std::string::npos) index = static_cast<int>(i);
    ASSERT_GE(index, 0) << "the sequencer's port is not listed";
    std::string error;
    ASSERT_TRUE(input.openSource(index, error)) << error;
    EXPECT_NE(input.connection().find("melody"), std::string::npos);
    ASSERT_TRUE(eventually([&] {
        send(sequencer, {0x90, 69, 90});
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return run.settings.glottisOn.load();
    }));
    EXPECT_NEAR(run.settings.voice.pitchHz.load(), 440.0, 1e-3);
    ASSERT_TRUE(eventually([&] {
        send(sequencer, {0xB0, 1, 127});  // modulation wheel, sent again until it arrives
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return run.settings.voice.vibratoSemitones.load() > 0.99f;
    }));

    // Closing the input with a note held lets the voice fall silent.
    input.close();
    EXPECT_FALSE(run.settings.glottisOn.load());
    EXPECT_FALSE(input.openSource(999, error));
    EXPECT_NE(error.find("refresh the list"), std::string::npos) << error;
}
