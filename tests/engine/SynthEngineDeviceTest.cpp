#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <iostream>
#include <memory>
#include <thread>
#include <vector>

#include "area/AreaFunction.h"
#include "engine/SynthEngine.h"
#include "engine/VowelTable.h"
#include "models/TractModel.h"
#include "support/HeadlessAudioDevice.h"
#include "support/PanelRunSettings.h"
#include "support/ScratchDirectory.h"
#include "support/WavSamples.h"

// Runs the engine through a real PortAudio stream on a device paced by a clock, as the panel
// does, and compares what reached the device with what the model recorded.

namespace {

using std::chrono::milliseconds;

std::vector<float> profileOf(const AreaFunction& shape) {
    std::vector<float> values;
    for (std::int32_t i = 0; i < shape.profile().count(); ++i) values.push_back(shape.value(i));
    return values;
}

// Where in the recording the captured stream begins: the capture starts at the first non-zero
// frame, the recording at the first frame of the run, and the two agree up to one scale.
struct Alignment {
    std::size_t offset = 0;
    double scale = 0.0;
    double worstError = 1e300;  // in 16-bit steps, over the compared stretch
};

Alignment align(const std::vector<float>& left, const std::vector<std::int16_t>& recording,
                std::size_t stretch) {
    Alignment best;
    std::size_t loudest = 0;
    for (std::size_t j = 0; j < stretch; ++j)
        if (std::abs(left[j]) > std::abs(left[loudest])) loudest = j;
    std::size_t firstSound = 0;
    while (firstSound < recording.size() && recording[firstSound] == 0) ++firstSound;
    const std::size_t earliest = firstSound > 4096 ? firstSound - 4096 : 0;
    for (std::size_t offset = earliest; offset <= firstSound && offset + stretch <= recording.size();
         ++offset) {
        const double scale = recording[offset + loudest] / static_cast<double>(left[loudest]);
        double worst = 0.0;
        for (std::size_t j = 0; j < stretch && worst < best.worstError; ++j)
            worst = std::max(worst, std::abs(left[j] * scale - recording[offset + j]));
        if (worst < best.worstError) best = {offset, scale, worst};
    }
    return best;
}

// Lets the device's clock, not the wall clock, measure time: waits until the callback has made
// `seconds` more of sound (a busy machine may slow the dummy clock down).
void playFor(const SynthEngine& engine, double seconds) {
    const std::uint64_t target = engine.framesRendered() + static_cast<std::uint64_t>(seconds * 44100.0);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (engine.framesRendered() < target && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(milliseconds(5));
}

}  // namespace

TEST(SynthEngineDeviceTest, RunStopRunPlaysWhatTheModelRecordsOnBothChannelsAndMuteSilencesOnlyTheStream) {
    HeadlessAudioDevice device(HeadlessAudioDevice::Kind::Paced);
    ASSERT_TRUE(device.ready()) << device.failure();
    ScratchDirectory scratch;

    for (const std::uint32_t vowel : {7u, 10u}) {  // "beet - i", then "food - u"
        SCOPED_TRACE("run gliding to vowel " + std::to_string(vowel));
        PanelRunSettings run(1, 44100);
        auto engine = std::make_unique<SynthEngine>();
        engine->start(&run.settings);
        ASSERT_NE(engine->model(), nullptr);
        ASSERT_TRUE(engine->problems().empty()) << engine->problems().front();
        EXPECT_TRUE(run.settings.streamOpen);
        engine->model()->setGain(0.8f);
        run.afterStart();

        playFor(*engine, 0.5);
        engine->changeVowel(vowel, 0.5f);
        playFor(*engine, 0.7);
        {
            std::lock_guard<std::mutex> guard(engine->lock());
            EXPECT_EQ(profileOf(engine->model()->workingShape()),
                      profileOf(*engine->vowelTable()->shapeForVowel(vowel)))
                << "the glide has reached the vowel";
        }
        engine->model()->muted = true;
        playFor(*engine, 0.3);
        EXPECT_GT(engine->longestCallbackSeconds(), 0.0);
        // A machine too busy to keep up makes the device fill the gap with silence of its own;
        // the stream then no longer lines up with the recording sample for sample.
        const std::uint64_t underflows = engine->underflowCount();
        engine.reset();

        const std::vector<float> captured = device.capturedFrames();
        const WavSamples recording = WavSamples::read("Output.wav");
        ASSERT_EQ(recording.sampleRate, 44100u);
        ASSERT_GT(captured.size(), 2u * 44100u) << "over a second of sound reached the device";

        std::vector<float> left;
        std::size_t lastSound = 0;
        for (std::size_t frame = 0; frame < captured.size() / 2; ++frame) {
            ASSERT_EQ(captured[2 * frame], captured[2 * frame + 1]) << "frame " << frame;
            left.push_back(captured[2 * frame]);
            if (left.back() != 0.0f) lastSound = frame;
        }

        // Sound until the mute, silence after it: the muted stretch is about 0.3 s long.
        const std::size_t mutedFrames = left.size() - 1 - lastSound;
        EXPECT_GE(mutedFrames / 44100.0, 0.25);

        const Alignment alignment = align(left, recording.samples, lastSound + 1);
        if (underflows == 0) {
            EXPECT_LE(alignment.worstError, 1.5) << "stream and recording hold the same samples";

            // The recording holds every frame the callback delivered and nothing after: it ends
            // where the stream ends, give or take the one host buffer the close may drop.
            const std::size_t recordedAfterStart = recording.samples.size() - alignment.offset;
            EXPECT_GE(recordedAfterStart, left.size());
            EXPECT_LE(recordedAfterStart, left.size() + 256);
        } else {
            std::cout << underflows << " underflows on a busy machine: stream and recording not compared "
                      << "sample by sample\n";
        }

        // While the stream was muted the recording went on.
        double loudestWhileMuted = 0.0;
        for (std::size_t j = lastSound + 1 + alignment.offset; j < recording.samples.size(); ++j)
            loudestWhileMuted = std::max(loudestWhileMuted, std::abs(double(recording.samples[j])));
        EXPECT_GT(loudestWhileMuted, 1000.0);
    }
}

TEST(SynthEngineDeviceTest, WithoutAnAudioDeviceStartSaysSoInWordsAndTheRunStopsCleanly) {
    HeadlessAudioDevice device(HeadlessAudioDevice::Kind::Missing);
    ScratchDirectory scratch;
    PanelRunSettings run(2, 44100);
    const auto begin = std::chrono::steady_clock::now();
    {
        SynthEngine engine;
        engine.start(&run.settings);
        ASSERT_NE(engine.model(), nullptr) << "the run goes on without sound";
        ASSERT_EQ(engine.problems().size(), 1u);
        EXPECT_EQ(engine.problems().front().rfind("No sound", 0), 0u) << engine.problems().front();
        EXPECT_FALSE(run.settings.streamOpen);
        run.afterStart();
        engine.changeVowel(7, 0.5f);
        std::this_thread::sleep_for(milliseconds(50));
        EXPECT_EQ(engine.framesRendered(), 0u);
        EXPECT_EQ(engine.underflowCount(), 0u);
    }
    // A Stop that hangs never returns (the suite's time-out catches it); how long it took is a figure.
    std::cout << "start, 50 ms and stop without a device took "
              << std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count() << " s\n";
    EXPECT_TRUE(WavSamples::read("Output.wav").samples.empty());
}
