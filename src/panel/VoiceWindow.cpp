/*
 * A window for the glottal source with these parts: source choice, a pitch slider, an on-screen
 * keyboard, voice-quality sliders and a MIDI input picker. Slider moves write straight into the
 * shared voice settings. Keys from the screen and from MIDI both pass through handlers that feed a
 * controller mailbox. A 33 ms timer calls refresh, which does three things: it passes queued
 * slider and volume requests on as signals, it moves the controls to settings that MIDI changed
 * (without writing them back), and it reports when the glottis turns on or off. The MIDI input is
 * created only when it is first needed.
 */
#include "panel/VoiceWindow.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "control/MidiInput.h"
#include "panel/PianoKeyboard.h"
#include "settings/SynthSettings.h"

namespace {

// About thirty refreshes a second. This is how often the mailbox is drained and the controls
// follow the settings.
constexpr int refreshIntervalMs = 33;
// The pitch slider: tenths of a semitone from C2 (65.4 Hz) to C6 (1046.5 Hz).
constexpr int lowestSliderNote = 36;
// 480 tenths of a semitone make 4 octaves, from note 36 to note 84.
constexpr int pitchSteps = 480;

// Each 120 positions doubles the pitch. Position 120 gives twice C2's frequency, about 130.8 Hz,
// and position 480 gives C6.
double sliderHz(int position) {
    return MidiVoiceControl::noteHz(lowestSliderNote) * std::pow(2.0, position / 120.0);
}

// The inverse of sliderHz, clamped to the slider's range. A pitch below C2 maps to 0 and one above
// C6 maps to 480. A hz of zero or less makes log2 non-finite, so the clamp decides what that case
// gives.
int sliderPosition(double hz) {
    const double steps = 120.0 * std::log2(hz / MidiVoiceControl::noteHz(lowestSliderNote));
    return static_cast<int>(std::lround(std::clamp(steps, 0.0, static_cast<double>(pitchSteps))));
}

QSlider* horizontal(QWidget* parent, const char* name, int maximum) {
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(QLatin1String(name));
    slider->setRange(0, maximum);
    return slider;
}

}  // namespace

