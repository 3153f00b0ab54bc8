#include "panel/ControlPanel.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QStringList>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <mutex>

#include "area/AreaFunction.h"
#include "area/AreaSliderMapping.h"
#include "engine/AudioLibrarySession.h"
#include "engine/StartingSliders.h"
#include "models/SpeakerScale.h"
#include "models/TractModel.h"
#include "panel/AnalysisWindow.h"
#include "panel/PanelArtwork.h"
#include "panel/PanelFonts.h"
#include "panel/SideWindowPlacement.h"
#include "panel/SpeakWindow.h"
#include "panel/StatusLine.h"
#include "panel/VelumControl.h"
#include "panel/VoiceWindow.h"
#include "panel/VowelCommands.h"
#include "panel/WaveguideReadouts.h"

namespace {

// Window size in dialog units: the control layout is 509 x 226; below it a row of the next run's
// choices and the small windows' buttons, and below that the status line, five lines high, with
// the Speak window's button at its right end.
constexpr int windowWidth = 509;
constexpr int windowHeight = 286;

// The area sliders from the glottis to the lips, by control identifier.
constexpr std::array<int, ControlPanel::areaSliderCount> areaSliderIds = {
    1004, 1009, 1010, 1011, 1012, 1013, 1014, 1015, 1025, 1017, 1019, 1020, 1018, 1021, 1022};

constexpr int mailboxIntervalMs = 33;  // about 30 Hz: smooth to the eye, cheap for the window thread

// The shape every model starts from (see TractModel).
constexpr const char* startingVowel = "bart - A";

QString vowelCaption(const char* name) {
    return QStringLiteral("Current Vowel: '%1'").arg(QLatin1String(name));
}

QSlider* verticalSlider(QWidget* parent, int minimum, int maximum) {
    auto* slider = new QSlider(Qt::Vertical, parent);
    // Position 0 at the top; the up-arrow key and the wheel move the thumb the way they point.
    slider->setInvertedAppearance(true);
    slider->setInvertedControls(true);
    slider->setTickPosition(QSlider::NoTicks);
    slider->setRange(minimum, maximum);
    slider->setSingleStep(1);
    slider->setPageStep(std::max(1, (maximum - minimum) / 5));
    return slider;
}

// The speaker box's entries in their order.
Speaker speakerAt(int index) {
    return index == 1 ? Speaker::Woman : index == 2 ? Speaker::Child : Speaker::Man;
}

}  // namespace

ControlPanel::ControlPanel(SynthEngine::Output output)
    : QDialog(nullptr), output_(output), units_(PanelFonts::dialogFont()) {
    setWindowTitle(QStringLiteral("Phonarium"));
    // A fixed frame with title bar, system menu and close box, and a task bar button of its own.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFont(PanelFonts::dialogFont());
    setFixedSize(units_.size(windowWidth, windowHeight));
    setWindowIcon(PanelArtwork::appIcon());

    // The audio library starts while the window comes up, not when Run is pressed.
    if (output_ == SynthEngine::Output::Device || output_ == SynthEngine::Output::DeviceOnly)
        audioLibrary_ = std::make_unique<AudioLibrarySession>(settings_.audioLibraryMessages);

    chainPicture_ = PanelArtwork::chainPicture();
    meshPicture_ = PanelArtwork::meshPicture();

    buildControls();
    setUpTabOrder();
    initialiseValues();

    mailboxTimer_ = new QTimer(this);
    mailboxTimer_->setInterval(mailboxIntervalMs);
    connect(mailboxTimer_, &QTimer::timeout, this, &ControlPanel::drainSliderMailbox);

    // Typed characters are inspected before the focused control receives them (g, n, m).
    qApp->installEventFilter(this);
    runStopButton_->setFocus();
}

ControlPanel::~ControlPanel() {
    qApp->removeEventFilter(this);
    // The engine reads the settings and posts into the mailbox until its stream is closed.
    if (engine_) emit runEnding();
    engine_.reset();
}

