// The analysis window on a running panel: what it shows while a vowel plays and glides, the tap
// on the audio thread's samples, Save Shape, and how it opens and follows Run and Stop.

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <vector>

#include "analysis/OutputAnalyzer.h"
#include "analysis/TubeShape.h"
#include "area/AreaFunction.h"
#include "engine/SynthEngine.h"
#include "panel/AnalysisPlot.h"
#include "panel/AnalysisWindow.h"
#include "panel/PanelTestSupport.h"
#include "panel/SpectrumView.h"
#include "panel/TractShapeView.h"
#include "panel/VowelChartView.h"
#include "settings/SynthSettings.h"

namespace {

constexpr int bartCommand = 1008;  // "bart - A"
constexpr int beetCommand = 1053;  // "beet - i"
constexpr int mitCommand = 1061;   // "m-mit": lips closed
constexpr int notCommand = 1063;   // "n-not": tongue tip on the alveolar ridge

// Pixels of `image` inside `area` whose colour is `colour` (to within antialiasing's rounding).
int pixelsOf(const QImage& image, const QRectF& area, const QColor& colour) {
    int count = 0;
    const QRect box = area.toAlignedRect().intersected(image.rect());
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - colour.red()) + std::abs(pixel.green() - colour.green()) +
                    std::abs(pixel.blue() - colour.blue()) <=
                12)
                ++count;
        }
    }
    return count;
}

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
    // Against the published formants of the vowel chosen, the speaker's speech first, then Story's
    // model.
    const QString published = window.publishedText();
    EXPECT_TRUE(published.startsWith(QStringLiteral("Published for /A/: speech 754 / 1195 / 2685 Hz (")))
        << published.toStdString();
    EXPECT_TRUE(published.contains(QStringLiteral("; Story's model 738 / 1093 / 2757 Hz (")))
        << published.toStdString();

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

// The nasal tract drawn above the oral one and the anti-resonances marked on the spectrum and
// listed below it, as the velum opens and closes in one run: nothing of the branch but the mark of
// a closed port while the velum is shut, the branch with the port at its area when open, and the
// zeros where the closed oral cavity of /m/ and /n/ puts them (Fujimura 1962).
TEST_F(AnalysisWindowTest, DrawsTheNasalBranchAndMarksItsAntiResonances) {
    AnalysisWindow& window = startAndOpen();
    window.resize(960, 720);
    auto* velum = panel.findChild<QSlider*>(QStringLiteral("velum"));
    ASSERT_NE(velum, nullptr);
    const struct {
        const char* name;
        int command;
        int velumSteps;            // tenths of a cm²
        double zeroLow, zeroHigh;  // the first anti-resonance; 0: none
    } steps[] = {
        {"A closed", bartCommand, 0, 0.0, 0.0},     {"m open", mitCommand, 10, 750.0, 1250.0},
        {"n open", notCommand, 10, 1450.0, 2200.0}, {"n wider", notCommand, 20, 1450.0, 2200.0},
        {"n closed", notCommand, 0, 0.0, 0.0},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        panel.selectVowel(step.command);
        velum->setValue(step.velumSteps);
        play(0.7);
        window.refresh();
        const bool open = step.velumSteps > 0;

        // The branch: present with the port at the velum's area, or only the closed port's mark.
        const TractShapeView& tract = *window.tractView();
        ASSERT_FALSE(tract.nasal().empty());
        EXPECT_EQ(tract.portOpen(), open);
        EXPECT_NEAR(tract.nasal().front().area, 0.1 * step.velumSteps, 1e-6);
        const QImage tractImage = window.tractView()->grab().toImage();
        ASSERT_FALSE(tract.nasalBand().isEmpty());
        const double band = tract.nasalBand().width() * tract.nasalBand().height();
        const int branchPixels = pixelsOf(tractImage, tract.nasalBand(), AnalysisPlot::nasalTissue);
        const int closedPixels = pixelsOf(tractImage, tract.nasalBand(), AnalysisPlot::closedPort);
        if (open) {
            EXPECT_GT(branchPixels, 0.1 * band) << "the nasal tract fills a good part of its band";
            EXPECT_EQ(closedPixels, 0);
        } else {
            EXPECT_EQ(branchPixels, 0);
            EXPECT_GT(closedPixels, 20) << "the closed port's bar";
        }

        // The anti-resonances: calculated, marked at their frequency at the bottom of the
        // spectrum, and listed.
        const SpectrumView& spectrum = *window.spectrumView();
        const std::vector<double>& zeros = spectrum.antiResonances();
        EXPECT_EQ(zeros, window.nasalTract().antiResonances());
        const QImage spectrumImage = window.spectrumView()->grab().toImage();
        const QRectF plot = spectrum.plotRect();
        const QRectF bottomStrip(plot.left(), plot.bottom() - 14.0, plot.width(), 13.0);
        if (!open) {
            EXPECT_TRUE(zeros.empty());
            EXPECT_EQ(pixelsOf(spectrumImage, bottomStrip, AnalysisPlot::antiResonance), 0);
            EXPECT_TRUE(window.antiResonanceText().contains(QLatin1String("closed")))
                << window.antiResonanceText().toStdString();
            continue;
        }
        ASSERT_FALSE(zeros.empty());
        std::vector<double> aboveMurmur;
        for (double f : zeros)
            if (f > 600.0) aboveMurmur.push_back(f);
        ASSERT_FALSE(aboveMurmur.empty());
        EXPECT_GE(aboveMurmur.front(), step.zeroLow);
        EXPECT_LE(aboveMurmur.front(), step.zeroHigh);
        const double x = plot.left() + aboveMurmur.front() / spectrum.maxFrequency() * plot.width();
        EXPECT_GT(pixelsOf(spectrumImage, QRectF(x - 4.0, bottomStrip.top(), 8.0, bottomStrip.height()),
                           AnalysisPlot::antiResonance),
                  10)
            << "a triangle under " << aboveMurmur.front() << " Hz";
        EXPECT_EQ(pixelsOf(spectrumImage, QRectF(x + 40.0, bottomStrip.top(), 8.0, bottomStrip.height()),
                           AnalysisPlot::antiResonance),
                  0)
            << "and nothing beside it";
        EXPECT_TRUE(window.antiResonanceText().contains(QString::number(std::lround(aboveMurmur.front()))))
            << window.antiResonanceText().toStdString();
    }
}

