#pragma once

#include <QDialog>
#include <QPixmap>
#include <QString>
#include <array>
#include <memory>
#include <vector>

#include "audiofile/RecordingPlace.h"
#include "engine/RunSetup.h"
#include "engine/SynthEngine.h"
#include "panel/DialogUnits.h"
#include "panel/LipFilterSwitch.h"
#include "settings/SliderMailbox.h"
#include "settings/SynthSettings.h"

class AnalysisWindow;
class AudioLibrarySession;
class SpeakWindow;
class StatusLine;
class VoiceWindow;
class AreaFunction;
class QCheckBox;
class QComboBox;
class QCloseEvent;
class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;
class QTimer;
class TractModel;
class VelumControl;

// The control panel: the one window of the program. It holds the settings of the run, owns the
// engine from Run to Stop, and turns the user's commands, slider moves and keys into settings
// changes and engine calls. Controls are placed in dialog units from a fixed layout and named
// after their control identifiers ("1001" is the Noise button), so the layout reads like the
// table it was drawn from and tests can find every control by name.
//
// Threads: everything here runs on the window thread. The switches and single values the audio
// thread reads are relaxed atomics written without waiting; the only waits are for the engine
// lock (glide set-up, coefficient refresh, reading the working shape) and, at Stop and Quit, for
// the audio stream to close. Slider positions the model computes during a vowel glide arrive
// through a mailbox that a timer empties about 30 times a second.
class ControlPanel : public QDialog {
    Q_OBJECT

public:
    static constexpr int areaSliderCount = RunSetup::sliderCount;
    static constexpr int areaSliderRange = RunSetup::sliderRange;

    // Output::Offline builds engines that open no audio stream (tests pull frames themselves).
    explicit ControlPanel(SynthEngine::Output output = SynthEngine::Output::Device);
    ~ControlPanel() override;

    // Commands.
    void runStop();
    void quit();
    void toggleGlottis();
    void toggleNoise();
    void toggleLipFilter();
    void toggleMute();
    void toggleWriteOutput();
    // A vowel command: 1006 .. 1057 and 1066 for the vowel buttons, 1060 .. 1063 for the
    // consonant postures that have no button. Unknown commands are ignored.
    void selectVowel(int command);
    void selectDimension(int index);
    void selectRate();
    // A typed character, seen before the control with the focus gets it.
    void onKey(const QString& text);
    // Opens the analysis window (tract shape, spectrum, formants), or brings it to the front.
    void showAnalysis();
    // Opens the voice window (live pitch, voice quality, keyboard, MIDI input), or brings it up.
    void showVoice();
    // Opens the speak window (phonemes played live from airflow, the lung pressure), or brings it up.
    void showSpeak();

    // Sliders and readouts.
    void onSlider(QSlider* slider);
    void applySectionSlider(int index, int position);
    void showAreaShape();
    void updateReadouts();
    // While stopped: the sliders show the starting shape /A/ of the chosen grid and area power.
    void showStartingShape();
    // Moves the area sliders to the positions the model posted during a glide, if any.
    void drainSliderMailbox();

    bool isRunning() const { return running_; }
    SynthEngine* engine() const { return engine_.get(); }
    const SynthSettings& settings() const { return settings_; }
    const DialogUnits& units() const { return units_; }
    const QPixmap& chainPicture() const { return chainPicture_; }
    const QPixmap& meshPicture() const { return meshPicture_; }
    // The full text of the status line (the line itself may show it shortened).
    const QString& statusText() const { return statusText_; }
    // The analysis window once it has been opened, else null.
    AnalysisWindow* analysisWindow() const { return analysisWindow_; }
    // The voice window once it has been opened, else null.
    VoiceWindow* voiceWindow() const { return voiceWindow_; }
    // The speak window once it has been opened, else null.
    SpeakWindow* speakWindow() const { return speakWindow_; }
    // The status line (tests measure what it shows).
    const StatusLine* statusLine() const { return status_; }

signals:
    // After Run has built an engine (started, or refused: then it has no model).
    void runStarted(SynthEngine* engine);
    // Just before Stop or Quit destroys the engine: anyone holding its pointer lets go now.
    void runEnding();

protected:
    void reject() override;  // Escape
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void setUpTabOrder();
    void initialiseValues();

    TractModel* model() const;
    int rateIndex() const;
    int dimensionIndex() const;
    float areaPowerAt(int position) const;
    void applyGain();
    void setRadiosEnabled(bool enabled);
    void showAreaPowerUse();  // greys the Area Power slider for the physical acoustics
    void showLipFilterUse();  // greys the Lip Filter button while the chosen model does not use it
    void setStatus(const QString& text);  // the status line's message (a slot for the windows too)

    SynthEngine::Output output_;
    DialogUnits units_;
    SynthSettings settings_;
    SliderMailbox sliderMailbox_;
    // Keeps the audio library open between runs (made before the engine, gone after it).
    std::unique_ptr<AudioLibrarySession> audioLibrary_;
    std::unique_ptr<SynthEngine> engine_;
    AreaFunction* workingShape_ = nullptr;  // the model's working shape, not owned
    bool running_ = false;
    float glideTime_ = 0.5f;  // seconds for a vowel change
    QString statusText_;
    RecordingPlace recordingPlace_;  // where this run's recording goes

    QPixmap chainPicture_;
    QPixmap meshPicture_;

    QPushButton* runStopButton_ = nullptr;
    QPushButton* quitButton_ = nullptr;
    QPushButton* glottisButton_ = nullptr;
    QPushButton* noiseButton_ = nullptr;
    QPushButton* lipFilterButton_ = nullptr;
    std::unique_ptr<LipFilterSwitch> lipFilterSwitch_;
    QCheckBox* muteBox_ = nullptr;
    QCheckBox* writeWavBox_ = nullptr;
    QCheckBox* physicalBox_ = nullptr;  // physical acoustics for the next run
    QCheckBox* sinusesBox_ = nullptr;   // paranasal sinuses on the next run's nasal tract
    QCheckBox* piriformBox_ = nullptr;  // piriform fossae on the next run's larynx tube
    QComboBox* speakerBox_ = nullptr;   // whose tract the next run computes
    std::array<QRadioButton*, 4> rateRadios_{};
    std::array<QRadioButton*, 2> dimensionRadios_{};
    std::array<QSlider*, areaSliderCount> areaSliders_{};
    QSlider* volumeSlider_ = nullptr;
    QSlider* areaPowerSlider_ = nullptr;
    QSlider* balanceSlider_ = nullptr;
    QLabel* volumeText_ = nullptr;
    QLabel* areaPowerText_ = nullptr;
    QLabel* vowelText_ = nullptr;
    QLabel* modelTitleText_ = nullptr;
    QLabel* spacingText_ = nullptr;
    QLabel* tractJunctionsText_ = nullptr;
    QLabel* nasalJunctionsText_ = nullptr;
    VelumControl* velum_ = nullptr;
    QLabel* totalJunctionsText_ = nullptr;
    QLabel* picture_ = nullptr;
    StatusLine* status_ = nullptr;
    std::vector<QPushButton*> vowelButtons_;
    QTimer* mailboxTimer_ = nullptr;
    QPushButton* analysisButton_ = nullptr;
    AnalysisWindow* analysisWindow_ = nullptr;  // a window of its own, child of the panel
    QPushButton* voiceButton_ = nullptr;
    VoiceWindow* voiceWindow_ = nullptr;  // likewise
    QPushButton* speakButton_ = nullptr;
    SpeakWindow* speakWindow_ = nullptr;  // likewise
};