// Gives the nearest equal-tempered note and octave, and adds the offset in cents when it is not
// zero. For example, 440 Hz gives note 69.0, shown as "A4". 445 Hz gives note 69.196, shown as "A4
// +20".
QString VoiceWindow::noteName(double hz) {
    static const char* const names[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    // The negated test also catches NaN, which then shows as "-", like zero and negative pitches
    // do.
    if (!(hz > 0.0)) return QStringLiteral("-");
    const double note = 69.0 + 12.0 * std::log2(hz / 440.0);
    const int nearest = static_cast<int>(std::lround(note));
    const int cents = static_cast<int>(std::lround(100.0 * (note - nearest)));
    QString text =
        QStringLiteral("%1%2").arg(QLatin1String(names[((nearest % 12) + 12) % 12])).arg(nearest / 12 - 1);
    if (cents != 0)
        text += QStringLiteral(" %1%2").arg(cents > 0 ? QStringLiteral("+") : QString()).arg(cents);
    return text;
}

// Both key handlers share the same settings and mailbox, so screen keys and MIDI keys act on the
// voice in the same way.
VoiceWindow::VoiceWindow(SynthSettings& settings, QWidget* parent)
    : QWidget(parent, Qt::Window),
      settings_(settings),
      screenKeys_(settings, &mailbox_),
      midiKeys_(settings, &mailbox_) {
    setWindowTitle(tr("Phonarium - Voice"));
    setObjectName(QStringLiteral("voiceWindow"));
    buildControls();
    showValues();
    // This is the starting point for refresh's change test. Without it, the first tick could emit
    // glottisChanged even when nothing changed.
    lastGlottis_ = settings_.glottisOn;
    timer_ = new QTimer(this);
    timer_->setInterval(refreshIntervalMs);
    connect(timer_, &QTimer::timeout, this, &VoiceWindow::refresh);
    timer_->start();
}

VoiceWindow::~VoiceWindow() {
    // Close the input before the voice control it calls goes away.
    midi_.reset();
}

void VoiceWindow::buildControls() {
    VoiceSettings& voice = settings_.voice;

    // Source.
    recordedButton_ = new QRadioButton(tr("Recorded (110 Hz pulse train)"), this);
    recordedButton_->setObjectName(QStringLiteral("recorded"));
    liveButton_ = new QRadioButton(tr("Live voice"), this);
    liveButton_->setObjectName(QStringLiteral("live"));
    auto* sources = new QButtonGroup(this);
    sources->addButton(recordedButton_);
    sources->addButton(liveButton_);
    // Only the live button writes the setting. Unchecking it, which happens when recorded is
    // chosen, sets live to false.
    connect(liveButton_, &QRadioButton::toggled, this, [this](bool on) { settings_.voice.live = on; });
    auto* sourceRow = new QHBoxLayout;
    sourceRow->addWidget(new QLabel(tr("Glottal source:"), this));
    sourceRow->addWidget(recordedButton_);
    sourceRow->addWidget(liveButton_);
    sourceRow->addStretch(1);

    // Pitch and keyboard.
    pitchSlider_ = horizontal(this, "pitch", pitchSteps);
    pitchText_ = new QLabel(this);
    pitchText_->setObjectName(QStringLiteral("pitchText"));
    // Sized for the widest text showPitch can produce, so the row does not shift as the pitch
    // changes.
    pitchText_->setMinimumWidth(QFontMetrics(font()).horizontalAdvance(QStringLiteral("0000.0 Hz  C#4 -50")) +
                                8);
    connect(pitchSlider_, &QSlider::valueChanged, this, &VoiceWindow::setPitchFromSlider);
    auto* pitchRow = new QHBoxLayout;
    pitchRow->addWidget(new QLabel(tr("Pitch"), this));
    pitchRow->addWidget(pitchSlider_, 1);
    pitchRow->addWidget(pitchText_);

    keyboard_ = new PianoKeyboard(this);
    keyboard_->setLowestNote(48);
    connect(keyboard_, &PianoKeyboard::notePressed, this, [this](int note) {
        // These are MIDI note-on (0x90, velocity 100) and note-off (0x80) status bytes, handled as
        // a MIDI device's would be. Calling refresh at once moves the pitch slider without waiting
        // for the next tick.
        screenKeys_.handle(0x90, static_cast<std::uint8_t>(note), 100);
        refresh();
    });
    connect(keyboard_, &PianoKeyboard::noteReleased, this, [this](int note) {
        screenKeys_.handle(0x80, static_cast<std::uint8_t>(note), 0);
        refresh();
    });
    auto* down = new QPushButton(tr("Octave -"), this);
    auto* up = new QPushButton(tr("Octave +"), this);
    down->setObjectName(QStringLiteral("octaveDown"));
    up->setObjectName(QStringLiteral("octaveUp"));
    connect(down, &QPushButton::clicked, this,
            [this] { keyboard_->setLowestNote(std::max(24, keyboard_->lowestNote() - 12)); });
    connect(up, &QPushButton::clicked, this,
            [this] { keyboard_->setLowestNote(std::min(84, keyboard_->lowestNote() + 12)); });
    auto* octaves = new QVBoxLayout;
    octaves->addWidget(up);
    octaves->addWidget(down);
    octaves->addStretch(1);
    auto* keys = new QHBoxLayout;
    keys->addWidget(keyboard_, 1);
    keys->addLayout(octaves);

    // Voice quality and the rest.
    qualitySlider_ = horizontal(this, "quality", 240);  // Rd 0.30 .. 2.70 in hundredths
    qualityText_ = new QLabel(this);
    // Each step is 0.01 of Rd above kMinRd. The slider's 240 steps span 2.4 of Rd.
    connect(qualitySlider_, &QSlider::valueChanged, this, [this](int v) {
        settings_.voice.rd = static_cast<float>(VoiceSettings::kMinRd + 0.01 * v);
        showValues();
    });
    breathSlider_ = horizontal(this, "breath", 100);
    breathText_ = new QLabel(this);
    connect(breathSlider_, &QSlider::valueChanged, this, [this](int v) {
        settings_.voice.aspiration = static_cast<float>(0.01 * v);
        showValues();
    });
    vibratoRateSlider_ = horizontal(this, "vibratoRate", 100);    // 0 .. 10 Hz in tenths
    vibratoDepthSlider_ = horizontal(this, "vibratoDepth", 100);  // 0 .. 1 semitone in hundredths
    vibratoText_ = new QLabel(this);
    connect(vibratoRateSlider_, &QSlider::valueChanged, this, [this](int v) {
        settings_.voice.vibratoHz = static_cast<float>(0.1 * v);
        showValues();
    });
    connect(vibratoDepthSlider_, &QSlider::valueChanged, this, [this](int v) {
        settings_.voice.vibratoSemitones = static_cast<float>(0.01 * v);
        showValues();
    });
    portamentoSlider_ = horizontal(this, "portamento", 100);  // 0 .. 1 s in hundredths
    portamentoText_ = new QLabel(this);
    connect(portamentoSlider_, &QSlider::valueChanged, this, [this](int v) {
        settings_.voice.portamentoSeconds = static_cast<float>(0.01 * v);
        showValues();
    });
    auto* form = new QFormLayout;
    auto row = [this](QSlider* slider, QLabel* text) {
        auto* line = new QHBoxLayout;
        line->addWidget(slider, 1);
        text->setMinimumWidth(
            QFontMetrics(font()).horizontalAdvance(QStringLiteral("00.0 Hz, 0.00 semitone")));
        line->addWidget(text);
        return line;
    };
    form->addRow(tr("Voice quality (pressed .. breathy)"), row(qualitySlider_, qualityText_));
    form->addRow(tr("Breath"), row(breathSlider_, breathText_));
    auto* vibratoLine = new QHBoxLayout;
    vibratoLine->addWidget(vibratoRateSlider_, 1);
    vibratoLine->addWidget(vibratoDepthSlider_, 1);
    vibratoLine->addWidget(vibratoText_);
    form->addRow(tr("Vibrato rate, depth"), vibratoLine);
    form->addRow(tr("Portamento"), row(portamentoSlider_, portamentoText_));

    // MIDI input.
    inputList_ = new QComboBox(this);
    inputList_->setObjectName(QStringLiteral("midiInputs"));
    inputList_->setMinimumContentsLength(24);
    connect(inputList_, &QComboBox::activated, this, &VoiceWindow::chooseInput);
    refreshButton_ = new QPushButton(tr("Refresh"), this);
    refreshButton_->setObjectName(QStringLiteral("midiRefresh"));
    connect(refreshButton_, &QPushButton::clicked, this, &VoiceWindow::refreshInputs);
    midiText_ = new QLabel(tr("MIDI: not connected"), this);
    midiText_->setObjectName(QStringLiteral("midiText"));
    midiText_->setWordWrap(true);
    midiText_->setTextFormat(Qt::PlainText);  // port and client names are shown as they are
    auto* midiRow = new QHBoxLayout;
    midiRow->addWidget(new QLabel(tr("MIDI input"), this));
    midiRow->addWidget(inputList_, 1);
    midiRow->addWidget(refreshButton_);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(sourceRow);
    layout->addLayout(pitchRow);
    layout->addLayout(keys);
    layout->addLayout(form);
    layout->addLayout(midiRow);
    layout->addWidget(midiText_);

    // The controls start where the settings are.
    const QSignalBlocker a(liveButton_), b(pitchSlider_), c(qualitySlider_), d(breathSlider_),
        e(vibratoRateSlider_), f(vibratoDepthSlider_), g(portamentoSlider_);
    (voice.live ? liveButton_ : recordedButton_)->setChecked(true);
    pitchSlider_->setValue(sliderPosition(voice.pitchHz));
    // The inverse of the quality handler: rd equal to kMinRd plus 1.2 gives position 120.
    qualitySlider_->setValue(static_cast<int>(std::lround(100.0 * (voice.rd - VoiceSettings::kMinRd))));
    breathSlider_->setValue(static_cast<int>(std::lround(100.0 * voice.aspiration)));
    vibratoRateSlider_->setValue(static_cast<int>(std::lround(10.0 * voice.vibratoHz)));
    vibratoDepthSlider_->setValue(static_cast<int>(std::lround(100.0 * voice.vibratoSemitones)));
    portamentoSlider_->setValue(static_cast<int>(std::lround(100.0 * voice.portamentoSeconds)));
}

void VoiceWindow::setPitchFromSlider(int position) {
    const double hz = sliderHz(position);
    settings_.voice.pitchHz = static_cast<float>(hz);
    showPitch(hz);
}

void VoiceWindow::showPitch(double hz) {
    pitchText_->setText(QStringLiteral("%1 Hz  %2").arg(hz, 0, 'f', 1).arg(noteName(hz)));
}

void VoiceWindow::showValues() {
    const VoiceSettings& voice = settings_.voice;
    showPitch(voice.pitchHz);
    qualityText_->setText(QStringLiteral("Rd %1").arg(static_cast<double>(voice.rd), 0, 'f', 2));
    breathText_->setText(QStringLiteral("%1").arg(static_cast<double>(voice.aspiration), 0, 'f', 2));
    vibratoText_->setText(QStringLiteral("%1 Hz, %2 semitone")
                              .arg(static_cast<double>(voice.vibratoHz), 0, 'f', 1)
                              .arg(static_cast<double>(voice.vibratoSemitones), 0, 'f', 2));
    portamentoText_->setText(QStringLiteral("%1 ms").arg(std::lround(1000.0 * voice.portamentoSeconds)));
}

void VoiceWindow::refresh() {
    // takeSlider and takeVolume empty each slot. A request that was queued arrives only once, and
    // kNone means nothing is waiting.
    for (int i = 0; i < ControllerMailbox::kSliders; ++i) {
        const int position = mailbox_.takeSlider(i);
        if (position != ControllerMailbox::kNone) emit areaSliderRequested(i, position);
    }
    const int volume = mailbox_.takeVolume();
    if (volume != ControllerMailbox::kNone) emit volumeRequested(volume);

    // What a MIDI keyboard changed shows on the controls (without writing it back): a note
    // chooses the live voice.
    const VoiceSettings& voice = settings_.voice;
    // Both buttons are blocked, so following a change made by MIDI does not write the setting back
    // through the toggled handler.
    if (voice.live.load() != liveButton_->isChecked()) {
        const QSignalBlocker quiet(liveButton_), quieter(recordedButton_);
        (voice.live.load() ? liveButton_ : recordedButton_)->setChecked(true);
    }
    // A slider the user is dragging is left alone. Without this check, each tick would pull it
    // back to the stored value while it is held.
    if (!pitchSlider_->isSliderDown()) {
        const QSignalBlocker quiet(pitchSlider_);
        pitchSlider_->setValue(sliderPosition(voice.pitchHz));
    }
    const auto follow = [](QSlider* slider, double value) {
        if (slider->isSliderDown()) return;
        const QSignalBlocker quiet(slider);
        slider->setValue(static_cast<int>(std::lround(value)));
    };
    follow(qualitySlider_, 100.0 * (voice.rd - VoiceSettings::kMinRd));
    follow(breathSlider_, 100.0 * voice.aspiration);
    follow(vibratoRateSlider_, 10.0 * voice.vibratoHz);
    follow(vibratoDepthSlider_, 100.0 * voice.vibratoSemitones);
    follow(portamentoSlider_, 100.0 * voice.portamentoSeconds);
    // This rewrites every value label on each tick, so changes made from MIDI show up even when no
    // slider moved.
    showValues();

    const bool glottis = settings_.glottisOn;
    // The key lit on the keyboard is the nearest MIDI note to the current pitch, for example 220
    // Hz gives note 57. With the glottis off, -1 is passed.
    keyboard_->setSounding(
        glottis ? static_cast<int>(std::lround(69.0 + 12.0 * std::log2(voice.pitchHz / 440.0))) : -1);
    // Emits only on a change. The tick sees the setting as it is, so a flip back and forth between
    // two ticks goes unseen.
    if (glottis != lastGlottis_) {
        lastGlottis_ = glottis;
        emit glottisChanged(glottis);
    }
}

void VoiceWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The MIDI input is first created and listed when the window is shown. Later showings keep the
    // list as it was.
    if (!midi_) refreshInputs();
}