// The port is drawn as the run's model couples it: open in the mesh and in both physical models as
// in the classic chain while the velum is open, and closed when the velum is.
TEST_F(AnalysisWindowTest, ShowsThePortAsTheRunsModelCouplesIt) {
    panel.showAnalysis();
    AnalysisWindow& window = *panel.analysisWindow();
    auto* velum = panel.findChild<QSlider*>(QStringLiteral("velum"));
    auto* physical = panel.findChild<QCheckBox*>(QStringLiteral("acoustics"));
    ASSERT_NE(velum, nullptr);
    ASSERT_NE(physical, nullptr);
    const struct {
        int dimension;  // 1090 = 1D, 1091 = 2D
        bool physical;
        int velum;  // slider steps of 0.1 cm²
        bool open;
    } runs[] = {
        {1090, true, 10, true}, {1091, false, 10, true}, {1091, true, 10, true}, {1091, true, 0, false}};
    for (const auto& run : runs) {
        velum->setValue(run.velum);
        panel.findChild<QRadioButton*>(QString::number(run.dimension))->click();
        if (physical->isChecked() != run.physical) physical->click();
        panel.runStop();
        panel.selectVowel(mitCommand);
        play(0.3);
        window.refresh();
        EXPECT_EQ(window.tractView()->portOpen(), run.open) << run.dimension << " physical " << run.physical;
        EXPECT_EQ(window.spectrumView()->antiResonances().empty(), !run.open);
        panel.runStop();
    }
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

// At the size it opens with, every line of text is shown whole: the run's description, the
// published comparison, the anti-resonances of a nasal with the port wide open, Stop's line.
TEST_F(AnalysisWindowTest, EveryLineIsShownWholeAtTheDefaultSize) {
    const auto cutLines = [](const AnalysisWindow& window) {
        QStringList cut;
        for (const QLabel* label : window.findChildren<QLabel*>()) {
            if (label->text().isEmpty() || !label->isVisible()) continue;
            const QFontMetrics metrics(label->font());
            const QRect needed = metrics.boundingRect(
                QRect(0, 0, label->width(), 100000), label->wordWrap() ? Qt::TextWordWrap : 0, label->text());
            if (needed.width() > label->width() || needed.height() > label->height())
                cut << QStringLiteral("%1 \"%2\" needs %3 x %4, has %5 x %6")
                           .arg(label->objectName(), label->text())
                           .arg(needed.width())
                           .arg(needed.height())
                           .arg(label->width())
                           .arg(label->height());
        }
        return cut.join('\n').toStdString();
    };
    control<QRadioButton>(1092)->click();  // 176.4 kHz: the longest rate in the description
    AnalysisWindow& window = startAndOpen();
    window.show();
    window.layout()->activate();
    std::printf("the analysis window opens at %d x %d\n", window.width(), window.height());
    panel.engine()->setVelumArea(2.0f);
    panel.selectVowel(notCommand);
    play(0.5);
    window.refresh();
    QCoreApplication::processEvents();  // the layout follows the new texts, as between two timer ticks
    EXPECT_EQ(cutLines(window), "") << "while a nasal sounds";
    panel.runStop();
    QCoreApplication::processEvents();
    EXPECT_EQ(cutLines(window), "") << "stopped";
}