void ControlPanel::buildControls() {
    const auto place = [this](QWidget* widget, int id, int x, int y, int width, int height) {
        if (id >= 0) widget->setObjectName(QString::number(id));
        widget->setGeometry(units_.rect(x, y, width, height));
    };
    const auto label = [&](int id, const QString& text, int x, int y, int width, int height,
                           Qt::Alignment alignment = Qt::AlignLeft) {
        auto* control = new QLabel(text, this);
        control->setAlignment(alignment | Qt::AlignTop);
        control->setWordWrap(alignment == Qt::AlignLeft);
        place(control, id, x, y, width, height);
        return control;
    };
    const auto button = [&](int id, const QString& text, int x, int y, int width, int height) {
        auto* control = new QPushButton(text, this);
        // Enter presses Run / Stop (the default button) whatever has the focus; Space presses
        // the focused button. An auto-default button would take Enter while it has the focus.
        control->setAutoDefault(false);
        place(control, id, x, y, width, height);
        return control;
    };
    const auto groupBox = [&](const QString& title, int x, int y, int width, int height) {
        auto* control = new QGroupBox(title, this);
        place(control, -1, x, y, width, height);
        control->lower();  // a frame only: the controls inside it are its siblings, drawn above it
    };
    const auto radio = [&](int id, const QString& text, int x, int y, int width, int height) {
        auto* control = new QRadioButton(text, this);
        control->setFocusPolicy(Qt::ClickFocus);  // radio buttons are not tab stops here
        place(control, id, x, y, width, height);
        return control;
    };
    const auto slider = [&](int id, int minimum, int maximum, int x, int y, int width, int height) {
        QSlider* control = verticalSlider(this, minimum, maximum);
        place(control, id, x, y, width, height);
        return control;
    };

    // Frames first, so that everything else lies above them.
    groupBox(QStringLiteral("VocalTract"), 7, 57, 445, 100);
    groupBox(QStringLiteral("Sampling Freq."), 7, 162, 59, 57);
    groupBox(QStringLiteral("Dimension"), 72, 162, 45, 57);
    groupBox(QStringLiteral("Area Power"), 122, 162, 53, 57);

    // Vowel row.
    label(-1, QStringLiteral("Vowel:"), 19, 18, 22, 8);
    label(-1, QStringLiteral("(SAMPA)"), 15, 29, 30, 8);
    for (int n = 0; n < vowelButtonCount; ++n) {
        const VowelCommand& vowel = vowelCommands[n];
        const int x = vowel.command == 1066 ? 433 : 59 + 34 * n;
        QPushButton* control = button(vowel.command, QLatin1String(vowel.name), x, 14, 30, 16);
        connect(control, &QPushButton::clicked, this, [this, id = vowel.command] { selectVowel(id); });
        vowelButtons_.push_back(control);
    }

    // Titles.
    const QFont headingFont = PanelFonts::verdana(15);
    modelTitleText_ = label(1023, QString(), 78, 35, 167, 22);
    vowelText_ = label(1007, QString(), 280, 35, 167, 22);
    for (QLabel* title : {modelTitleText_, vowelText_}) {
        title->setFont(headingFont);
        title->setWordWrap(false);
        title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }

    // The tract: excitation switches and balance on the left, the area sliders, the lip filter.
    noiseButton_ = button(1001, QStringLiteral("Noise Off"), 12, 70, 41, 16);
    balanceSlider_ = slider(1058, 0, 100, 25, 86, 12, 35);
    glottisButton_ = button(1000, QStringLiteral("Glottis Off"), 12, 123, 41, 16);
    QLabel* slidersCaption = label(1109, QStringLiteral("Area Sliders"), 68, 85, 45, 38);
    slidersCaption->setFont(headingFont);
    for (int n = 0; n < areaSliderCount; ++n) {
        areaSliders_[n] = slider(areaSliderIds[n], 0, areaSliderRange - 1, 116 + 18 * n, 66, 16, 78);
        // The section numbers: a little wider than the 8 units they were given, so that the
        // two-digit numbers are never clipped; centred on the same point.
        label(n == 0 ? 1005 : 1027 + n, QString::number(n + 1), 118 + 18 * n, 144, 12, 8, Qt::AlignHCenter);
    }
    label(-1, QStringLiteral("Area Section"), 12, 144, 42, 8);
    label(-1, QStringLiteral("Glottis"), 80, 129, 24, 8);
    label(-1, QStringLiteral("Lips"), 413, 129, 14, 8);
    lipFilterButton_ = button(1099, QStringLiteral("Lip Filter On"), 397, 98, 46, 14);
    lipFilterSwitch_ = std::make_unique<LipFilterSwitch>(lipFilterButton_);
    // The velum, in the free corner above the lip filter button.
    velum_ = new VelumControl(settings_.velumArea, this);
    velum_->setGeometry(units_.rect(388, 67, 62, 26));
    // The paranasal sinuses of the next run's nasal tract, below the lip filter button.
    sinusesBox_ = new QCheckBox(QStringLiteral("Sinuses"), this);
    sinusesBox_->setObjectName(QStringLiteral("sinuses"));
    sinusesBox_->setGeometry(units_.rect(397, 115, 46, 10));
    sinusesBox_->setFocusPolicy(Qt::NoFocus);
    sinusesBox_->setToolTip(QStringLiteral(
        "Paranasal sinuses on the nasal tract for the next run: side cavities that lower the nasal "
        "murmur and add a resonance and an anti-resonance near 500 Hz (heard with the velum open)"));
    // The piriform fossae of the next run's larynx tube, in the free corner below the lips' label.
    piriformBox_ = new QCheckBox(QStringLiteral("Piriform"), this);
    piriformBox_->setObjectName(QStringLiteral("piriform"));
    piriformBox_->setGeometry(units_.rect(397, 139, 50, 10));
    piriformBox_->setFocusPolicy(Qt::NoFocus);
    piriformBox_->setToolTip(QStringLiteral(
        "Piriform fossae beside the larynx tube for the next run (physical acoustics): a closed side "
        "branch near the glottis that lowers F2 of the back vowels and adds an anti-resonance at 4-5 kHz"));

    // Volume.
    label(-1, QStringLiteral("Volume"), 470, 45, 24, 8);
    volumeText_ = label(1003, QString(), 468, 58, 28, 8, Qt::AlignHCenter);
    volumeSlider_ = slider(1002, 0, 100, 472, 68, 21, 74);
    muteBox_ = new QCheckBox(QStringLiteral("Mute"), this);
    place(muteBox_, 1100, 466, 145, 32, 10);

    // Sampling rate and dimension.
    static const char* const rateNames[] = {"22.05 kHz", "44.1 kHz", "88.2 kHz", "176.4 kHz"};
    static const int rateIds[] = {1087, 1088, 1089, 1092};
    static const int rateWidths[] = {49, 45, 45, 49};
    auto* rateGroup = new QButtonGroup(this);
    for (int k = 0; k < 4; ++k) {
        rateRadios_[k] = radio(rateIds[k], QLatin1String(rateNames[k]), 12, 172 + 11 * k, rateWidths[k], 10);
        rateGroup->addButton(rateRadios_[k], k);
        connect(rateRadios_[k], &QRadioButton::clicked, this, &ControlPanel::selectRate);
    }
    auto* dimensionGroup = new QButtonGroup(this);
    for (int d = 0; d < 2; ++d) {
        dimensionRadios_[d] =
            radio(1090 + d, d == 0 ? QStringLiteral("1D") : QStringLiteral("2D"), 78, 172 + 11 * d, 25, 10);
        dimensionGroup->addButton(dimensionRadios_[d], d);
        connect(dimensionRadios_[d], &QRadioButton::clicked, this, [this, d] { selectDimension(d); });
    }

    // Area power: the slider, the exponent drawn above and to the right of an "r".
    areaPowerSlider_ = slider(1095, 0, 12, 127, 171, 14, 39);
    areaPowerText_ = label(1096, QString(), 149, 175, 22, 8);
    areaPowerText_->setFont(PanelFonts::verdana(10));
    areaPowerText_->setWordWrap(false);
    // The 10 pt exponent is taller than the 8 units it was given; let it keep its full height.
    areaPowerText_->resize(areaPowerText_->width(),
                           std::max(areaPowerText_->height(), areaPowerText_->fontMetrics().height()));
    // The "r" stands 2 units further right than first drawn, clear of the slider it follows.
    QLabel* symbol = label(1097, QStringLiteral("r"), 141, 184, 20, 26, Qt::AlignHCenter);
    symbol->setFont(PanelFonts::verdana(20));

    // The model diagram, at its own size.
    picture_ = new QLabel(this);
    picture_->setObjectName(QStringLiteral("1108"));
    picture_->move(units_.x(192), units_.y(164));
    picture_->resize(chainPicture_.size());

    // Spacing and junction readouts.
    static const char* const readoutNames[] = {"Waveguide:", "Vocal Tract:", "Nasal Tract:", "Total:"};
    std::array<QLabel*, 4> readouts{};
    for (int r = 0; r < 4; ++r) {
        const int y = 173 + 11 * r;
        const int x = r == 3 ? 349 : 328;
        label(-1, QLatin1String(readoutNames[r]), x, y, 371 - x, 8);
        readouts[r] = label(1101 + r, QString(), 371, y, 54, 8);
        readouts[r]->setWordWrap(false);
    }
    spacingText_ = readouts[0];
    tractJunctionsText_ = readouts[1];
    nasalJunctionsText_ = readouts[2];
    totalJunctionsText_ = readouts[3];

    // Output and the two main buttons.
    writeWavBox_ = new QCheckBox(QStringLiteral("Write .wav Out"), this);
    place(writeWavBox_, 1105, 431, 162, 63, 10);
    runStopButton_ = button(1, QStringLiteral("Run / Stop"), 431, 174, 71, 25);
    runStopButton_->setDefault(true);
    quitButton_ = button(2, QStringLiteral("Quit"), 431, 205, 71, 14);

    // The analysis window's button at the right end of the status row. It takes no keyboard
    // focus, so the tab order and Enter (Run / Stop) stay as they are; the key "a" opens it too.
    analysisButton_ = new QPushButton(QStringLiteral("Analysis"), this);
    analysisButton_->setAutoDefault(false);
    analysisButton_->setObjectName(QStringLiteral("analysis"));
    analysisButton_->setGeometry(units_.rect(431, 225, 71, 14));
    analysisButton_->setFocusPolicy(Qt::NoFocus);
    analysisButton_->setAutoDefault(false);
    analysisButton_->setToolTip(QStringLiteral("Tract shape, spectrum, formants and vowel chart (key a)"));
    connect(analysisButton_, &QPushButton::clicked, this, &ControlPanel::showAnalysis);
    // The voice window's button beside it, likewise out of the tab order; the key "v" opens it.
    voiceButton_ = new QPushButton(QStringLiteral("Voice"), this);
    voiceButton_->setObjectName(QStringLiteral("voice"));
    voiceButton_->setGeometry(units_.rect(385, 225, 42, 14));
    voiceButton_->setFocusPolicy(Qt::NoFocus);
    voiceButton_->setAutoDefault(false);
    voiceButton_->setToolTip(QStringLiteral("Live pitch, voice quality, keyboard and MIDI input (key v)"));
    connect(voiceButton_, &QPushButton::clicked, this, &ControlPanel::showVoice);

    // The acoustics of the next run, beside the Analysis button: classic (unticked, the default)
    // or physical (yielding walls, wall losses, the lips' radiation load). Chosen while stopped.
    physicalBox_ = new QCheckBox(QStringLiteral("Physical"), this);
    physicalBox_->setObjectName(QStringLiteral("acoustics"));
    physicalBox_->setGeometry(units_.rect(331, 226, 50, 12));
    physicalBox_->setFocusPolicy(Qt::NoFocus);
    physicalBox_->setToolTip(QStringLiteral(
        "Physical acoustics for the next run: yielding walls, wall losses, the lips' radiation "
        "load and the radiated sound (unticked: the classic model)"));

    // Whose tract the next run computes, beside the acoustics box: the measured man's, or the same
    // shapes as a woman's or a child's (shorter, the pharynx more than the mouth). Choosing one
    // moves the live voice to that speaker's pitch.
    speakerBox_ = new QComboBox(this);
    speakerBox_->setObjectName(QStringLiteral("speaker"));
    speakerBox_->addItems({QStringLiteral("Man"), QStringLiteral("Woman"), QStringLiteral("Child")});
    speakerBox_->setGeometry(units_.rect(276, 225, 52, 14));
    speakerBox_->setFocusPolicy(Qt::NoFocus);
    speakerBox_->setToolTip(QStringLiteral(
        "Speaker for the next run: a man's tract (the measured shapes), a woman's or a child's (shorter, "
        "the pharynx more than the mouth, and narrower); moves the live voice's pitch to 110, 220 or 240 "
        "Hz"));
    connect(speakerBox_, &QComboBox::currentIndexChanged, this, [this](int index) {
        settings_.voice.pitchHz = static_cast<float>(SpeakerScale::of(speakerAt(index)).pitchHz);
    });

    // The status line has a row of its own, five lines high, so that the longest messages (where
    // the recording went and where the inputs came from, with their paths) are read whole; its right end
    // holds the Speak window's button, out of the tab order like the others; the key "s" opens it too.
    status_ = new StatusLine(this);
    status_->setGeometry(units_.rect(7, 243, 411, 41));
    speakButton_ = new QPushButton(QStringLiteral("Speak"), this);
    speakButton_->setObjectName(QStringLiteral("speak"));
    speakButton_->setGeometry(units_.rect(431, 244, 71, 14));
    speakButton_->setFocusPolicy(Qt::NoFocus);
    speakButton_->setAutoDefault(false);
    speakButton_->setToolTip(
        QStringLiteral("Type phonemes (\"A s A\") and hear them live from airflow, once or looped (key s)"));
    connect(speakButton_, &QPushButton::clicked, this, &ControlPanel::showSpeak);

    // Commands.
    connect(runStopButton_, &QPushButton::clicked, this, &ControlPanel::runStop);
    connect(quitButton_, &QPushButton::clicked, this, &ControlPanel::quit);
    connect(glottisButton_, &QPushButton::clicked, this, &ControlPanel::toggleGlottis);
    connect(noiseButton_, &QPushButton::clicked, this, &ControlPanel::toggleNoise);
    connect(lipFilterButton_, &QPushButton::clicked, this, &ControlPanel::toggleLipFilter);
    connect(physicalBox_, &QCheckBox::toggled, this, &ControlPanel::showLipFilterUse);
    connect(physicalBox_, &QCheckBox::toggled, this, &ControlPanel::showAreaPowerUse);
    connect(muteBox_, &QCheckBox::clicked, this, &ControlPanel::toggleMute);
    connect(writeWavBox_, &QCheckBox::clicked, this, &ControlPanel::toggleWriteOutput);
    for (QSlider* control : findChildren<QSlider*>())
        connect(control, &QSlider::valueChanged, this, [this, control] { onSlider(control); });
}

