// The control panel while no engine runs: its start-up state, readouts, stopped-state commands,
// keys, layout and quitting.

#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <algorithm>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "PanelTestSupport.h"
#include "panel/SpeakWindow.h"
#include "panel/StatusLine.h"

namespace {

// The area sliders in their left-to-right order, glottis to lips, as the layout test below checks;
// this is not numeric order, since 1025 stands ninth.
constexpr int areaSliderIds[] = {1004, 1009, 1010, 1011, 1012, 1013, 1014, 1015,
                                 1025, 1017, 1019, 1020, 1018, 1021, 1022};

}  // namespace

using ControlPanelStartUp = PanelTest;

// Everything the panel shows before any Run, with no engine behind it.
TEST_F(ControlPanelStartUp, ShowsTheInitialChoicesTextsAndReadouts) {
    EXPECT_EQ(panel.windowTitle(), "Phonarium");
    EXPECT_FALSE(panel.isRunning());
    EXPECT_EQ(panel.engine(), nullptr);

    EXPECT_TRUE(control<QRadioButton>(1088)->isChecked());  // 44.1 kHz
    // The remaining rate radios and the 2D radio start unchecked.
    for (int id : {1087, 1089, 1092, 1091}) EXPECT_FALSE(control<QRadioButton>(id)->isChecked()) << id;
    EXPECT_TRUE(control<QRadioButton>(1090)->isChecked());  // 1D
    EXPECT_FALSE(control<QCheckBox>(1100)->isChecked());
    EXPECT_FALSE(control<QCheckBox>(1105)->isChecked());

    // The volume slider starts at position 50, and its readout counts down from the top: 100 − 50
    // gives 50 %.
    EXPECT_EQ(labelText(1003), "50 %");
    // Area power slider position 8 reads as 2.00; see the mapping tested below.
    EXPECT_EQ(labelText(1096), "2.00");
    EXPECT_EQ(labelText(1097), "r");
    EXPECT_EQ(labelText(1007), "Current Vowel: 'bart - A'");
    EXPECT_EQ(labelText(1023), "1D Waveguide Chain");
    EXPECT_EQ(labelText(1109), "Area Sliders");
    // The 1D spacing at 44.1 kHz, with the junction counts below matching the first readout case.
    EXPECT_EQ(labelText(1101), "7.78 mm");
    EXPECT_EQ(labelText(1102), "22 Junctions");
    EXPECT_EQ(labelText(1103), "14 Junctions");
    EXPECT_EQ(labelText(1104), "36 Junctions");
    EXPECT_EQ(caption(1000), "Glottis Off");
    EXPECT_EQ(caption(1001), "Noise Off");
    EXPECT_EQ(caption(1099), "Lip Filter On");
    EXPECT_TRUE(panel.statusText().isEmpty());

    // The chain diagram at its own size.
    const QPixmap picture = control<QLabel>(1108)->pixmap();
    // Equal cache keys show the label holds the panel's own chain picture, not a separately drawn
    // one.
    EXPECT_EQ(picture.cacheKey(), panel.chainPicture().cacheKey());
    EXPECT_EQ(picture.size(), QSize(198, 89));
    EXPECT_EQ(control<QLabel>(1108)->size(), QSize(198, 89));
}

TEST_F(ControlPanelStartUp, PlacesTheSlidersWithTheirRanges) {
    struct Expected {
        int id, minimum, maximum, position;
    };
    std::vector<Expected> sliders = {{1058, 0, 100, 100}, {1002, 0, 100, 50}, {1095, 0, 12, 8}};
    // The area sliders show the starting shape /A/ (tested below).
    for (int id : areaSliderIds) sliders.push_back({id, 0, 1999, slider(id)->value()});
    for (const Expected& expected : sliders) {
        QSlider* control = slider(expected.id);
        EXPECT_EQ(control->orientation(), Qt::Vertical) << expected.id;
        EXPECT_EQ(control->tickPosition(), QSlider::NoTicks) << expected.id;
        // With inverted appearance, minimum sits at the top, which is why volume position 0 reads
        // 100 %.
        EXPECT_TRUE(control->invertedAppearance()) << expected.id << ": position 0 belongs at the top";
        EXPECT_EQ(control->minimum(), expected.minimum) << expected.id;
        EXPECT_EQ(control->maximum(), expected.maximum) << expected.id;
        EXPECT_EQ(control->value(), expected.position) << expected.id;
    }
    // The area sliders run from the glottis on the left to the lips on the right.
    for (int n = 1; n < 15; ++n)
        EXPECT_LT(slider(areaSliderIds[n - 1])->x(), slider(areaSliderIds[n])->x()) << "slider " << n;
}

