// The Speak window: phonemes played live into a running engine by its audio callback, looping,
// the lung pressure, the one-line messages for what cannot be played, and the analysis window's
// noise marks. Engines are offline: the test pulls the frames, so the score advances exactly as
// the audio thread would advance it and nothing depends on timing.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "PanelTestSupport.h"
#include "control/PhonemeString.h"
#include "models/TractModel.h"
#include "panel/AnalysisWindow.h"
#include "panel/SpeakWindow.h"
#include "panel/TractShapeView.h"

namespace {

double rms(const std::vector<float>& x, double from, double to, double rate) {
    const auto a = static_cast<std::size_t>(from * rate), b = static_cast<std::size_t>(to * rate);
    double sum = 0.0;
    for (std::size_t i = a; i < b && i < x.size(); ++i) sum += static_cast<double>(x[i]) * x[i];
    return std::sqrt(sum / static_cast<double>(std::max<std::size_t>(1, b - a)));
}

// The rms of the first difference: weighs a component at f by 2 sin(pi f / rate), so the noise of a
// fricative (peak near 5 kHz) counts some twenty times more than a vowel's first formant.
double roughness(const std::vector<float>& x, double from, double to, double rate) {
    std::vector<float> d;
    const auto a = static_cast<std::size_t>(from * rate), b = static_cast<std::size_t>(to * rate);
    for (std::size_t i = std::max<std::size_t>(a, 1); i < b && i < x.size(); ++i)
        d.push_back(x[i] - x[i - 1]);
    return rms(d, 0.0, static_cast<double>(d.size()) / rate, rate);
}

double dB(double ratio) {
    return 20.0 * std::log10(ratio);
}

// When the score glides to `shape` and when the next shape glide begins (or the score ends).
std::pair<double, double> spanOf(const Score& score, const std::string& shape, int occurrence = 0) {
    for (std::size_t i = 0; i < score.events.size(); ++i) {
        const ScoreEvent& e = score.events[i];
        if (e.kind != ScoreEvent::Kind::Shape || e.shape != shape || occurrence-- > 0) continue;
        for (std::size_t j = i + 1; j < score.events.size(); ++j)
            if (score.events[j].kind == ScoreEvent::Kind::Shape)
                return {e.atSeconds, score.events[j].atSeconds};
        return {e.atSeconds, score.lengthSeconds};
    }
    ADD_FAILURE() << "no shape " << shape;
    return {0.0, 0.0};
}

Score scoreOf(const std::string& phonemes) {
    Score score;
    std::string error;
    EXPECT_TRUE(speakScore(phonemes, SpeakTimings{}, score, error)) << error;
    return score;
}

}  // namespace

class SpeakWindowTest : public PanelTest {
protected:
    explicit SpeakWindowTest(SynthEngine::Output output = SynthEngine::Output::Offline) : PanelTest(output) {}

    SpeakWindow& speak() {
        panel.showSpeak();
        return *panel.speakWindow();
    }

    // A run with the air flowing, or not, in the chosen acoustics and dimension.
    void run(bool airflow = true, bool physical = true, int dimensionId = 1090) {
        speak().airflowBox()->setChecked(airflow);
        panel.findChild<QCheckBox*>("acoustics")->setChecked(physical);
        control<QRadioButton>(dimensionId)->click();
        control<QPushButton>(1)->click();
        ASSERT_TRUE(panel.isRunning());
        ASSERT_NE(panel.engine()->model(), nullptr) << panel.statusText().toStdString();
    }

    double rate() const { return panel.settings().sampleRate; }

    // `seconds` of output as the audio callback would deliver it, one channel.
    std::vector<float> render(double seconds) {
        std::vector<float> out;
        std::vector<float> frames(2 * 64);
        for (auto remaining = static_cast<long>(seconds * rate()); remaining > 0; remaining -= 64) {
            panel.engine()->renderFrames(frames.data(), 64);
            for (std::size_t i = 0; i < 64; ++i) out.push_back(frames[2 * i]);
        }
        return out;
    }

    bool play(const char* phonemes) {
        speak().phonemes()->setText(QString::fromLatin1(phonemes));
        return speak().play();
    }
};