void ControlPanel::setUpTabOrder() {
    std::vector<QWidget*> order = {runStopButton_};
    order.insert(order.end(), rateRadios_.begin(), rateRadios_.end());
    order.push_back(quitButton_);
    order.push_back(glottisButton_);
    order.push_back(volumeSlider_);
    std::vector<QSlider*> byIdentifier(areaSliders_.begin(), areaSliders_.end());
    std::sort(byIdentifier.begin(), byIdentifier.end(),
              [](QSlider* a, QSlider* b) { return a->objectName().toInt() < b->objectName().toInt(); });
    order.insert(order.end(), byIdentifier.begin(), byIdentifier.end());
    order.insert(order.end(), vowelButtons_.begin(), vowelButtons_.end());
    order.insert(order.end(), dimensionRadios_.begin(), dimensionRadios_.end());
    order.push_back(areaPowerSlider_);
    order.push_back(noiseButton_);
    order.push_back(lipFilterButton_);
    order.push_back(velum_->slider());  // above the lip filter button
    order.push_back(balanceSlider_);
    order.push_back(muteBox_);
    order.push_back(writeWavBox_);
    for (std::size_t i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
}

void ControlPanel::initialiseValues() {
    picture_->setPixmap(chainPicture_);
    rateRadios_[1]->setChecked(true);       // 44.1 kHz
    dimensionRadios_[0]->setChecked(true);  // 1D

    RunSetup::setStartUpGeometry(settings_, &sliderMailbox_);

    // Positions set here are initial values, not user moves.
    for (QSlider* control : findChildren<QSlider*>()) control->blockSignals(true);
    balanceSlider_->setValue(100);  // bottom: glottal excitation only
    for (QSlider* control : areaSliders_) control->setValue(0);
    volumeSlider_->setValue(50);
    areaPowerSlider_->setValue(8);
    for (QSlider* control : findChildren<QSlider*>()) control->blockSignals(false);

    areaPowerText_->setText(
        QString::asprintf("%0.2f", static_cast<double>(areaPowerAt(areaPowerSlider_->value()))));
    volumeText_->setText(QString::asprintf("%d %%", 100 - volumeSlider_->value()));
    vowelText_->setText(vowelCaption(startingVowel));
    modelTitleText_->setText(QStringLiteral("1D Waveguide Chain"));
    updateReadouts();
    showStartingShape();
    showLipFilterUse();
    showAreaPowerUse();
}

TractModel* ControlPanel::model() const {
    return engine_ ? engine_->model() : nullptr;
}

int ControlPanel::rateIndex() const {
    for (int k = 0; k < 4; ++k)
        if (rateRadios_[k]->isChecked()) return k;
    return -1;
}

int ControlPanel::dimensionIndex() const {
    for (int d = 0; d < 2; ++d)
        if (dimensionRadios_[d]->isChecked()) return d;
    return -1;
}

float ControlPanel::areaPowerAt(int position) const {
    // Top of the slider 4.0, bottom 1.0, in quarter steps.
    return static_cast<float>((12 - position) * 0.25 + 1.0);
}

void ControlPanel::applyGain() {
    // The volume slider runs from full volume at the top to silence at the bottom. The output is
    // also scaled by the area power, which roughly evens out the loudness of the different powers
    // (in the classic acoustics; the physical ones ignore the power).
    if (TractModel* tract = model())
        tract->setGain(RunSetup::outputGain(settings_, 100 - volumeSlider_->value()));
}

void ControlPanel::showAreaPowerUse() {
    // The physical acoustics take a section's impedance from its area; the power does not apply.
    const bool physical = physicalBox_->isChecked();
    areaPowerSlider_->setEnabled(!physical);
    areaPowerSlider_->setToolTip(physical
                                     ? QStringLiteral("Area power does not apply in the physical acoustics: "
                                                      "a section's impedance follows its area")
                                     : QString());
}

void ControlPanel::setRadiosEnabled(bool enabled) {
    for (QRadioButton* radio : dimensionRadios_) radio->setEnabled(enabled);
    for (QRadioButton* radio : rateRadios_) radio->setEnabled(enabled);
    physicalBox_->setEnabled(enabled);
    sinusesBox_->setEnabled(enabled);
    piriformBox_->setEnabled(enabled);
    speakerBox_->setEnabled(enabled);
}

void ControlPanel::showLipFilterUse() {
    lipFilterSwitch_->showFor(dimensionIndex() + 1,
                              physicalBox_->isChecked() ? Acoustics::Physical : Acoustics::Classic);
}

void ControlPanel::setStatus(const QString& text) {
    statusText_ = text;
    status_->showMessage(text);
}

// --- Commands -------------------------------------------------------------------------------

void ControlPanel::runStop() {
    if (running_) {
        running_ = false;
        emit runEnding();
        // Closing the stream waits for the last audio callback; the model then writes its
        // recording and says what went wrong with it. No glide can post slider positions after this.
        std::string recording = engine_->finishRecording();
        if (recording.empty() && recordingPlace_.movedAway() && writeWavBox_->isChecked())
            recording = "The recording was saved to " + recordingPlace_.path.string() + ".";
        engine_.reset();
        workingShape_ = nullptr;
        mailboxTimer_->stop();
        drainSliderMailbox();
        setRadiosEnabled(true);
        setStatus(QString::fromStdString(recording));
        return;
    }

    running_ = true;
    RunSetup::setSourceConstants(settings_);
    settings_.glottalMix = static_cast<float>(balanceSlider_->value() * 0.01f);
    settings_.sampleRate = static_cast<std::uint32_t>(22050.0 * std::pow(2.0, rateIndex()));
    settings_.dimension = static_cast<std::uint16_t>(dimensionIndex() + 1);
    settings_.areaPower = areaPowerAt(areaPowerSlider_->value());
    settings_.acoustics = physicalBox_->isChecked() ? Acoustics::Physical : Acoustics::Classic;
    settings_.sinuses = sinusesBox_->isChecked();
    settings_.piriformFossae = piriformBox_->isChecked();
    settings_.speaker = speakerAt(speakerBox_->currentIndex());
    // The previous run's shape died with its model; only a model that is built sets this again.
    settings_.currentArea = nullptr;
    // Before the stream starts: the first callbacks must not record with the last run's choice.
    settings_.writeOutput = writeWavBox_->isChecked();
    recordingPlace_ = RecordingPlace::choose("Output.wav");
    settings_.recordingPath = recordingPlace_.path.string();

    if (audioLibrary_) audioLibrary_->waitUntilReady();
    engine_ = std::make_unique<SynthEngine>();
    engine_->start(&settings_, output_);
    // Sound may already be playing from here on.
    applyGain();

    workingShape_ = model() ? settings_.currentArea : nullptr;
    RunSetup::setSliderGeometry(settings_);
    showAreaShape();
    // Every run starts from the same open shape: the label names what sounds, not the last button.
    if (workingShape_) vowelText_->setText(vowelCaption(startingVowel));
    setRadiosEnabled(false);
    if (TractModel* tract = model()) tract->muted = muteBox_->isChecked();

    QStringList problems;
    if (recordingPlace_.movedAway() && settings_.writeOutput)
        problems << QString::fromStdString(recordingPlace_.note);
    for (const std::string& problem : engine_->problems()) problems << QString::fromStdString(problem);
    for (const std::string& note : engine_->notes()) problems << QString::fromStdString(note);
    setStatus(problems.join(QStringLiteral("  ")));
    mailboxTimer_->start();
    emit runStarted(engine_.get());
}

void ControlPanel::quit() {
    if (analysisWindow_) analysisWindow_->close();
    if (voiceWindow_) voiceWindow_->close();
    if (speakWindow_) speakWindow_->close();
    // The engine goes first: its model posts into the slider mailbox until the stream is closed.
    if (engine_) emit runEnding();
    engine_.reset();
    workingShape_ = nullptr;
    running_ = false;
    mailboxTimer_->stop();
    settings_.areaSliders = nullptr;
    done(QDialog::Accepted);
}

void ControlPanel::reject() {
    quit();
}

void ControlPanel::closeEvent(QCloseEvent* event) {
    quit();
    event->accept();
}

void ControlPanel::toggleGlottis() {
    if (!running_) return;
    if (settings_.glottisOn) {
        settings_.glottisOn = false;
        glottisButton_->setText(QStringLiteral("Glottis Off"));
    } else {
        // Restart the pulse train at the beginning of its table, then let it sound.
        if (TractModel* tract = model()) tract->glottalPos = 0;
        settings_.glottisOn = true;
        glottisButton_->setText(QStringLiteral("Glottis On"));
    }
}

void ControlPanel::toggleNoise() {
    if (!running_) return;
    if (settings_.noiseOn) {
        settings_.noiseOn = false;
        noiseButton_->setText(QStringLiteral("Noise Off"));
    } else {
        if (TractModel* tract = model()) tract->noisePos = 0;
        settings_.noiseOn = true;
        noiseButton_->setText(QStringLiteral("Noise On"));
    }
}

void ControlPanel::toggleLipFilter() {
    if (!running_) return;
    const bool on = !settings_.lipFilterOn;
    settings_.lipFilterOn = on;
    lipFilterButton_->setText(on ? QStringLiteral("Lip Filter On") : QStringLiteral("Lip Filter Off"));
}

void ControlPanel::toggleMute() {
    // The check box has already flipped itself; Run applies it to the next model.
    if (!running_) return;
    if (TractModel* tract = model()) tract->muted = muteBox_->isChecked();
}

void ControlPanel::toggleWriteOutput() {
    // While stopped the box alone remembers the choice; Run copies it into the settings.
    if (!running_) return;
    settings_.writeOutput = writeWavBox_->isChecked();
}

void ControlPanel::selectVowel(int command) {
    const VowelCommand* found = findVowelCommand(command);
    if (found == nullptr) return;
    if (running_ && engine_) engine_->changeVowel(found->vowelIndex, glideTime_);
    vowelText_->setText(vowelCaption(found->name));
}

void ControlPanel::selectDimension(int index) {
    updateReadouts();
    showStartingShape();
    const bool chain = index == 0;
    picture_->setPixmap(chain ? chainPicture_ : meshPicture_);
    showLipFilterUse();
    modelTitleText_->setText(chain ? QStringLiteral("1D Waveguide Chain")
                                   : QStringLiteral("2D Waveguide Mesh"));
}

void ControlPanel::selectRate() {
    updateReadouts();
    showStartingShape();
}

void ControlPanel::onKey(const QString& text) {
    if (text == QLatin1String("a")) {
        showAnalysis();
        return;
    }
    if (text == QLatin1String("v")) {
        showVoice();
        return;
    }
    if (text == QLatin1String("s")) {
        showSpeak();
        return;
    }
    if (!running_) return;
    if (text == QLatin1String("g"))
        toggleGlottis();
    else if (text == QLatin1String("n"))
        toggleNoise();
    else if (text == QLatin1String("m"))
        muteBox_->click();  // flips the box, then toggleMute
}

void ControlPanel::showAnalysis() {
    if (!analysisWindow_) {
        analysisWindow_ = new AnalysisWindow(this);
        connect(this, &ControlPanel::runStarted, analysisWindow_,
                [this](SynthEngine* engine) { analysisWindow_->setEngine(engine, &settings_); });
        connect(this, &ControlPanel::runEnding, analysisWindow_,
                [this] { analysisWindow_->setEngine(nullptr, nullptr); });
        if (engine_) analysisWindow_->setEngine(engine_.get(), &settings_);
        SideWindowPlacement::moveBeside(*this, *analysisWindow_, {voiceWindow_, speakWindow_});
    }
    analysisWindow_->show();
    analysisWindow_->raise();
    analysisWindow_->activateWindow();
}

void ControlPanel::showVoice() {
    if (!voiceWindow_) {
        voiceWindow_ = new VoiceWindow(settings_, this);
        // A MIDI controller moves the panel's own sliders, which then act as if dragged.
        connect(voiceWindow_, &VoiceWindow::areaSliderRequested, this, [this](int index, int position) {
            if (index >= 0 && index < areaSliderCount) areaSliders_[index]->setValue(position);
        });
        connect(voiceWindow_, &VoiceWindow::volumeRequested, this,
                [this](int percent) { volumeSlider_->setValue(100 - percent); });
        connect(voiceWindow_, &VoiceWindow::glottisChanged, this, [this](bool on) {
            glottisButton_->setText(on ? QStringLiteral("Glottis On") : QStringLiteral("Glottis Off"));
        });
        SideWindowPlacement::moveBeside(*this, *voiceWindow_, {analysisWindow_, speakWindow_});
    }
    voiceWindow_->show();
    voiceWindow_->raise();
    voiceWindow_->activateWindow();
}

void ControlPanel::showSpeak() {
    if (!speakWindow_) {
        speakWindow_ = new SpeakWindow(settings_, this);
        connect(this, &ControlPanel::runStarted, speakWindow_,
                [this](SynthEngine* engine) { speakWindow_->setEngine(engine); });
        connect(this, &ControlPanel::runEnding, speakWindow_, [this] { speakWindow_->setEngine(nullptr); });
        connect(speakWindow_, &SpeakWindow::message, this, &ControlPanel::setStatus);
        connect(speakWindow_, &SpeakWindow::glottisChanged, this, [this](bool on) {
            glottisButton_->setText(on ? QStringLiteral("Glottis On") : QStringLiteral("Glottis Off"));
        });
        if (engine_) speakWindow_->setEngine(engine_.get());
        SideWindowPlacement::moveBeside(*this, *speakWindow_, {voiceWindow_, analysisWindow_});
    }
    speakWindow_->show();
    speakWindow_->raise();
    speakWindow_->activateWindow();
}

bool ControlPanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        // A key event goes first to the focused control and then, while nobody accepts it, up
        // through its parents; act on the first delivery only.
        QWidget* focus = QApplication::focusWidget();
        const bool firstDelivery = focus ? widget == focus : widget->isWindow();
        if (firstDelivery && widget->window() == this) onKey(static_cast<QKeyEvent*>(event)->text());
    }
    return false;  // the control receives the key as usual
}

