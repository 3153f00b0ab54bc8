// The control panel with an engine: Run and Stop, the switches and keys while sound is made,
// the sliders acting on the model, vowel glides moving the sliders, and quitting a run. The
// engines here are built offline, so the tests pull the frames and nothing depends on timing.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QTextDocument>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

#include "PanelTestSupport.h"
#include "area/AreaFunction.h"
#include "area/AreaSliderMapping.h"
#include "models/TractModel.h"
#include "models/classic/WaveguideChain.h"
#include "models/classic/WaveguideMesh.h"
#include "models/nose/NasalBranch.h"
#include "models/nose/PhysicalNasalBranch.h"
#include "models/physical/PhysicalChain.h"

namespace {

constexpr int areaSliderIds[] = {1004, 1009, 1010, 1011, 1012, 1013, 1014, 1015,
                                 1025, 1017, 1019, 1020, 1018, 1021, 1022};
constexpr int radioIds[] = {1087, 1088, 1089, 1092, 1090, 1091};

}  // namespace

class PanelRunning : public PanelTest {
protected:
    // Presses Run / Stop and checks that a model came up.
    void run() {
        control<QPushButton>(1)->click();
        ASSERT_TRUE(panel.isRunning());
        ASSERT_NE(panel.engine(), nullptr);
        ASSERT_NE(panel.engine()->model(), nullptr) << "problems: " << panel.statusText().toStdString();
    }
    TractModel& model() { return *panel.engine()->model(); }

    // Lets the audio side advance by `seconds` of output.
    void render(double seconds) {
        std::vector<float> frames(2 * 512);
        auto remaining = static_cast<long>(seconds * panel.settings().sampleRate);
        while (remaining > 0) {
            panel.engine()->renderFrames(frames.data(), 512);
            remaining -= 512;
        }
    }

    std::vector<int> areaSliderPositions() {
        std::vector<int> positions;
        for (int id : areaSliderIds) positions.push_back(slider(id)->value());
        return positions;
    }

    float profileValue(int point) {
        std::lock_guard<EngineLock> guard(panel.engine()->lock());
        return panel.settings().currentArea->value(point);
    }
};

TEST_F(PanelRunning, RunWritesTheSettingsAndStopLeavesThem) {
    slider(1058)->setValue(30);
    run();
    const SynthSettings& settings = panel.settings();
    EXPECT_EQ(settings.sampleRate, 44100u);
    EXPECT_EQ(settings.dimension, 1);
    EXPECT_FLOAT_EQ(settings.areaPower, 2.0f);
    EXPECT_FLOAT_EQ(settings.glottalMix, 0.3f);
    EXPECT_FLOAT_EQ(settings.glottalFrequency, 110.0f);
    EXPECT_EQ(settings.dumpPeriods, 40);
    EXPECT_EQ(settings.lfPreset, 0u);
    EXPECT_FALSE(settings.dumpSources);
    // The initial volume (50) and area power (2.0) make a gain of exactly one.
    EXPECT_FLOAT_EQ(model().gain(), 1.0f);
    ASSERT_NE(settings.currentArea, nullptr);
    EXPECT_FLOAT_EQ(settings.sectionsPerSlider,
                    static_cast<float>(settings.currentArea->pointCount()) / 15.0f);
    EXPECT_FLOAT_EQ(settings.sliderScale,
                    AreaSliderMapping::sliderScale(settings.maxArea, settings.minArea, 2.0f, 2000));
    EXPECT_GT(settings.sliderScale, 0.0f);
    for (int id : radioIds) EXPECT_FALSE(control<QRadioButton>(id)->isEnabled()) << id;
    EXPECT_TRUE(control<QPushButton>(1099)->isEnabled());
    EXPECT_TRUE(panel.statusText().isEmpty()) << panel.statusText().toStdString();

    const std::vector<int> shape = areaSliderPositions();
    control<QPushButton>(1)->click();
    EXPECT_FALSE(panel.isRunning());
    EXPECT_EQ(panel.engine(), nullptr);
    for (int id : radioIds) EXPECT_TRUE(control<QRadioButton>(id)->isEnabled()) << id;
    EXPECT_EQ(areaSliderPositions(), shape) << "the sliders stay where the run left them";
    EXPECT_TRUE(std::filesystem::exists("Output.wav")) << "the model writes its recording when the run ends";
}