TEST_F(SpeakWindowTest, PlaysTheScoreLiveNoiseInTheFricativeAndQuietInTheClosure) {
    for (const int dimensionId : {1090, 1091}) {
        SCOPED_TRACE(dimensionId == 1090 ? "1D chain" : "2D mesh");
        if (panel.isRunning()) control<QPushButton>(1)->click();
        run(true, true, dimensionId);
        ASSERT_TRUE(play("A s A p A"));
        const Score score = scoreOf("A s A p A");
        const std::vector<float> out = render(score.lengthSeconds);
        const auto [a0, a1] = spanOf(score, "A");
        const auto [s0, s1] = spanOf(score, "s");
        const auto [p0, p1] = spanOf(score, "p");
        const auto [b0, b1] = spanOf(score, "A", 1);
        // The middles, clear of the glides.
        const double vowel = rms(out, a0 + 0.1, a1 - 0.02, rate());
        const double vowelRough = roughness(out, a0 + 0.1, a1 - 0.02, rate());
        const double fricativeRough = roughness(out, s0 + 0.07, s1 - 0.02, rate());
        const double closure = rms(out, p0 + 0.045, p1 - 0.01, rate());
        std::printf("vowel rms %.2e, rough /A/ %.2e /s/ %.2e, closure %.2e (%.1f dB)\n", vowel, vowelRough,
                    fricativeRough, closure, dB(closure / vowel));
        ASSERT_GT(vowel, 1e-4) << "the vowel sounds";
        EXPECT_GT(dB(fricativeRough / vowelRough), 6.0) << "the /s/ is a hiss";
        EXPECT_LT(dB(closure / vowel), -30.0) << "the lips are shut";
        EXPECT_GT(rms(out, b0 + 0.1, b1 - 0.02, rate()), 0.3 * vowel) << "the vowel after the release";
        EXPECT_FALSE(speak().liveScore().playing()) << "played once, the score ends";
        const std::vector<float> after = render(0.1);
        EXPECT_LT(rms(after, 0.05, 0.1, rate()), 1e-3 * vowel) << "silence after the end";
    }
}

TEST_F(SpeakWindowTest, LoopingStartsTheScoreAgainAndPlayingOnceDoesNot) {
    for (const bool loop : {true, false}) {
        SCOPED_TRACE(loop ? "looped" : "once");
        if (!panel.isRunning()) run();
        speak().loopBox()->setChecked(loop);
        ASSERT_TRUE(play("A s A"));
        const Score score = scoreOf("A s A");
        const auto [s0, s1] = spanOf(score, "s");
        const double length = static_cast<double>(std::llround(score.lengthSeconds * rate())) / rate();
        const std::vector<float> out = render(2.0 * length + 0.05);
        const double first = roughness(out, s0 + 0.07, s1 - 0.02, rate());
        const double second = roughness(out, length + s0 + 0.07, length + s1 - 0.02, rate());
        if (loop) {
            EXPECT_NEAR(dB(second / first), 0.0, 3.0) << "the second pass hisses as the first";
            EXPECT_GE(speak().liveScore().passes(), 2u);
            EXPECT_TRUE(speak().liveScore().playing());
        } else {
            EXPECT_LT(dB(second / first), -40.0) << "no second pass";
            EXPECT_FALSE(speak().liveScore().playing());
        }
        speak().stop();
        render(0.05);
    }
}

TEST_F(SpeakWindowTest, APhonemeStringItCannotReadGivesOnePlainLine) {
    run();
    const struct {
        const char* text;
        const char* named;  // what the line must name
    } cases[] = {
        {"A q A", "\"q\""}, {"A s:abc A", "\"s:abc\""}, {"   ", "phonemes"}, {"A <b>x</b>", "<b>x</b>"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_FALSE(play(c.text));
        const QString line = panel.statusText();
        EXPECT_TRUE(line.startsWith(QStringLiteral("Speak"))) << line.toStdString();
        EXPECT_FALSE(line.contains('\n'));
        EXPECT_TRUE(line.contains(QString::fromLatin1(c.named))) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("--")))
            << "names a renderer option: " << line.toStdString();
        EXPECT_FALSE(speak().liveScore().playing());
    }
    // A good string clears the window's own line.
    EXPECT_TRUE(play("A"));
    EXPECT_TRUE(panel.statusText().isEmpty());
}

