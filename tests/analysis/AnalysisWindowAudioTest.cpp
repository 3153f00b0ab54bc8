// The analysis window against a real audio stream: opening, refreshing and closing it while the
// heaviest model plays must never make the stream run dry. Runs on the headless audio device (a
// JACK dummy clock paces the stream like a sound card): 5 s with the window closed to see that the
// model alone keeps up on this machine, then 30 s of opening and closing the window.

#include <QApplication>
#include <QElapsedTimer>
#include <QRadioButton>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "analysis/OutputAnalyzer.h"
#include "engine/SynthEngine.h"
#include "panel/AnalysisWindow.h"
#include "panel/PanelTestSupport.h"
#include "support/HeadlessAudioDevice.h"

namespace {

constexpr int rate176400 = 1092;
constexpr int dimension2D = 1091;

// Lets the window thread run its timers for `milliseconds`, calling `everyStep` every 1.5 s.
template <typename Step>
void runWindowThread(int milliseconds, Step everyStep) {
    QElapsedTimer clock;
    clock.start();
    int step = 0;
    while (clock.elapsed() < milliseconds) {
        if (clock.elapsed() >= 1500 * step) everyStep(step++);
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

TEST(AnalysisWindowWithSound, OpeningAndClosingItFor30SecondsOfTheMeshAt176kHzNeverUnderflows) {
    HeadlessAudioDevice device(HeadlessAudioDevice::Kind::Paced);
    if (!device.ready()) GTEST_SKIP() << device.failure();
    panelTestApplication();
    ScratchDirectory scratch;
    ControlPanel panel(SynthEngine::Output::Device);
    panel.show();
    panel.findChild<QRadioButton*>(QString::number(rate176400))->click();
    panel.findChild<QRadioButton*>(QString::number(dimension2D))->click();
    panel.runStop();
    ASSERT_TRUE(panel.isRunning());
    ASSERT_NE(panel.engine()->model(), nullptr) << panel.statusText().toStdString();
    panel.toggleGlottis();

    // The vowel stays put: a glide of the mesh at this rate costs the audio thread most of a core
    // by itself, which is the model's budget, not the window's.
    runWindowThread(5000, [](int) {});
    const std::uint64_t modelAlone = panel.engine()->underflowCount();
    if (modelAlone > 0) {
        panel.runStop();
        GTEST_SKIP() << "the model alone underflowed " << modelAlone
                     << " times in 5 s (a busy machine): the window's share cannot be measured now";
    }

    // In every 6 s the window is open for 4.5 s (refreshing about 30 times a second) and closed for
    // 1.5 s: nine openings and closings in the 30 s.
    panel.showAnalysis();
    AnalysisWindow& window = *panel.analysisWindow();
    std::uint64_t analysed = 0;
    int toggles = 0;
    const std::uint64_t framesBefore = panel.engine()->framesRendered();
    runWindowThread(30000, [&](int step) {
        if (window.analyzer()) analysed = std::max(analysed, window.analyzer()->received());
        if (step % 4 == 3) {
            window.hide();
            ++toggles;
        } else if (!window.isVisible()) {
            window.show();
            ++toggles;
        }
    });
    const std::uint64_t underflows = panel.engine()->underflowCount();
    const double longest = panel.engine()->longestCallbackSeconds();
    const std::uint64_t frames = panel.engine()->framesRendered() - framesBefore;
    panel.runStop();

    EXPECT_EQ(underflows, 0u) << "longest callback " << longest * 1e3 << " ms";
    // The stream ran throughout (the dummy clock itself may slip a little on a busy machine).
    EXPECT_GT(frames, static_cast<std::uint64_t>(0.8 * 30 * 176400));
    EXPECT_GT(analysed, 0u) << "the window saw the sound";
    std::printf(
        "30 s of the mesh at 176.4 kHz, window opened or closed %d times: %llu frames, %llu underflows, "
        "longest callback %.3f ms\n",
        toggles, static_cast<unsigned long long>(frames), static_cast<unsigned long long>(underflows),
        longest * 1e3);
}

}  // namespace
