// The control panel driving a real audio stream on a stand-in device: the slider feedback of a
// vowel glide arriving from the audio thread through the mailbox and the panel's timer, and the
// status line when no audio device can be opened.

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "PanelTestSupport.h"
#include "support/FileFaults.h"
#include "support/HeadlessAudioDevice.h"

namespace {

constexpr int areaSliderIds[] = {1004, 1009, 1010, 1011, 1012, 1013, 1014, 1015,
                                 1025, 1017, 1019, 1020, 1018, 1021, 1022};
constexpr int radioIds[] = {1087, 1088, 1089, 1092, 1090, 1091};

}  // namespace

// The device must exist before the panel opens a stream on it.
class PanelOnDevice : public ::testing::Test {
protected:
    static void SetUpTestSuite() { panelTestApplication(); }

    explicit PanelOnDevice(HeadlessAudioDevice::Kind kind)
        : device(kind), panel(SynthEngine::Output::Device) {}

    template <typename Control>
    Control* control(int id) {
        return panel.findChild<Control*>(QString::number(id));
    }
    std::vector<int> areaSliderPositions() {
        std::vector<int> positions;
        for (int id : areaSliderIds) positions.push_back(control<QSlider>(id)->value());
        return positions;
    }

    ScratchDirectory scratch;
    HeadlessAudioDevice device;
    ControlPanel panel;
};

class PanelOnSilentDevice : public PanelOnDevice {
protected:
    PanelOnSilentDevice() : PanelOnDevice(HeadlessAudioDevice::Kind::Unpaced) {}
};

TEST_F(PanelOnSilentDevice, RunPlaysAndTheSlidersFollowAGlideFromTheAudioThread) {
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    control<QPushButton>(1)->click();
    ASSERT_TRUE(panel.isRunning());
    ASSERT_NE(panel.engine()->model(), nullptr);
    EXPECT_TRUE(panel.statusText().isEmpty()) << panel.statusText().toStdString();
    EXPECT_TRUE(panel.settings().streamOpen);
    for (int id : radioIds) EXPECT_FALSE(control<QRadioButton>(id)->isEnabled()) << id;
    const std::vector<int> start = areaSliderPositions();
    EXPECT_NE(start, std::vector<int>(15, 0)) << "the sliders take the starting shape";

    control<QPushButton>(1000)->click();  // some sound to play
    control<QPushButton>(1056)->click();  // food - u
    // No one pulls frames here but the device; the positions arrive through the mailbox timer.
    QTRY_VERIFY_WITH_TIMEOUT(areaSliderPositions() != start, 30000);
    // Past the end of the half-second glide as the device's clock counts it (a busy machine may
    // slow the stream down), then until the mailbox timer has delivered the last positions.
    const std::uint64_t glideEnd = panel.engine()->framesRendered() + 44100;
    QTRY_VERIFY_WITH_TIMEOUT(panel.engine()->framesRendered() > glideEnd, 60000);
    std::vector<int> fed = areaSliderPositions();
    for (int calm = 0, tries = 0; calm < 3 && tries < 300; ++tries) {
        QTest::qWait(100);
        const std::vector<int> now = areaSliderPositions();
        calm = now == fed ? calm + 1 : 0;
        fed = now;
    }
    panel.showAreaShape();
    const std::vector<int> shown = areaSliderPositions();
    for (int i = 0; i < 15; ++i) EXPECT_NEAR(fed[i], shown[i], 1) << "slider " << i;

    control<QPushButton>(1)->click();
    EXPECT_FALSE(panel.isRunning());
    EXPECT_EQ(panel.engine(), nullptr);
    for (int id : radioIds) EXPECT_TRUE(control<QRadioButton>(id)->isEnabled()) << id;
    EXPECT_TRUE(std::filesystem::exists("Output.wav"));
}

// --- The recording ("Write .wav Out", id 1105) ---------------------------------------------------

// A recorded run, then a run with the box unticked: the device pulls frames as soon as the
// stream starts, so a flag copied only after the start would let the first callbacks record and
// the unrecorded run would replace the earlier take.
TEST_F(PanelOnSilentDevice, AnUnrecordedRunAfterARecordedOneKeepsTheEarlierTake) {
    QCheckBox* record = control<QCheckBox>(1105);
    for (int trial = 0; trial < 3; ++trial) {
        record->setChecked(true);
        control<QPushButton>(1)->click();  // Run, recorded
        ASSERT_TRUE(panel.isRunning());
        QTRY_VERIFY_WITH_TIMEOUT(panel.engine()->framesRendered() > 4096, 5000);
        control<QPushButton>(1)->click();  // Stop
        EXPECT_TRUE(panel.statusText().isEmpty()) << panel.statusText().toStdString();
        const std::string take = fileText("Output.wav");
        ASSERT_GT(take.size(), 44u + 2u * 4096u);

        record->setChecked(false);
        control<QPushButton>(1)->click();  // Run, not recorded
        QTRY_VERIFY_WITH_TIMEOUT(panel.engine()->framesRendered() > 4096, 5000);
        control<QPushButton>(1)->click();  // Stop
        EXPECT_EQ(fileText("Output.wav"), take) << "trial " << trial;
        EXPECT_TRUE(leftoverTemporaries(".").empty());
    }
}