TEST_F(PanelRunning, TheAreaSlidersShowTheStartingShape) {
    run();
    const std::vector<int> positions = areaSliderPositions();
    EXPECT_NE(std::count(positions.begin(), positions.end(), positions.front()), 15)
        << "a vowel shape is not a uniform tube";
    // Each slider stands for a profile value between those of the two points it lies between.
    const SynthSettings& settings = panel.settings();
    const float power = settings.areaPower;
    for (int i = 0; i < 15; ++i) {
        const float x = static_cast<float>(i) * settings.sectionsPerSlider;
        const double below = std::pow(profileValue(static_cast<int>(std::floor(x))), power);
        const double above = std::pow(profileValue(static_cast<int>(std::ceil(x))), power);
        const int position = positions[i];
        if (position == 0) continue;  // wider than the table's range: held at the top
        const double shown =
            std::pow(AreaSliderMapping::valueFor(position, settings.sliderScale, power, 2000), power);
        const double step =
            shown -
            std::pow(AreaSliderMapping::valueFor(position - 1, settings.sliderScale, power, 2000), power);
        EXPECT_GE(shown + step, std::min(below, above)) << "slider " << i;
        EXPECT_LE(shown - step, std::max(below, above)) << "slider " << i;
    }
}

TEST_F(PanelRunning, TheRateRadioSetsTheSampleRateOfTheRun) {
    const struct {
        int id;
        unsigned rate;
    } cases[] = {{1087, 22050u}, {1089, 88200u}, {1092, 176400u}};
    for (const auto& expected : cases) {
        control<QRadioButton>(expected.id)->click();
        run();
        EXPECT_EQ(panel.settings().sampleRate, expected.rate);
        control<QPushButton>(1)->click();
    }
}

TEST_F(PanelRunning, ThePhysicalBoxChoosesTheAcousticsOfTheNextRun) {
    QCheckBox* box = panel.findChild<QCheckBox*>(QStringLiteral("acoustics"));
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->isChecked()) << "classic acoustics are the default";
    run();
    EXPECT_EQ(panel.settings().acoustics, Acoustics::Classic);
    EXPECT_EQ(dynamic_cast<WaveguideChain&>(model()).physical(), nullptr);
    EXPECT_FALSE(box->isEnabled()) << "fixed while the run sounds";
    control<QPushButton>(1)->click();

    EXPECT_TRUE(box->isEnabled());
    box->click();
    run();
    EXPECT_EQ(panel.settings().acoustics, Acoustics::Physical);
    EXPECT_NE(dynamic_cast<WaveguideChain&>(model()).physical(), nullptr);
    control<QPushButton>(1000)->click();  // glottis on: the physical tract sounds
    std::vector<float> frames(2 * 4096);
    panel.engine()->renderFrames(frames.data(), 4096);
    float loudest = 0.0f;
    for (float sample : frames) loudest = std::max(loudest, std::abs(sample));
    EXPECT_GT(loudest, 1e-3f);
    control<QPushButton>(1)->click();
}

