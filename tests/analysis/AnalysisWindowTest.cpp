// The analysis window on a running panel: what it shows while a vowel plays and glides, the tap
// on the audio thread's samples, Save Shape, and how it opens and follows Run and Stop.

#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTest>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <vector>

#include "analysis/OutputAnalyzer.h"
#include "analysis/TubeShape.h"
#include "area/AreaFunction.h"
#include "engine/SynthEngine.h"
#include "panel/AnalysisWindow.h"
#include "panel/PanelTestSupport.h"
#include "panel/TractShapeView.h"
#include "panel/VowelChartView.h"
#include "settings/SynthSettings.h"

namespace {

constexpr int bartCommand = 1008;  // "bart - A"
constexpr int beetCommand = 1053;  // "beet - i"

class AnalysisWindowTest : public PanelTest {
protected:
    // Run with the panel's settings and the glottis sounding, then open the window.
    AnalysisWindow& startAndOpen() {
        panel.runStop();
        panel.toggleGlottis();
        panel.showAnalysis();
        return *panel.analysisWindow();
    }

    // The test thread stands in for the audio thread: it is the ring's one producer.
    void play(double seconds) {
        const auto count = static_cast<unsigned long>(seconds * panel.settings().sampleRate);
        std::vector<float> frames(2 * count);
        panel.engine()->renderFrames(frames.data(), count);
    }
};

TEST_F(AnalysisWindowTest, ShowsTheFormantsOfTheVowelAndFollowsAGlideAcrossTheChart) {
    AnalysisWindow& window = startAndOpen();
    panel.selectVowel(bartCommand);
    play(0.6);
    window.refresh();
    ASSERT_NE(window.analyzer(), nullptr);
    ASSERT_GE(window.analyzer()->formants().size(), 2u);
    // /A/ in this model: F1 about 760 Hz and F2 about 1090 Hz (measured on noise, averaged); a
    // single frame of the 110 Hz voice is within a quarter of the harmonic spacing or so.
    EXPECT_NEAR(window.analyzer()->formants()[0].frequency, 760.0, 60.0);
    EXPECT_NEAR(window.analyzer()->formants()[1].frequency, 1090.0, 60.0);
    EXPECT_EQ(window.formantText(0),
              QStringLiteral("%1 Hz").arg(std::lround(window.analyzer()->formants()[0].frequency)));
    EXPECT_TRUE(window.chartView()->hasPoint());

    // Half-way through a glide to /i/ F2 has risen and F1 fallen; at its end they are /i/'s.
    panel.selectVowel(beetCommand);
    play(0.25);
    window.refresh();
    ASSERT_GE(window.analyzer()->formants().size(), 2u);
    const double midF1 = window.analyzer()->formants()[0].frequency;
    const double midF2 = window.analyzer()->formants()[1].frequency;
    EXPECT_LT(midF1, 780.0);
    EXPECT_GT(midF2, 1300.0);
    play(0.5);
    window.refresh();
    ASSERT_GE(window.analyzer()->formants().size(), 2u);
    EXPECT_LT(window.analyzer()->formants()[0].frequency, std::min(midF1, 300.0));
    EXPECT_GT(window.analyzer()->formants()[1].frequency, std::max(midF2, 2200.0));
}

TEST_F(AnalysisWindowTest, SaysWhichAcousticsAreSounding) {
    panel.showAnalysis();
    const QLabel* runText = panel.analysisWindow()->findChild<QLabel*>(QStringLiteral("runText"));
    ASSERT_NE(runText, nullptr);
    for (const bool physical : {false, true}) {
        panel.findChild<QCheckBox*>(QStringLiteral("acoustics"))->setChecked(physical);
        panel.runStop();
        EXPECT_TRUE(runText->text().contains(physical ? QStringLiteral("physical acoustics")
                                                      : QStringLiteral("classic acoustics")))
            << runText->text().toStdString();
        panel.runStop();
    }
}

TEST_F(AnalysisWindowTest, DrawsTheWorkingShapeOfTheModel) {
    AnalysisWindow& window = startAndOpen();
    panel.selectVowel(beetCommand);
    play(0.6);
    window.refresh();
    const AreaFunction& working = *panel.settings().currentArea;
    const TubeShape& shown = window.tractView()->shape();
    ASSERT_EQ(shown.size(), static_cast<std::size_t>(working.pointCount()));
    for (std::size_t i = 0; i < shown.size(); ++i) {
        EXPECT_DOUBLE_EQ(shown.area(i), TubeShape::areaOf(working.value(static_cast<std::int32_t>(i)))) << i;
    }
    // 22 sections of 343/44100 m: the lips at 17.1 cm.
    EXPECT_NEAR(shown.length(), 22 * 34300.0 / 44100.0, 1e-5);  // the step is a 32-bit float
}

TEST_F(AnalysisWindowTest, TapsTheAudioThreadOnlyWhileTheWindowIsShown) {
    AnalysisWindow& window = startAndOpen();
    play(0.01);
    EXPECT_EQ(window.ring().available(), 441u);  // every model sample, in order

    window.hide();
    EXPECT_EQ(window.ring().available(), 441u);
    play(0.01);
    EXPECT_EQ(window.ring().available(), 441u) << "a hidden window must not receive samples";

    window.show();
    EXPECT_EQ(window.ring().available(), 0u) << "stale sound from before the pause is dropped";
    play(0.01);
    EXPECT_EQ(window.ring().available(), 441u);
}

TEST_F(AnalysisWindowTest, SaveShapeWritesTheShapeOnScreenForTheLoader) {
    AnalysisWindow& window = startAndOpen();
    panel.selectVowel(beetCommand);
    play(0.6);
    window.refresh();
    ASSERT_TRUE(window.saveButton()->isEnabled());
    std::filesystem::create_directories("InputFiles/VowelAreaFunctions");
    QString problem;
    ASSERT_TRUE(window.saveShapeTo("InputFiles/VowelAreaFunctions/Kept.txt", &problem))
        << problem.toStdString();

    const AreaFunction& working = *panel.settings().currentArea;
    const AreaFunction kept("Kept", static_cast<std::uint16_t>(working.pointCount() - 1));
    ASSERT_EQ(kept.readCount(), working.pointCount());
    for (std::int32_t i = 0; i < working.pointCount(); ++i) {
        EXPECT_NEAR(kept.value(i), working.value(i), 2e-5 * working.value(i)) << i;
    }
    EXPECT_FALSE(window.saveShapeTo("no/such/folder/Kept.txt", &problem));
    EXPECT_TRUE(problem.contains("no/such/folder")) << problem.toStdString();
}

TEST_F(AnalysisWindowTest, StopDetachesTheEngineAndKeepsTheLastShapeToSave) {
    AnalysisWindow& window = startAndOpen();
    play(0.2);
    window.refresh();
    const std::size_t points = window.shape().size();
    ASSERT_GT(points, 0u);

    panel.runStop();  // the engine is destroyed here
    EXPECT_FALSE(panel.isRunning());
    window.refresh();  // nothing to read from any more, and no crash
    EXPECT_EQ(window.shape().size(), points);
    EXPECT_TRUE(window.saveButton()->isEnabled());
    EXPECT_EQ(window.formantText(0), QStringLiteral("-"));
    EXPECT_FALSE(window.chartView()->hasPoint());

    // The next run attaches again, at its own rate.
    panel.runStop();
    panel.toggleGlottis();
    play(0.2);
    window.refresh();
    EXPECT_GT(window.analyzer()->received(), 0u);
}

// A 1024 x 768 screen, less the desktop's bars and the window's frame, must hold the window with
// its plots at a readable size.
TEST_F(AnalysisWindowTest, FitsAndStaysUsableOnA1024By768Screen) {
    AnalysisWindow& window = startAndOpen();  // the run's description is its longest line
    play(0.3);
    window.refresh();
    const QSize least = window.minimumSizeHint();
    std::printf("the analysis window's minimum size: %d x %d pixels\n", least.width(), least.height());
    EXPECT_LE(least.width(), 984) << "minimum width";
    EXPECT_LE(least.height(), 700) << "minimum height";
    EXPECT_LE(window.width(), 1024);
    EXPECT_LE(window.height(), 768);

    window.resize(984, 700);
    window.layout()->activate();
    EXPECT_LE(window.width(), 984);
    EXPECT_GE(window.chartView()->width(), 280);
    EXPECT_GE(window.chartView()->height(), 220);
    for (const QWidget* child : window.findChildren<QWidget*>()) {
        if (!child->isVisible()) continue;
        const QRect inWindow(child->mapTo(&window, QPoint(0, 0)), child->size());
        EXPECT_TRUE(window.rect().contains(inWindow))
            << child->objectName().toStdString() << " reaches outside the window";
    }
}

// The chart holds the published vowels and the model's own with room to spare: its close vowels
// have a lower F1 than speech (the /i/ of the 1D chain at 44.1 kHz: about 210 Hz).
TEST_F(AnalysisWindowTest, TheVowelChartHoldsEveryVowelWithRoomAtItsEdges) {
    const VowelChartView::Range range = VowelChartView::range();
    const double f1Room = 0.08 * (range.f1High - range.f1Low), f2Room = 0.04 * (range.f2High - range.f2Low);
    const auto inside = [&](double f1, double f2) {
        return f1 > range.f1Low + f1Room && f1 < range.f1High - f1Room && f2 > range.f2Low + f2Room &&
               f2 < range.f2High - f2Room;
    };
    AnalysisWindow& window = startAndOpen();
    for (const VowelChartView::Reference& vowel : window.chartView()->references())
        EXPECT_TRUE(inside(vowel.f1, vowel.f2))
            << vowel.symbol.toStdString() << " " << vowel.f1 << " / " << vowel.f2;
    // The model's corner vowels as the window measures them.
    for (const int command : {bartCommand, beetCommand, 1056 /* food - u */}) {
        panel.selectVowel(command);
        play(0.8);
        window.refresh();
        ASSERT_GE(window.analyzer()->formants().size(), 2u) << command;
        const double f1 = window.analyzer()->formants()[0].frequency,
                     f2 = window.analyzer()->formants()[1].frequency;
        EXPECT_TRUE(inside(f1, f2)) << command << ": " << f1 << " / " << f2;
    }
}

TEST_F(AnalysisWindowTest, OpensFromItsButtonAndFromTheKeyA) {
    EXPECT_EQ(panel.analysisWindow(), nullptr);
    auto* button = panel.findChild<QPushButton*>(QStringLiteral("analysis"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("Analysis"));
    // In the status line's row, at the right end, inside the window.
    EXPECT_GE(button->geometry().top(), panel.units().y(226) - 1);
    EXPECT_LE(button->geometry().right(), panel.width());
    button->click();
    ASSERT_NE(panel.analysisWindow(), nullptr);
    EXPECT_TRUE(panel.analysisWindow()->isVisible());
    EXPECT_EQ(panel.analysisWindow()->windowTitle(), QStringLiteral("Phonarium - Analysis"));

    panel.analysisWindow()->close();
    panel.show();
    panel.activateWindow();
    QTest::keyClick(&panel, 'a');
    EXPECT_TRUE(panel.analysisWindow()->isVisible());
    // The vowel chart carries the ten published vowels.
    EXPECT_EQ(panel.analysisWindow()->chartView()->references().size(), 10u);
}

}  // namespace