// --- Sliders and readouts -------------------------------------------------------------------

void ControlPanel::onSlider(QSlider* slider) {
    const int position = slider->value();
    if (slider == volumeSlider_) {
        if (running_) applyGain();
        volumeText_->setText(QString::asprintf("%d %%", 100 - position));
        return;
    }
    if (slider == areaPowerSlider_) {
        const float power = areaPowerAt(position);
        settings_.areaPower = power;
        areaPowerText_->setText(QString::asprintf("%0.2f", static_cast<double>(power)));
        if (!running_) showStartingShape();
        if (!running_ || !model()) return;
        engine_->refreshShape();  // the model recomputes its impedances under the engine lock
        applyGain();
        settings_.sliderScale = AreaSliderMapping::sliderScale(settings_.maxArea, settings_.minArea, power,
                                                               settings_.sliderRange);
        showAreaShape();
        return;
    }
    if (!running_) return;  // before Run the sliders only move
    if (slider == balanceSlider_) {
        settings_.glottalMix = static_cast<float>(position * 0.01f);
        return;
    }
    const auto area = std::find(areaSliders_.begin(), areaSliders_.end(), slider);
    if (area != areaSliders_.end())
        applySectionSlider(static_cast<int>(area - areaSliders_.begin()), position);
}

void ControlPanel::applySectionSlider(int index, int position) {
    if (!model()) return;
    const float value = AreaSliderMapping::valueFor(position, settings_.sliderScale, settings_.areaPower,
                                                    settings_.sliderRange);
    if (!(value > 0.0f)) return;  // no usable scale: leave the shape alone
    // A slider sets the one profile point at the start of its stretch of the tract; a short glide
    // of 10 ms keeps the change free of clicks.
    const auto point = static_cast<std::uint16_t>(settings_.sectionsPerSlider * static_cast<float>(index));
    engine_->setSectionArea(value, point, 0.01f);
}