// The Sinuses box hangs the paranasal sinuses on the next run's nasal tract: unticked by default,
// fixed while the run sounds, and with it ticked the chain's branch carries them.
TEST_F(PanelRunning, TheSinusesBoxChoosesTheSinusesOfTheNextRun) {
    QCheckBox* box = panel.findChild<QCheckBox*>(QStringLiteral("sinuses"));
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->isChecked()) << "no sinuses unless asked";
    run();
    EXPECT_FALSE(panel.settings().sinuses);
    EXPECT_EQ(dynamic_cast<WaveguideChain&>(model()).nasalBranch().sinuses(), nullptr);
    EXPECT_FALSE(box->isEnabled()) << "fixed while the run sounds";
    control<QPushButton>(1)->click();

    EXPECT_TRUE(box->isEnabled());
    box->click();
    run();
    EXPECT_TRUE(panel.settings().sinuses);
    EXPECT_NE(dynamic_cast<WaveguideChain&>(model()).nasalBranch().sinuses(), nullptr);
    control<QPushButton>(1)->click();
}

// The Piriform box hangs the piriform fossae on the next physical run's tract: unticked by default,
// fixed while the run sounds, and with it ticked (and Physical) the chain carries them.
TEST_F(PanelRunning, ThePiriformBoxChoosesTheFossaeOfTheNextRun) {
    QCheckBox* box = panel.findChild<QCheckBox*>(QStringLiteral("piriform"));
    QCheckBox* physical = panel.findChild<QCheckBox*>(QStringLiteral("acoustics"));
    ASSERT_NE(box, nullptr);
    ASSERT_NE(physical, nullptr);
    EXPECT_FALSE(box->isChecked()) << "no fossae unless asked";
    physical->click();
    run();
    EXPECT_FALSE(panel.settings().piriformFossae);
    ASSERT_NE(dynamic_cast<WaveguideChain&>(model()).physical(), nullptr);
    EXPECT_EQ(dynamic_cast<WaveguideChain&>(model()).physical()->piriformFossae(), nullptr);
    EXPECT_FALSE(box->isEnabled()) << "fixed while the run sounds";
    control<QPushButton>(1)->click();

    EXPECT_TRUE(box->isEnabled());
    box->click();
    run();
    EXPECT_TRUE(panel.settings().piriformFossae);
    ASSERT_NE(dynamic_cast<WaveguideChain&>(model()).physical(), nullptr);
    EXPECT_NE(dynamic_cast<WaveguideChain&>(model()).physical()->piriformFossae(), nullptr);
    control<QPushButton>(1)->click();
    physical->click();
}