TEST_F(SpeakWindowTest, WhereTheRunCannotTakeTheAirflowPlaySaysWhyInOneLine) {
    const struct {
        bool running, airflow, physical;
        int dimensionId;
        const char* says;
    } cases[] = {{false, true, true, 1090, "Run / Stop"},
                 {true, false, true, 1090, "no airflow"},
                 {true, true, false, 1090, "physical acoustics"},
                 {true, false, true, 1091, "no airflow"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        if (c.running) run(c.airflow, c.physical, c.dimensionId);
        EXPECT_FALSE(play("A s A"));
        EXPECT_TRUE(panel.statusText().contains(QString::fromLatin1(c.says)))
            << panel.statusText().toStdString();
        EXPECT_FALSE(panel.statusText().contains('\n'));
        EXPECT_FALSE(speak().liveScore().playing());
        if (panel.isRunning()) control<QPushButton>(1)->click();
    }
}

TEST_F(SpeakWindowTest, TheLungPressureReachesTheEngineAndDrivesTheHiss) {
    const struct { int position, pascal; } positions[] = {{0, 0}, {80, 800}, {300, 3000}};
    for (const auto& p : positions) {
        speak().lungSlider()->setValue(p.position);
        EXPECT_FLOAT_EQ(panel.settings().lungPressure, static_cast<float>(p.pascal));
        EXPECT_EQ(speak().lungText()->text(), QStringLiteral("%1 Pa").arg(p.pascal));
    }
    EXPECT_EQ(speak().lungSlider()->maximum() * 10, SpeakWindow::maxLungPressure);

    // The hiss of a held /s/ from three times the lung pressure: the flow grows as its square root,
    // the source pressure as U^3 (+14.3 dB; the onset factor 1 - Rc^2/Re^2 adds 0.6 dB at these
    // Reynolds numbers, 5900 and 10200), and the jet's Strouhal corner 0.2 v / d rises with the
    // speed (x1.73, from about 1.4 to 2.4 kHz) under the /s/ resonance near 5 kHz, where the noise
    // falls 6 dB an octave: +4.8 dB. Together about +19.7 dB.
    run();
    double level[2] = {};
    for (int k = 0; k < 2; ++k) {
        speak().lungSlider()->setValue(k == 0 ? 40 : 120);
        ASSERT_TRUE(play("s:0.6"));
        const std::vector<float> out = render(0.5);
        level[k] = rms(out, 0.25, 0.45, rate());
    }
    std::printf("held /s/: 400 Pa %.2e, 1200 Pa %.2e, %+.1f dB\n", level[0], level[1],
                dB(level[1] / level[0]));
    EXPECT_NEAR(dB(level[1] / level[0]), 19.7, 2.0);
}

TEST_F(SpeakWindowTest, TheAnalysisWindowMarksWhereNoiseIsMade) {
    for (const int dimensionId : {1090, 1091}) {
        SCOPED_TRACE(dimensionId == 1090 ? "1D chain" : "2D mesh");
        panel.showAnalysis();
        run(true, true, dimensionId);
        AnalysisWindow& analysis = *panel.analysisWindow();
        ASSERT_TRUE(play("A s A h A"));
        const Score score = scoreOf("A s A h A");
        const auto marksAt = [&](double seconds) {
            const double now = static_cast<double>(speak().liveScore().position()) / rate();
            render(seconds - now);
            analysis.refresh();
            return analysis.tractView()->noiseMarks();
        };
        const auto [a0, a1] = spanOf(score, "A");
        const auto [s0, s1] = spanOf(score, "s");
        EXPECT_TRUE(marksAt(a1 - 0.03).empty()) << "an open vowel makes no noise worth a mark";
        const std::vector<TractShapeView::NoiseMark> hiss = marksAt(s0 + 0.1);
        ASSERT_EQ(hiss.size(), 1u);
        EXPECT_FALSE(hiss[0].aspiration);
        // /s/ is made at the alveolar ridge, its jet striking the teeth: the front few cm of the tract.
        const double length = analysis.shape().length();
        std::printf("/s/ noise at %.1f cm of %.1f, %.1f Pa\n", hiss[0].cm, length, hiss[0].pascal);
        EXPECT_GT(hiss[0].cm, length - 4.0);
        // /h/: the glottis spread, the noise at its jet.
        double spread = 0.0;  // when the glottis of /h/ spreads: the score's last spread
        for (const ScoreEvent& e : score.events)
            if (e.kind == ScoreEvent::Kind::Glottis && e.value == 1.0) spread = e.atSeconds;
        bool aspiration = false;
        for (const TractShapeView::NoiseMark& mark : marksAt(spread + 0.06))
            aspiration |= mark.aspiration && mark.cm == 0.0;
        EXPECT_TRUE(aspiration) << "the spread glottis of /h/ is marked";
        control<QPushButton>(1)->click();
        EXPECT_TRUE(analysis.tractView()->noiseMarks().empty()) << "no marks once stopped";
    }
}

TEST_F(SpeakWindowTest, OpensFromItsButtonAndFromTheKeyS) {
    EXPECT_EQ(panel.speakWindow(), nullptr);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S);
    ASSERT_NE(panel.speakWindow(), nullptr);
    EXPECT_TRUE(panel.speakWindow()->isVisible());
    panel.speakWindow()->close();
    panel.findChild<QPushButton*>("speak")->click();
    EXPECT_TRUE(panel.speakWindow()->isVisible());
    EXPECT_EQ(panel.findChild<QPushButton*>("speak")->focusPolicy(), Qt::NoFocus) << "the tab order stays";
}

// On the engine's own paced clock the score is advanced by a real audio thread while the window
// thread hands over new scores and stops the run (a case for the thread sanitizer).
class SpeakWindowOnTheClock : public SpeakWindowTest {
protected:
    SpeakWindowOnTheClock() : SpeakWindowTest(SynthEngine::Output::Clock) {}
};

TEST_F(SpeakWindowOnTheClock, TheAudioThreadPlaysAndLoopsWhileTheWindowHandsOverScores) {
    run();
    speak().loopBox()->setChecked(true);
    for (const char* phonemes : {"A s A", "A:0.1 s:0.1", "i S:0.1"}) ASSERT_TRUE(play(phonemes));
    // No time is asserted: only that the audio thread gets through two passes of the last score.
    EXPECT_TRUE(QTest::qWaitFor([&] { return speak().liveScore().passes() >= 2; }, 60000));
    ASSERT_TRUE(play("A s A"));
    control<QPushButton>(1)->click();  // Stop while the score plays
    EXPECT_FALSE(panel.isRunning());
}