void ControlPanel::showAreaShape() {
    if (!engine_ || !workingShape_) return;
    std::array<int, areaSliderCount> positions{};
    const float power = settings_.areaPower;
    const float scale = settings_.sliderScale;
    {
        // The audio thread rewrites the working shape during glides: read it under the lock.
        std::lock_guard<EngineLock> guard(engine_->lock());
        for (int i = 0; i < areaSliderCount; ++i) {
            const float x = static_cast<float>(i) * settings_.sectionsPerSlider;
            positions[i] = AreaSliderMapping::positionFor(
                AreaSliderMapping::poweredValueAt(*workingShape_, x, power), scale, settings_.sliderRange);
        }
    }
    for (int i = 0; i < areaSliderCount; ++i) {
        const QSignalBlocker quiet(areaSliders_[i]);  // showing the shape is not a user move
        areaSliders_[i]->setValue(positions[i]);
    }
}

void ControlPanel::showStartingShape() {
    if (running_) return;
    const std::array<int, RunSetup::sliderCount> positions =
        StartingSliders::positions(settings_, static_cast<unsigned>(dimensionIndex() + 1),
                                   static_cast<std::uint32_t>(22050.0 * std::pow(2.0, rateIndex())),
                                   areaPowerAt(areaPowerSlider_->value()));
    for (int i = 0; i < areaSliderCount; ++i) {
        const QSignalBlocker quiet(areaSliders_[i]);  // showing the shape is not a user move
        areaSliders_[i]->setValue(positions[static_cast<std::size_t>(i)]);
    }
}

void ControlPanel::drainSliderMailbox() {
    std::array<std::int32_t, SliderMailbox::capacity> positions{};
    const int count = std::min(sliderMailbox_.take(positions), areaSliderCount);
    for (int i = 0; i < count; ++i) {
        const QSignalBlocker quiet(areaSliders_[i]);
        areaSliders_[i]->setValue(std::clamp<int>(positions[i], 0, areaSliderRange - 1));
    }
}

void ControlPanel::updateReadouts() {
    const WaveguideReadouts readouts = WaveguideReadouts::compute(dimensionIndex(), rateIndex(), settings_);
    spacingText_->setText(QString::asprintf("%0.2f mm", readouts.spacingMetres * 1000.0));
    tractJunctionsText_->setText(QString::asprintf("%d Junctions", readouts.tractJunctions));
    nasalJunctionsText_->setText(QString::asprintf("%d Junctions", readouts.nasalJunctions));
    totalJunctionsText_->setText(QString::asprintf("%d Junctions", readouts.totalJunctions()));
}