// The speaker box makes the next run a woman's or a child's tract: the man by default; choosing the
// child moves the live voice to 240 Hz and, at Run, gives a shorter grid with the same step; fixed
// while the run sounds.
TEST_F(PanelRunning, TheSpeakerBoxChoosesWhoseTractTheNextRunComputes) {
    QComboBox* box = panel.findChild<QComboBox*>(QStringLiteral("speaker"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->currentText(), QStringLiteral("Man"));
    run();
    EXPECT_EQ(panel.settings().speaker, Speaker::Man);
    const std::uint16_t manSections = panel.settings().tractSections;
    EXPECT_FALSE(box->isEnabled()) << "fixed while the run sounds";
    control<QPushButton>(1)->click();

    box->setCurrentIndex(2);
    EXPECT_FLOAT_EQ(panel.settings().voice.pitchHz.load(), 240.0f);
    run();
    EXPECT_EQ(panel.settings().speaker, Speaker::Child);
    // The child's tract is three quarters of the man's.
    EXPECT_NEAR(panel.settings().tractSections, 0.75 * manSections, 1.0);
    control<QPushButton>(1)->click();
    box->setCurrentIndex(0);
    EXPECT_FLOAT_EQ(panel.settings().voice.pitchHz.load(), 110.0f);
}

// A lip filter switched off in a classic run stays off through a physical run, whose button is
// greyed while it sounds, and is there again, still off and clickable, for the next classic run.
TEST_F(PanelRunning, ThePhysicalRunGreysTheLipFilterAndKeepsItsSetting) {
    QCheckBox* box = panel.findChild<QCheckBox*>(QStringLiteral("acoustics"));
    ASSERT_NE(box, nullptr);
    run();
    control<QPushButton>(1099)->click();
    ASSERT_FALSE(panel.settings().lipFilterOn);
    control<QPushButton>(1)->click();

    box->click();
    EXPECT_FALSE(control<QPushButton>(1099)->isEnabled()) << "greyed as soon as Physical is ticked";
    run();
    EXPECT_FALSE(control<QPushButton>(1099)->isEnabled());
    control<QPushButton>(1099)->click();  // a greyed button does nothing
    EXPECT_FALSE(panel.settings().lipFilterOn);
    EXPECT_EQ(caption(1099), "Lip Filter Off");
    control<QPushButton>(1)->click();

    box->click();
    EXPECT_TRUE(control<QPushButton>(1099)->isEnabled());
    run();
    EXPECT_FALSE(panel.settings().lipFilterOn) << "the classic run finds the switch as it was left";
    control<QPushButton>(1099)->click();
    EXPECT_TRUE(panel.settings().lipFilterOn);
    EXPECT_EQ(caption(1099), "Lip Filter On");
    control<QPushButton>(1)->click();
}

TEST_F(PanelRunning, VolumeAndAreaPowerSetTheGainWhileRunning) {
    run();
    slider(1002)->setValue(0);  // full volume
    EXPECT_FLOAT_EQ(model().gain(), 2.0f);
    slider(1002)->setValue(75);
    EXPECT_FLOAT_EQ(model().gain(), 0.5f);

    const std::vector<int> atPowerTwo = areaSliderPositions();
    slider(1095)->setValue(0);  // area power 4
    const SynthSettings& settings = panel.settings();
    EXPECT_FLOAT_EQ(settings.areaPower, 4.0f);
    EXPECT_FLOAT_EQ(model().gain(), 1.0f);
    EXPECT_FLOAT_EQ(settings.sliderScale,
                    AreaSliderMapping::sliderScale(settings.maxArea, settings.minArea, 4.0f, 2000));
    EXPECT_NE(areaSliderPositions(), atPowerTwo) << "the sliders show the shape on the new scale";
}

TEST_F(PanelRunning, ShortcutKeysSwitchGlottisNoiseAndMute) {
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    run();
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);

    QTest::keyClick(focus, 'g');
    EXPECT_TRUE(panel.settings().glottisOn);
    EXPECT_EQ(caption(1000), "Glottis On");
    QTest::keyClick(focus, 'n');
    EXPECT_TRUE(panel.settings().noiseOn);
    EXPECT_EQ(caption(1001), "Noise On");
    QTest::keyClick(focus, 'm');
    EXPECT_TRUE(control<QCheckBox>(1100)->isChecked());
    EXPECT_TRUE(model().muted);

    // Upper case is not a shortcut.
    QTest::keyClick(focus, 'G', Qt::ShiftModifier);
    QTest::keyClick(focus, 'N', Qt::ShiftModifier);
    QTest::keyClick(focus, 'M', Qt::ShiftModifier);
    EXPECT_TRUE(panel.settings().glottisOn);
    EXPECT_TRUE(panel.settings().noiseOn);
    EXPECT_TRUE(model().muted);

    // The keys work whichever control has the focus, and act once per key.
    slider(1012)->setFocus();
    QTest::keyClick(slider(1012), 'g');
    EXPECT_FALSE(panel.settings().glottisOn);
    EXPECT_EQ(caption(1000), "Glottis Off");
    QTest::keyClick(slider(1012), 'm');
    EXPECT_FALSE(control<QCheckBox>(1100)->isChecked());
    EXPECT_FALSE(model().muted);
}

TEST_F(PanelRunning, SwitchingTheGlottisOnRestartsThePulseTrain) {
    run();
    control<QPushButton>(1000)->click();
    EXPECT_EQ(caption(1000), "Glottis On");
    render(0.05);
    const std::int32_t position = model().glottalPos;
    EXPECT_GT(position, 0);
    control<QPushButton>(1000)->click();
    EXPECT_EQ(caption(1000), "Glottis Off");
    EXPECT_EQ(model().glottalPos, position) << "switching off leaves the table where it was";
    control<QPushButton>(1000)->click();
    EXPECT_EQ(model().glottalPos, 0);
}

