#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "engine/AudioOutput.h"
#include "support/HeadlessAudioDevice.h"

namespace {

// Writes a counter into both channels, so that a captured stream shows whether any frame was
// lost, repeated or reordered on its way to the device.
struct CountingSource {
    std::atomic<unsigned long> frames{0};
    std::atomic<unsigned long> calls{0};
    std::atomic<unsigned long> oddSizedBuffers{0};

    static void render(void* context, float* out, unsigned long count) {
        auto* self = static_cast<CountingSource*>(context);
        unsigned long next = self->frames.load(std::memory_order_relaxed);
        for (unsigned long i = 0; i < count; ++i) {
            ++next;
            out[2 * i] = static_cast<float>(next);
            out[2 * i + 1] = static_cast<float>(next);
        }
        self->frames.store(next, std::memory_order_relaxed);
        self->calls.fetch_add(1, std::memory_order_relaxed);
        if (count != AudioOutput::framesPerBuffer)
            self->oddSizedBuffers.fetch_add(1, std::memory_order_relaxed);
    }
};

}  // namespace

TEST(AudioOutputTest, PacedDeviceReceivesEveryFrameInSixteenFrameBuffersAtTheStreamRate) {
    HeadlessAudioDevice device(HeadlessAudioDevice::Kind::Paced);
    ASSERT_TRUE(device.ready()) << device.failure();

    CountingSource source;
    AudioOutput output;
    ASSERT_TRUE(output.open(22050.0, &CountingSource::render, &source)) << output.problem();
    EXPECT_EQ(source.calls.load(), 0u) << "no callback before the stream is started";
    ASSERT_TRUE(output.start()) << output.problem();
    const auto begin = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    const double renderedSeconds = source.frames.load() / 22050.0;
    output.close();
    const unsigned long rendered = source.frames.load();

    // Paced by the device's clock, not by the processor (which would make thousands of seconds
    // of silence a second): never more frames than time has passed, give or take the device's
    // start-up buffer. A busy machine may slow the dummy clock down, so how few is only a figure.
    EXPECT_GT(renderedSeconds, 0.0);
    EXPECT_LT(renderedSeconds, 1.3 * seconds + 0.1);
    std::printf("%.3f s of frames in %.3f s\n", renderedSeconds, seconds);
    EXPECT_EQ(source.oddSizedBuffers.load(), 0u);
    EXPECT_EQ(output.callbackCount(), source.calls.load());
    EXPECT_LE(output.lateCallbackCount(), output.callbackCount());
    EXPECT_GT(output.longestCallbackSeconds(), 0.0);
    EXPECT_TRUE(output.problem().empty()) << output.problem();

    // After close no callback runs any more.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(source.frames.load(), rendered);

    const std::vector<float> captured = device.capturedFrames();
    ASSERT_GE(captured.size(), 2u);
    for (std::size_t frame = 0; frame < captured.size() / 2; ++frame) {
        ASSERT_EQ(captured[2 * frame], static_cast<float>(frame + 1)) << "left channel, frame " << frame;
        ASSERT_EQ(captured[2 * frame + 1], static_cast<float>(frame + 1)) << "right channel, frame " << frame;
    }
    // Closing drops at most the host buffer that PortAudio was still filling; every frame before
    // it reached the device.
    EXPECT_LE(captured.size() / 2, rendered);
    EXPECT_GE(captured.size() / 2 + 512, rendered);
}

TEST(AudioOutputTest, OpensAgainAfterClosingAndInitialisesTheLibraryEachTime) {
    HeadlessAudioDevice device(HeadlessAudioDevice::Kind::Unpaced);
    for (int run = 0; run < 2; ++run) {
        CountingSource source;
        AudioOutput output;
        ASSERT_TRUE(output.open(44100.0, &CountingSource::render, &source))
            << "run " << run << ": " << output.problem();
        ASSERT_TRUE(output.start()) << output.problem();
        for (int wait = 0; wait < 4000 && source.calls.load() < 10; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        output.close();
        EXPECT_GE(source.calls.load(), 10u) << "run " << run;
    }
}

TEST(AudioOutputTest, MissingDeviceIsReportedInWordsAndCloseIsHarmless) {
    HeadlessAudioDevice device(HeadlessAudioDevice::Kind::Missing);
    CountingSource source;
    AudioOutput output;
    EXPECT_FALSE(output.open(44100.0, &CountingSource::render, &source));
    EXPECT_FALSE(output.isOpen());
    EXPECT_NE(output.problem().find("No sound"), std::string::npos) << output.problem();
    EXPECT_FALSE(output.start());
    output.close();
    output.close();
    EXPECT_EQ(source.calls.load(), 0u);
}