void VoiceWindow::refreshInputs() {
    if (!midi_) midi_ = std::make_unique<MidiInput>(midiKeys_);
    const QSignalBlocker quiet(inputList_);
    inputList_->clear();
    inputList_->addItem(tr("None"));
    // The list is laid out by position. Index 0 is "None", index 1 is this program's own port, and
    // source n is at index n + 2, which chooseInput relies on.
    inputList_->addItem(tr("Own port \"%1\" (others connect to it)").arg(QLatin1String(MidiInput::kName)));
    // When MIDI is unavailable, only the first two entries are listed and the list is disabled,
    // with the reason shown below it.
    if (!midi_->available()) {
        inputList_->setEnabled(false);
        midiText_->setText(tr("MIDI: %1").arg(QString::fromStdString(midi_->reason())));
        return;
    }
    inputList_->setEnabled(true);
    for (const std::string& name : midi_->sources()) inputList_->addItem(QString::fromStdString(name));
    // When a connection already exists, the status text is left as it was.
    if (midi_->connection().empty())
        midiText_->setText(tr("MIDI (%1): not connected").arg(QString::fromStdString(midi_->systemName())));
}

void VoiceWindow::chooseInput(int index) {
    // This makes sure the input exists. The list is then rebuilt, so its entries match the sources
    // chooseInput indexes into.
    if (!midi_) refreshInputs();
    std::string error;
    bool ok = true;
    // Index -1, meaning no item, closes the input in the same way as "None" does.
    if (index <= 0) {
        midi_->close();
    } else if (index == 1) {
        ok = midi_->openOwnPort(error);
    } else {
        ok = midi_->openSource(index - 2, error);
    }
    // On failure the error is shown and the list goes back to "None", without a signal, so it does
    // not claim a connection that failed.
    if (!ok) {
        midiText_->setText(tr("MIDI: %1").arg(QString::fromStdString(error)));
        const QSignalBlocker quiet(inputList_);
        inputList_->setCurrentIndex(0);
        return;
    }
    midiText_->setText(midi_->connection().empty()
                           ? tr("MIDI (%1): not connected").arg(QString::fromStdString(midi_->systemName()))
                           : tr("MIDI (%1): %2")
                                 .arg(QString::fromStdString(midi_->systemName()),
                                      QString::fromStdString(midi_->connection())));
    // This puts the chosen index back. A rebuild at the start of chooseInput would have reset the
    // selection to the first entry.
    const QSignalBlocker quiet(inputList_);
    inputList_->setCurrentIndex(index);
}