TEST_F(PanelRunning, SwitchesAndCheckBoxesActAndCarryOverToTheNextRun) {
    run();
    control<QPushButton>(1001)->click();
    control<QPushButton>(1099)->click();
    EXPECT_EQ(caption(1001), "Noise On");
    EXPECT_EQ(caption(1099), "Lip Filter Off");
    EXPECT_TRUE(panel.settings().noiseOn);
    EXPECT_FALSE(panel.settings().lipFilterOn);
    control<QCheckBox>(1105)->click();
    EXPECT_TRUE(panel.settings().writeOutput);
    control<QCheckBox>(1100)->click();
    EXPECT_TRUE(model().muted);
    slider(1058)->setValue(40);
    EXPECT_FLOAT_EQ(panel.settings().glottalMix, 0.4f);

    control<QPushButton>(1)->click();  // Stop
    EXPECT_EQ(caption(1001), "Noise On");
    run();
    EXPECT_TRUE(panel.settings().noiseOn);
    EXPECT_FALSE(panel.settings().lipFilterOn);
    EXPECT_TRUE(panel.settings().writeOutput);
    EXPECT_TRUE(model().muted) << "Run applies the Mute box to the new model";
    EXPECT_FLOAT_EQ(panel.settings().glottalMix, 0.4f);
}

// Every run starts from /A/: after Stop and Run the label names /A/, not the vowel the last run
// ended on or a button pressed while stopped.
TEST_F(PanelRunning, CurrentVowelNamesTheShapeARunStartsFrom) {
    run();
    control<QPushButton>(1053)->click();  // beet - i
    EXPECT_EQ(labelText(1007), "Current Vowel: 'beet - i'");
    control<QPushButton>(1)->click();  // Stop
    EXPECT_EQ(labelText(1007), "Current Vowel: 'beet - i'") << "Stop changes nothing";
    control<QPushButton>(1049)->click();  // bat - ae, while stopped
    run();
    EXPECT_EQ(labelText(1007), "Current Vowel: 'bart - A'");
}

// A folder's name reaches the status line as it is: "<font color=red size=7>BIG" is text, not
// markup, in the line and in its tooltip.
TEST_F(PanelRunning, NamesInTheStatusLineAreShownAsPlainText) {
    const std::string folder = (std::filesystem::current_path() / "<font color=red size=7>BIG").string();
    const char* saved = std::getenv("XDG_DATA_HOME");
    const std::string old = saved ? saved : "";
    ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
    std::filesystem::create_directory("Output.wav");  // the take must go to the data folder
    control<QCheckBox>(1105)->setChecked(true);
    run();
    if (saved)
        ::setenv("XDG_DATA_HOME", old.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
    ASSERT_NE(panel.statusText().toStdString().find(folder), std::string::npos)
        << panel.statusText().toStdString();
    const auto* status = panel.findChild<QLabel*>(QStringLiteral("status"));
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->textFormat(), Qt::PlainText);
    QTextDocument shown;
    shown.setHtml(status->toolTip());
    EXPECT_TRUE(shown.toPlainText().contains(QStringLiteral("<font color=red size=7>BIG")))
        << shown.toPlainText().toStdString();
    control<QPushButton>(1)->click();  // Stop
}

TEST_F(PanelRunning, AVowelGlideMovesTheSlidersToTheNewShape) {
    run();
    const std::vector<int> before = areaSliderPositions();
    control<QPushButton>(1053)->click();  // beet - i
    EXPECT_EQ(labelText(1007), "Current Vowel: 'beet - i'");
    render(0.6);  // the glide takes 0.5 s
    panel.drainSliderMailbox();
    const std::vector<int> fed = areaSliderPositions();
    EXPECT_NE(fed, before);
    // The positions the model posted agree with the panel's own reading of the new shape.
    panel.showAreaShape();
    const std::vector<int> shown = areaSliderPositions();
    for (int i = 0; i < 15; ++i) EXPECT_NEAR(fed[i], shown[i], 1) << "slider " << i;
}

