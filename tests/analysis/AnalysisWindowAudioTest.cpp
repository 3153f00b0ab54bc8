// The analysis window against a real audio stream: opening, refreshing and closing it while the
// heaviest model plays. Runs on the headless audio device (a JACK dummy clock paces the stream like
// a sound card): 5 s with the window closed, then 30 s of opening and closing the window. The
// window must come and go while the stream runs, the tap must hand it the sound, and nothing may
// crash. Whether the stream ran dry depends on how busy the machine is, so the underflows of both
// stretches are printed as figures (docs/performance.md), never judged here.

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

TEST(AnalysisWindowWithSound, OpeningAndClosingItFor30SecondsWhileTheMeshPlaysAt176kHz) {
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
    const std::uint64_t underflows = panel.engine()->underflowCount() - modelAlone;
    const double longest = panel.engine()->longestCallbackSeconds();
    const std::uint64_t frames = panel.engine()->framesRendered() - framesBefore;
    panel.runStop();

    EXPECT_FALSE(panel.isRunning());
    // How many frames the device's clock asked for depends on the machine's load; that the stream
    // went on while the window came and went does not.
    EXPECT_GE(toggles, 2) << "the window was opened and closed while the sound played";
    EXPECT_GT(frames, 0u) << "the stream kept running while the window came and went";
    EXPECT_GT(analysed, 0u) << "the window saw the sound";
    std::printf(
        "the mesh at 176.4 kHz: %llu underflows in 5 s with the window closed; then 30 s with the window "
        "opened or closed %d times: %llu frames, %llu underflows, longest callback %.3f ms\n",
        static_cast<unsigned long long>(modelAlone), toggles, static_cast<unsigned long long>(frames),
        static_cast<unsigned long long>(underflows), longest * 1e3);
}

}  // namespace