// The working folder cannot take Output.wav: the recording goes to the user's data folder and
// the status line says where, at Run and at Stop.
TEST_F(PanelOnSilentDevice, AWorkingFolderThatCannotTakeTheRecordingSendsItToTheDataFolder) {
    std::filesystem::create_directory("home");
    const std::string home = (scratch.path() / "home").string();
    const char* savedHome = std::getenv("HOME");
    const std::string oldHome = savedHome ? savedHome : "";
    ::setenv("HOME", home.c_str(), 1);
    const char* savedData = std::getenv("XDG_DATA_HOME");
    const std::string oldData = savedData ? savedData : "";
    ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    std::filesystem::create_directory("Output.wav");  // a folder where the file belongs

    control<QCheckBox>(1105)->setChecked(true);
    control<QPushButton>(1)->click();
    const std::string moved = home + "/data/phonarium/Output.wav";
    EXPECT_NE(panel.statusText().toStdString().find(moved), std::string::npos)
        << panel.statusText().toStdString();
    QTRY_VERIFY_WITH_TIMEOUT(panel.engine()->framesRendered() > 4096, 5000);
    control<QPushButton>(1)->click();
    EXPECT_NE(panel.statusText().toStdString().find("saved to " + moved), std::string::npos)
        << panel.statusText().toStdString();
    EXPECT_GT(std::filesystem::file_size(moved), 44u + 2u * 4096u);
    EXPECT_TRUE(std::filesystem::is_directory("Output.wav"));

    ::setenv("HOME", oldHome.c_str(), 1);
    if (savedData)
        ::setenv("XDG_DATA_HOME", oldData.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
}

// A full disk at Stop: the status line says the take was not saved, why, and what was kept.
TEST_F(PanelOnSilentDevice, AFailedRecordingIsShownInTheStatusLine) {
    scratch.writeFile("Output.wav", "an earlier take");
    control<QCheckBox>(1105)->setChecked(true);
    control<QPushButton>(1)->click();
    QTRY_VERIFY_WITH_TIMEOUT(panel.engine()->framesRendered() > 65536, 5000);
    {
        FileSizeLimit full(16 * 1024);
        control<QPushButton>(1)->click();
    }
    const std::string status = panel.statusText().toStdString();
    EXPECT_NE(status.find("Recording not saved"), std::string::npos) << status;
    EXPECT_NE(status.find("File too large"), std::string::npos) << status;
    EXPECT_NE(status.find("earlier Output.wav is unchanged"), std::string::npos) << status;
    EXPECT_EQ(fileText("Output.wav"), "an earlier take");
    EXPECT_TRUE(leftoverTemporaries(".").empty());
}

class PanelWithoutDevice : public PanelOnDevice {
protected:
    PanelWithoutDevice() : PanelOnDevice(HeadlessAudioDevice::Kind::Missing) {}
};

TEST_F(PanelWithoutDevice, TheStatusLineSaysWhyThereIsNoSound) {
    control<QPushButton>(1)->click();
    // The run goes on without sound: the model is there and the sliders show its shape.
    EXPECT_TRUE(panel.isRunning());
    EXPECT_FALSE(panel.statusText().isEmpty());
    EXPECT_NE(areaSliderPositions(), std::vector<int>(15, 0));
    const QLabel* status = panel.findChild<QLabel*>("status");
    ASSERT_NE(status, nullptr);
    EXPECT_FALSE(status->text().isEmpty());
    EXPECT_EQ(status->toolTip(), panel.statusText()) << "the whole message, however long";

    control<QPushButton>(1)->click();
    EXPECT_TRUE(panel.statusText().isEmpty());
    EXPECT_TRUE(status->text().isEmpty());
}

// Without a device the engine's own clock drives the run: a vowel button glides the shape and the
// sliders follow it through the mailbox, exactly as with sound, and the status line says that
// nothing is heard. (Before, the glide never advanced and the sliders stayed on the start.)
TEST_F(PanelWithoutDevice, VowelButtonsStillGlideTheSlidersAndTheStatusSaysNothingIsHeard) {
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    control<QPushButton>(1)->click();
    ASSERT_TRUE(panel.isRunning());
    ASSERT_NE(panel.engine()->model(), nullptr);
    EXPECT_TRUE(panel.engine()->runsOnClock());
    EXPECT_TRUE(panel.statusText().startsWith("No sound")) << panel.statusText().toStdString();
    EXPECT_TRUE(panel.statusText().contains("silently")) << panel.statusText().toStdString();
    EXPECT_FALSE(panel.statusText().contains('\n'));

    const std::vector<int> start = areaSliderPositions();
    control<QPushButton>(1056)->click();  // food - u
    QTRY_VERIFY_WITH_TIMEOUT(areaSliderPositions() != start, 30000);
    control<QPushButton>(1)->click();
    EXPECT_FALSE(panel.isRunning());
}