TEST_F(PanelRunning, AnAreaSliderGlidesItsProfilePointToTheSliderValue) {
    run();
    const SynthSettings& settings = panel.settings();
    const int index = 6;
    const int point = static_cast<int>(settings.sectionsPerSlider * index);
    const int position = 1500;
    slider(areaSliderIds[index])->setValue(position);
    render(0.02);  // the point glides for 10 ms
    const float expected =
        AreaSliderMapping::valueFor(position, settings.sliderScale, settings.areaPower, 2000);
    EXPECT_FLOAT_EQ(profileValue(point), expected);
}

// In both acoustics: the physical chain hangs its own nasal branch from the port, which the
// slider opens as it opens the classic one, and its nostrils then radiate.
TEST_F(PanelRunning, TheVelumSliderOpensTheNasalTractOfTheChain) {
    QCheckBox* physicalBox = panel.findChild<QCheckBox*>(QStringLiteral("acoustics"));
    ASSERT_NE(physicalBox, nullptr);
    auto* velum = panel.findChild<QSlider*>(QStringLiteral("velum"));
    ASSERT_NE(velum, nullptr);
    for (bool physical : {false, true}) {
        SCOPED_TRACE(physical ? "physical" : "classic");
        if (physicalBox->isChecked() != physical) physicalBox->click();
        run();
        auto* chain = dynamic_cast<WaveguideChain*>(&model());
        ASSERT_NE(chain, nullptr);
        ASSERT_EQ(chain->physical() != nullptr, physical);
        control<QPushButton>(1000)->click();  // glottis on, so that the nostrils have something to radiate
        velum->setValue(8);
        EXPECT_FLOAT_EQ(panel.settings().velumArea, 0.8f);
        render(0.1);  // the port glides open in 50 ms
        {
            std::lock_guard<EngineLock> guard(panel.engine()->lock());
            EXPECT_TRUE(chain->nasalBranch().open());
            EXPECT_FLOAT_EQ(chain->nasalBranch().portArea(), 0.8f);
            if (physical) {
                EXPECT_NE(chain->physical()->nostrilOutput(), 0.0) << "the nostrils radiate";
            }
        }
        velum->setValue(0);
        render(0.1 + NasalBranch::ringSeconds);  // glides shut in 50 ms, then the nose rings down
        {
            std::lock_guard<EngineLock> guard(panel.engine()->lock());
            EXPECT_FALSE(chain->nasalBranch().open());
            if (physical) {
                EXPECT_EQ(chain->physical()->nostrilOutput(), 0.0);
            }
        }
        control<QPushButton>(1000)->click();
        control<QPushButton>(1)->click();  // stop
        ASSERT_FALSE(panel.isRunning());
    }
}