TEST_F(ControlPanelStartUp, FillsTheSettingsThePanelOwns) {
    const SynthSettings& settings = panel.settings();
    EXPECT_FLOAT_EQ(settings.tractLength, 0.175f);
    EXPECT_FLOAT_EQ(settings.tractWidth, 0.05f);
    EXPECT_FLOAT_EQ(settings.nasalLength, 0.11f);
    EXPECT_FLOAT_EQ(settings.nasalWidth, 0.05f);
    // 15 sliders of range 2000 match the area sliders' 0 .. 1999 positions.
    EXPECT_EQ(settings.sliderCount, 15);
    EXPECT_EQ(settings.sliderRange, 2000);
    EXPECT_NE(settings.areaSliders, nullptr);
    EXPECT_TRUE(settings.lipFilterOn);
    EXPECT_FALSE(settings.glottisOn);
    EXPECT_FALSE(settings.noiseOn);
    EXPECT_FALSE(settings.writeOutput);
}

TEST_F(ControlPanelStartUp, IsAFixedSizeWindowWithFocusOnRunStop) {
    // The control layout's 226 units, a row for the next run's choices and the small windows'
    // buttons, and the status line's own row.
    const QSize size = panel.units().size(509, 286);
    // Equal minimum and maximum sizes keep the window from being resized.
    EXPECT_EQ(panel.minimumSize(), size);
    EXPECT_EQ(panel.maximumSize(), size);
    EXPECT_FALSE(panel.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(panel.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(panel.windowIcon().isNull());

    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    EXPECT_EQ(QApplication::focusWidget(), control<QWidget>(1));
    // As the default button, Run/Stop takes the Enter key.
    EXPECT_TRUE(control<QPushButton>(1)->isDefault());
}

TEST_F(ControlPanelStartUp, TabVisitsTheControlsInTheListedOrder) {
    // The radio buttons are not tab stops; the area sliders come in identifier order. The velum
    // slider (named "velum", read as 0 here) follows the lip filter button it sits above.
    const std::vector<int> order = {1,    2,    1000, 1002, 1004, 1009, 1010, 1011, 1012, 1013,
                                    1014, 1015, 1017, 1018, 1019, 1020, 1021, 1022, 1025, 1006,
                                    1008, 1049, 1050, 1051, 1052, 1053, 1054, 1055, 1056, 1057,
                                    1066, 1095, 1001, 1099, 0,    1058, 1100, 1105};

    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    std::vector<int> visited;
    // Focus is recorded before each Tab, so the first entry is the focus at start-up. One Tab per
    // listed control brings focus back to the first.
    for (std::size_t i = 0; i < order.size(); ++i) {
        visited.push_back(QApplication::focusWidget()->objectName().toInt());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(visited, order);
    EXPECT_EQ(QApplication::focusWidget(), control<QWidget>(1)) << "the chain closes after Write .wav Out";
}

// --- Readouts -----------------------------------------------------------------------------------

struct ReadoutCase {
    int dimensionId, rateId;
    const char *spacing, *tract, *nasal, *total;
};

// "Chain44100Hz", "Mesh176400Hz", ...
std::string readoutCaseName(const ::testing::TestParamInfo<ReadoutCase>& info) {
    // Maps the four rate radios to the rates used in test names; at() throws for an id not listed.
    static const std::map<int, const char*> rates = {
        {1087, "22050"}, {1088, "44100"}, {1089, "88200"}, {1092, "176400"}};
    return std::string(info.param.dimensionId == 1090 ? "Chain" : "Mesh") + rates.at(info.param.rateId) +
           "Hz";
}

// Lets Google Test print a failing case as its dimension and rate radio instead of raw bytes.
void PrintTo(const ReadoutCase& readout, std::ostream* out) {
    *out << (readout.dimensionId == 1090 ? "1D" : "2D") << " radio " << readout.rateId;
}

class ControlPanelReadouts : public PanelTest, public ::testing::WithParamInterface<ReadoutCase> {};

TEST_P(ControlPanelReadouts, ShowTheSpacingAndJunctionsOfTheChosenGrid) {
    const ReadoutCase& expected = GetParam();
    // The dimension is clicked before the rate; each click alone updates every readout.
    control<QRadioButton>(expected.dimensionId)->click();
    control<QRadioButton>(expected.rateId)->click();
    EXPECT_EQ(labelText(1101), expected.spacing);
    EXPECT_EQ(labelText(1102), QString(expected.tract) + " Junctions");
    EXPECT_EQ(labelText(1103), QString(expected.nasal) + " Junctions");
    EXPECT_EQ(labelText(1104), QString(expected.total) + " Junctions");
}

INSTANTIATE_TEST_SUITE_P(EveryDimensionAndRate, ControlPanelReadouts,
                         ::testing::Values(ReadoutCase{1090, 1087, "15.56 mm", "11", "7", "18"},
                                           ReadoutCase{1090, 1088, "7.78 mm", "22", "14", "36"},
                                           ReadoutCase{1090, 1089, "3.89 mm", "44", "28", "72"},
                                           // 0.175 m over a 32-bit spacing falls just short of 90.
                                           ReadoutCase{1090, 1092, "1.94 mm", "89", "56", "145"},
                                           // The mesh's nasal tract is a 1D branch of sections
                                           // c T long, as the chain's.
                                           ReadoutCase{1091, 1087, "22.00 mm", "14", "7", "21"},
                                           ReadoutCase{1091, 1088, "11.00 mm", "60", "14", "74"},
                                           ReadoutCase{1091, 1089, "5.50 mm", "279", "28", "307"},
                                           ReadoutCase{1091, 1092, "2.75 mm", "1134", "56", "1190"}),
                         readoutCaseName);

using ControlPanelSliders = PanelTest;

TEST_F(ControlPanelSliders, AreaPowerReadoutFollowsTheSliderWhileStopped) {
    const struct {
        int position;
        const char* text;
        float power;
    } cases[] = {{0, "4.00", 4.0f}, {8, "2.00", 2.0f}, {12, "1.00", 1.0f}, {5, "2.75", 2.75f}};
    for (const auto& expected : cases) {
        slider(1095)->setValue(expected.position);
        EXPECT_EQ(labelText(1096), expected.text) << expected.position;
        EXPECT_FLOAT_EQ(panel.settings().areaPower, expected.power) << expected.position;
    }
    // The slider scale belongs to a run's vowel table; it waits for the next Run.
    EXPECT_FLOAT_EQ(panel.settings().sliderScale, 0.0f);
}

TEST_F(ControlPanelSliders, VolumeReadoutCountsDownFromTheTop) {
    const struct {
        int position;
        const char* text;
    } cases[] = {{0, "100 %"}, {50, "50 %"}, {100, "0 %"}, {37, "63 %"}};
    for (const auto& expected : cases) {
        slider(1002)->setValue(expected.position);
        EXPECT_EQ(labelText(1003), expected.text) << expected.position;
    }
}

// While stopped, one slider's move leaves every other area slider in place, and the balance
// slider's position reaches the settings only at Run.
TEST_F(ControlPanelSliders, AreaAndBalanceSlidersOnlyMoveBeforeTheFirstRun) {
    std::vector<int> before;
    for (int id : areaSliderIds) before.push_back(slider(id)->value());
    slider(1012)->setValue(1500);
    slider(1058)->setValue(20);
    EXPECT_EQ(slider(1012)->value(), 1500);
    // Every slider but 1012 is compared against its position before the move.
    for (std::size_t n = 0; n < std::size(areaSliderIds); ++n) {
        if (areaSliderIds[n] != 1012) {
            EXPECT_EQ(slider(areaSliderIds[n])->value(), before[n]) << areaSliderIds[n];
        }
    }
    EXPECT_FLOAT_EQ(panel.settings().glottalMix, 0.0f) << "Run reads the balance slider";
    EXPECT_EQ(panel.engine(), nullptr);
}

// Before the first Run the sliders already show the shape every run starts from, /A/, on the grid
// and at the area power chosen; Run finds them where they are (the model computes the same).
TEST_F(ControlPanelSliders, BeforeTheFirstRunTheyShowTheStartingShapeThatRunKeeps) {
    const auto positions = [&] {
        std::vector<int> all;
        for (int id : areaSliderIds) all.push_back(slider(id)->value());
        return all;
    };
    const std::vector<int> atStartUp = positions();
    // /A/: a narrow pharynx and a wide open mouth; as a tract it is neither closed nor flat.
    EXPECT_NE(atStartUp, std::vector<int>(15, 0));
    // The spread must exceed 200 of the 2000 positions, so a nearly flat profile fails as well.
    EXPECT_GT(*std::max_element(atStartUp.begin(), atStartUp.end()) -
                  *std::min_element(atStartUp.begin(), atStartUp.end()),
              200);
    const struct {
        int dimensionId, rateId, areaPower;
    } grids[] = {{1090, 1088, 8}, {1090, 1087, 8}, {1091, 1087, 8},
                 {1090, 1092, 8}, {1091, 1088, 0}, {1090, 1088, 12}};
    for (const auto& grid : grids) {
        SCOPED_TRACE(std::to_string(grid.dimensionId) + " " + std::to_string(grid.rateId) + " power slider " +
                     std::to_string(grid.areaPower));
        control<QRadioButton>(grid.dimensionId)->click();
        control<QRadioButton>(grid.rateId)->click();
        slider(1095)->setValue(grid.areaPower);
        const std::vector<int> stopped = positions();
        EXPECT_NE(stopped, std::vector<int>(15, 0));
        // Starts a run; the sliders must stay within one position of where the stopped panel put
        // them, allowing only rounding.
        panel.runStop();
        ASSERT_NE(panel.engine()->model(), nullptr);
        const std::vector<int> running = positions();
        for (std::size_t n = 0; n < running.size(); ++n)
            EXPECT_NEAR(stopped[n], running[n], 1) << "slider " << n;
        // Stops again so the next grid starts from a stopped panel.
        panel.runStop();
    }
    // The area power changes how the same shape spreads over the sliders.
    slider(1095)->setValue(0);
    const std::vector<int> softer = positions();
    slider(1095)->setValue(12);
    EXPECT_NE(positions(), softer);
}

// --- Commands while stopped ---------------------------------------------------------------------

using ControlPanelStopped = PanelTest;

TEST_F(ControlPanelStopped, SwitchButtonsChangeNothing) {
    // While stopped, the glottis, noise and lip filter buttons ignore clicks: captions and
    // settings keep their start-up values.
    for (int id : {1000, 1001, 1099}) control<QPushButton>(id)->click();
    EXPECT_EQ(caption(1000), "Glottis Off");
    EXPECT_EQ(caption(1001), "Noise Off");
    EXPECT_EQ(caption(1099), "Lip Filter On");
    EXPECT_FALSE(panel.settings().glottisOn);
    EXPECT_FALSE(panel.settings().noiseOn);
    EXPECT_TRUE(panel.settings().lipFilterOn);
}

TEST_F(ControlPanelStopped, CheckBoxesOnlyFlipThemselves) {
    control<QCheckBox>(1105)->click();
    control<QCheckBox>(1100)->click();
    EXPECT_TRUE(control<QCheckBox>(1105)->isChecked());
    EXPECT_TRUE(control<QCheckBox>(1100)->isChecked());
    // The box's state reaches the settings only when Run copies it.
    EXPECT_FALSE(panel.settings().writeOutput) << "Run copies the box into the settings";
    EXPECT_EQ(panel.engine(), nullptr);
}

TEST_F(ControlPanelStopped, VowelCommandsChangeOnlyTheText) {
    std::vector<int> startingShape;  // the sliders show /A/ while stopped, whatever the caption says
    for (int id : areaSliderIds) startingShape.push_back(slider(id)->value());
    const struct {
        int command;
        const char* name;
    } vowels[] = {{1066, "QWR"},      {1006, "bird - 3"}, {1008, "bart - A"}, {1049, "bat - ae"},
                  {1050, "ball - O"}, {1051, "but - V"},  {1052, "bet - E"},  {1053, "beet - i"},
                  {1054, "bit - I"},  {1055, "bod - Q"},  {1056, "food - u"}, {1057, "foot - U"}};
    for (const auto& vowel : vowels) {
        QPushButton* button = control<QPushButton>(vowel.command);
        EXPECT_EQ(button->text(), vowel.name);
        button->click();
        EXPECT_EQ(labelText(1007), QString("Current Vowel: '%1'").arg(vowel.name));
    }
    // The consonant postures are commands without buttons.
    const struct {
        int command;
        const char* name;
    } consonants[] = {{1060, "leg - l"}, {1061, "mit - m"}, {1062, "ing - N"}, {1063, "not - n"}};
    for (const auto& consonant : consonants) {
        // No widget carries these command numbers as its name; they are reached through
        // selectVowel alone.
        EXPECT_EQ(panel.findChild<QWidget*>(QString::number(consonant.command)), nullptr);
        panel.selectVowel(consonant.command);
        EXPECT_EQ(labelText(1007), QString("Current Vowel: '%1'").arg(consonant.name));
    }
    // An unknown command leaves the last caption as it was.
    panel.selectVowel(1234);  // not a vowel command
    EXPECT_EQ(labelText(1007), "Current Vowel: 'not - n'");
    EXPECT_EQ(panel.engine(), nullptr);
    // Whatever the caption names, the sliders keep the starting shape while stopped.
    for (std::size_t n = 0; n < std::size(areaSliderIds); ++n)
        EXPECT_EQ(slider(areaSliderIds[n])->value(), startingShape[n]) << areaSliderIds[n];
}

TEST_F(ControlPanelStopped, ShortcutKeysDoNothing) {
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    // Sent to the focused control with no run; neither switch caption nor box 1100 may change.
    for (char key : {'g', 'n', 'm'}) QTest::keyClick(QApplication::focusWidget(), key);
    EXPECT_EQ(caption(1000), "Glottis Off");
    EXPECT_EQ(caption(1001), "Noise Off");
    EXPECT_FALSE(control<QCheckBox>(1100)->isChecked());
    EXPECT_FALSE(panel.settings().glottisOn);
    EXPECT_FALSE(panel.settings().noiseOn);
}

TEST_F(ControlPanelStopped, TwoDimensionsShowTheMeshAndDisableTheLipFilter) {
    control<QRadioButton>(1091)->click();
    EXPECT_EQ(labelText(1023), "2D Waveguide Mesh");
    // The diagram becomes the very mesh picture, judged by cache key.
    EXPECT_EQ(control<QLabel>(1108)->pixmap().cacheKey(), panel.meshPicture().cacheKey());
    // The lip filter button is greyed for the mesh.
    EXPECT_FALSE(control<QPushButton>(1099)->isEnabled());
    EXPECT_TRUE(panel.settings().lipFilterOn) << "the switch keeps its value for the next 1D run";
    EXPECT_EQ(labelText(1101), "11.00 mm");

    control<QRadioButton>(1090)->click();
    EXPECT_EQ(labelText(1023), "1D Waveguide Chain");
    EXPECT_EQ(control<QLabel>(1108)->pixmap().cacheKey(), panel.chainPicture().cacheKey());
    EXPECT_TRUE(control<QPushButton>(1099)->isEnabled());
    EXPECT_EQ(labelText(1101), "7.78 mm");
}

// The lip filter belongs to the classic chain: the button is greyed for the mesh and for the
// physical acoustics, restored when neither is chosen, in any order of choosing, and its tooltip
// says why. Greying it never touches the switch itself.
TEST_F(ControlPanelStopped, TheLipFilterButtonIsGreyedWhereTheChosenRunDoesNotUseIt) {
    auto* physical = panel.findChild<QCheckBox*>(QStringLiteral("acoustics"));
    ASSERT_NE(physical, nullptr);
    const struct {
        int dimension;  // 1090 = 1D, 1091 = 2D
        bool physical;
        bool enabled;
        const char* because;  // a word the tooltip of a greyed button holds
    } steps[] = {
        {1090, true, false, "Physical"}, {1090, false, true, ""},    {1091, true, false, "2D"},
        {1090, true, false, "Physical"}, {1091, false, false, "2D"}, {1090, false, true, ""},
    };
    for (const auto& step : steps) {
        control<QRadioButton>(step.dimension)->click();
        // Clicks only when the box differs from the wanted state, so rows can repeat a state
        // without flipping it.
        if (physical->isChecked() != step.physical) physical->click();
        QPushButton* lipFilter = control<QPushButton>(1099);
        EXPECT_EQ(lipFilter->isEnabled(), step.enabled) << step.dimension << " physical " << step.physical;
        if (!step.enabled) {
            EXPECT_TRUE(lipFilter->toolTip().contains(QLatin1String(step.because)))
                << lipFilter->toolTip().toStdString();
        }
        // Whether greyed or not, the switch's caption and setting stay on throughout.
        EXPECT_EQ(caption(1099), "Lip Filter On");
        EXPECT_TRUE(panel.settings().lipFilterOn);
    }
}

// The physical acoustics take a section's impedance from its area: the Area Power slider, which
// does not apply there, is greyed with a tooltip saying so, and comes back with the classic ones.
// Its value is kept for the next classic run.
TEST_F(ControlPanelStopped, TheAreaPowerSliderIsGreyedForThePhysicalAcoustics) {
    auto* physical = panel.findChild<QCheckBox*>(QStringLiteral("acoustics"));
    ASSERT_NE(physical, nullptr);
    QSlider* power = control<QSlider>(1095);
    ASSERT_FALSE(physical->isChecked());
    EXPECT_TRUE(power->isEnabled());
    // The position is kept so it can be compared after the slider is restored.
    const int position = power->value();
    physical->click();
    EXPECT_FALSE(power->isEnabled());
    EXPECT_TRUE(power->toolTip().contains(QLatin1String("does not apply"))) << power->toolTip().toStdString();
    physical->click();
    EXPECT_TRUE(power->isEnabled());
    EXPECT_EQ(power->value(), position);
}

TEST_F(ControlPanelStopped, VelumSliderSetsThePortAreaInBothModels) {
    auto* velum = panel.findChild<QSlider*>(QStringLiteral("velum"));
    ASSERT_NE(velum, nullptr);
    EXPECT_EQ(panel.findChild<QLabel*>(QStringLiteral("velumText"))->text(),
              QString::fromUtf8("Velum 0.0 cm\u00b2"));
    EXPECT_EQ(panel.settings().velumArea, 0.0f) << "the port starts closed";
    // The top of the slider is a 2.0 cm² port.
    velum->setValue(velum->maximum());
    EXPECT_FLOAT_EQ(panel.settings().velumArea, 2.0f);
    EXPECT_EQ(panel.findChild<QLabel*>(QStringLiteral("velumText"))->text(),
              QString::fromUtf8("Velum 2.0 cm\u00b2"));
    control<QRadioButton>(1091)->click();
    // The slider stays usable for the mesh, unlike the lip filter button.
    EXPECT_TRUE(velum->isEnabled()) << "the mesh has its nasal tract too";
}

TEST_F(ControlPanelStopped, EscapeQuits) {
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    // Escape closes the dialog as accepted, not rejected, and quitting releases the slider table.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(panel.result(), QDialog::Accepted);
    EXPECT_EQ(panel.settings().areaSliders, nullptr) << "Quit releases the slider table";
}

TEST_F(ControlPanelStopped, TheCloseBoxQuits) {
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    // close() returns true once the window has accepted closing.
    EXPECT_TRUE(panel.close());
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(panel.settings().areaSliders, nullptr);
}

// --- Layout -------------------------------------------------------------------------------------

using ControlPanelLayout = PanelTest;

TEST_F(ControlPanelLayout, ControlsStandAtTheirDialogUnitPositions) {
    const DialogUnits& units = panel.units();
    // Each geometry is given in dialog units and converted by the panel's units, so the test holds
    // at any font.
    EXPECT_EQ(control<QWidget>(1)->geometry(), units.rect(431, 174, 71, 25));
    EXPECT_EQ(control<QWidget>(2)->geometry(), units.rect(431, 205, 71, 14));
    EXPECT_EQ(control<QWidget>(1006)->geometry(), units.rect(59, 14, 30, 16));
    // The vowel buttons stand 34 units apart; 1057 is the eleventh from 1006, at 59 + 340.
    EXPECT_EQ(control<QWidget>(1057)->geometry(), units.rect(59 + 34 * 10, 14, 30, 16));
    EXPECT_EQ(control<QWidget>(1066)->geometry(), units.rect(433, 14, 30, 16));
    // The area sliders stand 18 units apart from 116; 1022 is the fifteenth, at 116 + 252.
    EXPECT_EQ(control<QWidget>(1022)->geometry(), units.rect(116 + 18 * 14, 66, 16, 78));
    EXPECT_EQ(control<QWidget>(1092)->geometry(), units.rect(12, 205, 49, 10));
    EXPECT_EQ(control<QWidget>(1108)->pos(), QPoint(units.x(192), units.y(164)));
    // The status line leaves the right end of its row free for a push button.
    const QLabel* status = panel.findChild<QLabel*>("status");
    ASSERT_NE(status, nullptr);
    // The status line's right edge stays at least 90 units from the window's right edge.
    EXPECT_LE(status->geometry().right(), units.x(509 - 90));
    EXPECT_GE(status->y(), units.y(219));
}

TEST_F(ControlPanelLayout, NoControlsOverlapAndAllLieInsideTheWindow) {
    std::vector<QWidget*> controls;
    // Only direct children are taken; group boxes are skipped because they enclose other controls
    // by design.
    for (QObject* child : panel.children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget == nullptr || qobject_cast<QGroupBox*>(widget)) continue;  // frames enclose others
        controls.push_back(widget);
    }
    // Guards against the checks passing on an almost empty list.
    ASSERT_GT(controls.size(), 60u);
    const QRect window(QPoint(0, 0), panel.size());
    for (std::size_t i = 0; i < controls.size(); ++i) {
        EXPECT_TRUE(window.contains(controls[i]->geometry()))
            << controls[i]->objectName().toStdString() << " leaves the window";
        // Every pair is compared once, j > i; the message names both controls and their texts.
        for (std::size_t j = i + 1; j < controls.size(); ++j)
            EXPECT_FALSE(controls[i]->geometry().intersects(controls[j]->geometry()))
                << controls[i]->objectName().toStdString() << " overlaps "
                << controls[j]->objectName().toStdString() << " ("
                << qPrintable(controls[i]->property("text").toString()) << " / "
                << qPrintable(controls[j]->property("text").toString()) << ")";
    }
}

namespace {

// True when the control shows its whole caption.
::testing::AssertionResult captionFits(QWidget* widget) {
    // Widgets that are neither labels nor buttons have no caption to fit and pass.
    const QString name = widget->objectName() + " '" + widget->property("text").toString() + "'";
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        if (label->text().isEmpty()) return ::testing::AssertionSuccess();
        const QFontMetrics metrics(label->font());
        if (label->wordWrap()) {
            // heightForWidth gives the height the wrapped text needs at the label's present width.
            if (label->heightForWidth(label->width()) > label->height())
                return ::testing::AssertionFailure() << qPrintable(name) << " wraps beyond its height";
            // A single word longer than the line would be cut, not wrapped.
            for (const QString& word : label->text().split(' '))
                if (metrics.horizontalAdvance(word) > label->width())
                    return ::testing::AssertionFailure()
                           << qPrintable(name) << " has a word wider than itself";
        } else if (metrics.horizontalAdvance(label->text()) > label->width() ||
                   metrics.height() > label->height()) {
            return ::testing::AssertionFailure() << qPrintable(name) << " is cut off";
        }
        return ::testing::AssertionSuccess();
    }
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        const QFontMetrics metrics(button->font());
        // Six pixels are taken from push buttons for their frame. Check boxes and radio buttons
        // instead use the width the style leaves beside the indicator.
        int room = button->width() - 6;  // a push button's frame takes a little on each side
        if (qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button)) {
            // What is left beside the indicator.
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            const bool check = qobject_cast<QCheckBox*>(button) != nullptr;
            room = button->style()
                       ->subElementRect(check ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents,
                                        &option, button)
                       .width();
        }
        const int needed = metrics.horizontalAdvance(button->text());
        if (needed > room || metrics.height() > button->height())
            return ::testing::AssertionFailure()
                   << qPrintable(name) << " needs " << needed << " px, has " << room;
    }
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST_F(ControlPanelLayout, EveryCaptionFitsItsControlInEveryState) {
    // Checks every descendant, not only direct children, in the panel's current state.
    const auto checkAll = [&](const char* state) {
        for (QWidget* widget : panel.findChildren<QWidget*>()) EXPECT_TRUE(captionFits(widget)) << state;
    };
    checkAll("start-up");
    // The longest texts the panel can show: every vowel, every grid, every switch caption.
    for (int command :
         {1006, 1008, 1049, 1050, 1051, 1052, 1053, 1054, 1055, 1056, 1057, 1066, 1060, 1061, 1062, 1063}) {
        panel.selectVowel(command);
        EXPECT_TRUE(captionFits(control<QLabel>(1007)));
    }
    for (int dimension : {1090, 1091})
        for (int rate : {1087, 1088, 1089, 1092}) {
            control<QRadioButton>(dimension)->click();
            control<QRadioButton>(rate)->click();
            checkAll("grid readouts");
        }
    // Positions 0 and 100 give the readouts 100 % and 0 %, the widest and narrowest.
    for (int position : {0, 100}) {
        slider(1002)->setValue(position);
        EXPECT_TRUE(captionFits(control<QLabel>(1003)));
    }
    // Stopped switches ignore clicks, so their "on" captions are set directly to measure the
    // longer texts.
    control<QPushButton>(1000)->setText("Glottis On");
    control<QPushButton>(1001)->setText("Noise On");
    control<QPushButton>(1099)->setText("Lip Filter Off");
    checkAll("switches on");
}

namespace {

// True when the status line shows its whole message: the text wrapped at the line's width, as
// the label lays it out, is no taller than the line and no word is wider than it.
::testing::AssertionResult statusShowsAll(const ControlPanel& panel) {
    const StatusLine& line = *panel.statusLine();
    const QString message = panel.statusText();
    // The line shows a shortened text when the message does not fit; equality means nothing was
    // cut.
    if (line.text() != message)
        return ::testing::AssertionFailure() << "shows \"" << line.text().toStdString() << "\"";
    const QFontMetrics metrics(line.font());
    // A 100000-pixel-tall rectangle leaves height unbounded, so the bounding rect reports the full
    // wrapped height at the line's width.
    const QRect needed =
        metrics.boundingRect(QRect(0, 0, line.width(), 100000), Qt::AlignLeft | Qt::TextWordWrap, message);
    if (needed.height() > line.height() || needed.width() > line.width())
        return ::testing::AssertionFailure() << "needs " << needed.width() << " x " << needed.height()
                                             << " px, has " << line.width() << " x " << line.height();
    if (!QRect(QPoint(0, 0), panel.size()).contains(line.geometry()))
        return ::testing::AssertionFailure() << "the line leaves the window";
    return ::testing::AssertionSuccess() << message.size() << " characters";
}

}  // namespace

TEST_F(ControlPanelLayout, TheLongestStatusMessagesAreShownWholeAtTheDefaultSize) {
    // The longest a run says: the recording cannot go where it belongs (a folder named Output.wav),
    // so it goes to the data folder, and this folder's InputFiles lacks the inputs, so the
    // installed ones are used. Both are real messages of a real run.
    const std::filesystem::path here = std::filesystem::current_path();
    // A directory named Output.wav keeps the recording from being written there, and an InputFiles
    // directory without the inputs makes the run fall back on installed ones.
    std::filesystem::create_directories(here / "Output.wav");
    std::filesystem::create_directories(here / "InputFiles");
    const std::string data = (here / "home" / "a.user" / ".local" / "share").string();
    const char* previous = std::getenv("XDG_DATA_HOME");
    // The variable's previous value, or its absence, is kept so it can be restored after the run.
    const std::string saved = previous ? previous : "";
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    // The write box must be on for the recording message to appear.
    control<QCheckBox>(1105)->setChecked(true);
    control<QPushButton>(1)->click();
    ASSERT_TRUE(panel.isRunning());
    EXPECT_TRUE(panel.statusText().contains(QStringLiteral("The recording goes to")))
        << panel.statusText().toStdString();
    EXPECT_TRUE(panel.statusText().contains(QStringLiteral("installed"))) << panel.statusText().toStdString();
    EXPECT_TRUE(statusShowsAll(panel)) << panel.statusText().toStdString();
    // Stops the run before the environment is restored.
    control<QPushButton>(1)->click();
    if (previous) {
        ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    } else {
        ::unsetenv("XDG_DATA_HOME");
    }

    // The Speak window's longest: a phoneme it cannot read (named up to 40 letters), and a run that
    // cannot take the airflow.
    panel.showSpeak();
    // A phoneme of 40 letters that cannot be read, so play fails and sets the longest Speak
    // message, longer than 120 characters.
    panel.speakWindow()->phonemes()->setText(QStringLiteral("A ") + QString(40, QChar('W')));
    EXPECT_FALSE(panel.speakWindow()->play());
    EXPECT_TRUE(statusShowsAll(panel)) << panel.statusText().toStdString();
    EXPECT_GT(panel.statusText().size(), 120);
    panel.speakWindow()->phonemes()->setText(QStringLiteral("A s A"));
    EXPECT_FALSE(panel.speakWindow()->play());
    EXPECT_TRUE(statusShowsAll(panel)) << panel.statusText().toStdString();
}

TEST_F(ControlPanelLayout, AStatusMessageLongerThanTheLineEndsInAnEllipsisWithTheWholeInTheTooltip) {
    // The recording's note naming a data folder some 300 letters deep, and the installed inputs'
    // note: more than five lines hold.
    const std::filesystem::path here = std::filesystem::current_path();
    // Three 60-letter directories, with a fourth name added below, make a data folder path of some
    // 300 letters.
    const std::filesystem::path deep =
        here / std::string(60, 'd') / std::string(60, 'e') / std::string(60, 'f');
    std::filesystem::create_directories(here / "Output.wav");
    std::filesystem::create_directories(deep);
    const char* previous = std::getenv("XDG_DATA_HOME");
    const std::string saved = previous ? previous : "";
    ::setenv("XDG_DATA_HOME", (deep / std::string(60, 'g')).c_str(), 1);
    std::filesystem::create_directories(here / "InputFiles");
    control<QCheckBox>(1105)->setChecked(true);
    control<QPushButton>(1)->click();
    const StatusLine& line = *panel.statusLine();
    const QString message = panel.statusText();
    // The message must overflow the line, or the elision would go unchecked.
    ASSERT_FALSE(line.showsAll()) << message.toStdString();
    EXPECT_TRUE(line.text().endsWith(QChar(0x2026)));
    // The shown text is the message's beginning plus the ellipsis, U+2026.
    EXPECT_TRUE(message.startsWith(line.text().chopped(1)));
    // More than 150 characters shown means the line fills its rows before eliding.
    EXPECT_GT(line.text().size(), 150) << "the lines it has are used";
    const QFontMetrics metrics(line.font());
    // The elided text, wrapped as the label lays it out, must still fit the line.
    const QRect shown = metrics.boundingRect(QRect(0, 0, line.width(), 100000),
                                             Qt::AlignLeft | Qt::TextWordWrap, line.text());
    EXPECT_LE(shown.height(), line.height());
    EXPECT_LE(shown.width(), line.width());
    // The last 60-letter name appears only in the whole message, so finding it shows the tooltip
    // was not cut.
    EXPECT_TRUE(line.toolTip().contains(QString(60, 'g'))) << "the tooltip has the whole message";
    control<QPushButton>(1)->click();
    if (previous) {
        ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    } else {
        ::unsetenv("XDG_DATA_HOME");
    }
}