// The physical mesh opens its port row onto the physical nasal branch as the slider asks: the
// nostrils radiate while it is open and fall silent once it has closed and the nose rung down.
TEST_F(PanelRunning, TheVelumSliderOpensTheNasalTractOfThePhysicalMesh) {
    QCheckBox* physicalBox = panel.findChild<QCheckBox*>(QStringLiteral("acoustics"));
    auto* velum = panel.findChild<QSlider*>(QStringLiteral("velum"));
    ASSERT_NE(physicalBox, nullptr);
    ASSERT_NE(velum, nullptr);
    panel.findChild<QRadioButton*>(QStringLiteral("1091"))->click();  // 2D
    if (!physicalBox->isChecked()) physicalBox->click();
    run();
    auto* mesh = dynamic_cast<WaveguideMesh*>(&model());
    ASSERT_NE(mesh, nullptr);
    ASSERT_NE(mesh->physicalNasalBranch(), nullptr);
    control<QPushButton>(1000)->click();  // glottis on, so that the nostrils have something to radiate
    velum->setValue(8);
    render(0.1);  // the port glides open in 50 ms
    {
        std::lock_guard<EngineLock> guard(panel.engine()->lock());
        EXPECT_TRUE(mesh->nasalBranch().open());
        EXPECT_FLOAT_EQ(mesh->nasalBranch().portArea(), 0.8f);
        EXPECT_NE(mesh->physicalNasalBranch()->nostrilFlow(), 0.0) << "the nostrils radiate";
    }
    velum->setValue(0);
    render(0.1 + NasalBranch::ringSeconds);  // glides shut in 50 ms, then the nose rings down
    {
        std::lock_guard<EngineLock> guard(panel.engine()->lock());
        EXPECT_FALSE(mesh->nasalBranch().open());
        EXPECT_EQ(mesh->physicalNasalBranch()->nostrilFlow(), 0.0);
    }
    control<QPushButton>(1000)->click();
    control<QPushButton>(1)->click();  // stop
    ASSERT_FALSE(panel.isRunning());
}

// The panel's keyboard: Enter presses Run / Stop whatever has the focus (a slider, a vowel button
// just clicked, a switch, a check box); Space presses the focused button.
TEST_F(PanelRunning, EnterPressesRunStopWhateverHasTheFocusAndSpaceTheFocusedButton) {
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    slider(1002)->setFocus();
    QTest::keyClick(slider(1002), Qt::Key_Return);
    EXPECT_TRUE(panel.isRunning());
    QTest::keyClick(slider(1002), Qt::Key_Enter);
    EXPECT_FALSE(panel.isRunning());

    // After a click on a vowel button it has the focus; Enter still runs and stops.
    QTest::mouseClick(control<QPushButton>(1049), Qt::LeftButton);
    EXPECT_EQ(labelText(1007), "Current Vowel: 'bat - ae'");
    const QString glottis = caption(1000);
    for (const int id : {1049, 1000, 1105, 1}) {
        control<QWidget>(id)->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_TRUE(panel.isRunning()) << "Enter with the focus on " << id;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
        EXPECT_FALSE(panel.isRunning()) << "Enter with the focus on " << id;
    }
    EXPECT_EQ(caption(1000), glottis) << "Enter did not press the focused switch";
    EXPECT_FALSE(control<QCheckBox>(1105)->isChecked()) << "Enter did not tick the focused box";

    control<QPushButton>(1056)->setFocus();
    QTest::keyClick(control<QPushButton>(1056), Qt::Key_Space);
    EXPECT_EQ(labelText(1007), "Current Vowel: 'food - u'");
    EXPECT_FALSE(panel.isRunning());
}

TEST_F(PanelRunning, AnnouncesEachRunAndItsEndWhileTheEngineStillExists) {
    std::vector<SynthEngine*> started;
    std::vector<SynthEngine*> ending;
    QObject::connect(&panel, &ControlPanel::runStarted,
                     [&](SynthEngine* engine) { started.push_back(engine); });
    QObject::connect(&panel, &ControlPanel::runEnding, [&] { ending.push_back(panel.engine()); });
    run();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0], panel.engine());
    EXPECT_NE(started[0]->model(), nullptr) << "announced after the model was built";
    control<QPushButton>(1)->click();
    ASSERT_EQ(ending.size(), 1u);
    EXPECT_EQ(ending[0], started[0]);
    run();
    panel.quit();
    ASSERT_EQ(ending.size(), 2u);
    EXPECT_EQ(ending[1], started[1]);
    panel.quit();  // nothing left to end
    EXPECT_EQ(ending.size(), 2u);
}

TEST_F(PanelRunning, QuitEndsTheRunBeforeClosing) {
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    run();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(panel.engine(), nullptr);
    EXPECT_FALSE(panel.isRunning());
    EXPECT_TRUE(std::filesystem::exists("Output.wav"));
}
