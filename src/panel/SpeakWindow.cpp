/*
 * Builds the Speak window. Its lung and airflow controls write straight into the SynthSettings it
 * shares with the panel. live_ is attached to the current engine's audio thread through setEngine
 * and detached again when the engine changes or this window is destroyed. play parses the phonemes
 * with speakScore, checks that the run can take airflow, and then hands the score to live_.
 * Messages go out through say, and spoke_ records whether the status line still shows one of them.
 */
#include "panel/SpeakWindow.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>
#include <mutex>
#include <string>

#include "control/PhonemeString.h"
#include "engine/SynthEngine.h"
#include "models/TractModel.h"
#include "settings/SynthSettings.h"

namespace {

// The slider works in steps of 10 Pa: 0..300 covers 0..3000 Pa, and a page step of 10 moves 100
// Pa.
constexpr int lungStep = 10;  // Pa per slider step

}  // namespace

SpeakWindow::SpeakWindow(SynthSettings& settings, QWidget* parent)
    : QWidget(parent, Qt::Window), settings_(settings), live_(settings) {
    setWindowTitle(tr("Phonarium - Speak"));
    setObjectName(QStringLiteral("speakWindow"));
    buildControls();
}

// Without this, the engine would keep a pointer to live_ after it is destroyed.
SpeakWindow::~SpeakWindow() {
    // The panel clears the engine before destroying it; this is for a window destroyed first.
    if (engine_) engine_->setLiveCue(nullptr);
}

void SpeakWindow::buildControls() {
    phonemes_ = new QLineEdit(QStringLiteral("A s A"), this);
    phonemes_->setObjectName(QStringLiteral("phonemes"));
    phonemes_->setMaxLength(4000);
    phonemes_->setToolTip(
        tr("Phonemes separated by spaces, each optionally held for seconds: \"A s:0.4 A\". "
           "Vowel symbols (A i u 3 ae ...), m n N, p t k b d g, f s S x, v z Z, h"));
    connect(phonemes_, &QLineEdit::returnPressed, this, &SpeakWindow::play);
    playButton_ = new QPushButton(tr("Play"), this);
    playButton_->setObjectName(QStringLiteral("play"));
    connect(playButton_, &QPushButton::clicked, this, &SpeakWindow::play);
    stopButton_ = new QPushButton(tr("Stop"), this);
    stopButton_->setObjectName(QStringLiteral("stop"));
    connect(stopButton_, &QPushButton::clicked, this, &SpeakWindow::stop);
    loopBox_ = new QCheckBox(tr("Loop"), this);
    loopBox_->setObjectName(QStringLiteral("loop"));
    // Looping changes at once, even during a score that is already playing.
    connect(loopBox_, &QCheckBox::toggled, this, [this](bool on) { live_.setLooping(on); });
    auto* playRow = new QHBoxLayout;
    playRow->addWidget(phonemes_, 1);
    playRow->addWidget(playButton_);
    playRow->addWidget(stopButton_);
    playRow->addWidget(loopBox_);

    lungSlider_ = new QSlider(Qt::Horizontal, this);
    lungSlider_->setObjectName(QStringLiteral("lungPressure"));
    lungSlider_->setRange(0, maxLungPressure / lungStep);
    lungSlider_->setPageStep(100 / lungStep);
    lungText_ = new QLabel(this);
    lungText_->setObjectName(QStringLiteral("lungText"));
    // Sized for the widest text, so the layout does not shift as the value changes.
    lungText_->setMinimumWidth(QFontMetrics(font()).horizontalAdvance(QStringLiteral("0000 Pa")) + 8);
    // Each move writes the pressure into the settings right away, so the running engine hears it
    // live.
    connect(lungSlider_, &QSlider::valueChanged, this, [this](int position) {
        settings_.lungPressure = static_cast<float>(position * lungStep);
        lungText_->setText(tr("%1 Pa").arg(position * lungStep));
    });
    // The stored pressure is rounded to the nearest step, and the handler writes that rounded
    // value back: 805 Pa gives lround(80.5) = 81, which becomes 810 Pa.
    lungSlider_->setValue(static_cast<int>(std::lround(settings_.lungPressure.load() / lungStep)));
    // setValue emits nothing when the position stays 0, so the text is set here as well.
    lungText_->setText(tr("%1 Pa").arg(lungSlider_->value() * lungStep));
    auto* lungRow = new QHBoxLayout;
    lungRow->addWidget(lungSlider_, 1);
    lungRow->addWidget(lungText_);

    airflowBox_ = new QCheckBox(tr("Air flows in the next run (physical acoustics)"), this);
    airflowBox_->setObjectName(QStringLiteral("airflow"));
    airflowBox_->setChecked(settings_.airflow);
    airflowBox_->setToolTip(
        tr("Lungs, mean flow, pressure behind closures and turbulence noise; without "
           "it the tract sounds exactly as before"));
    connect(airflowBox_, &QCheckBox::toggled, this, [this](bool on) { settings_.airflow = on; });

    auto* form = new QFormLayout;
    form->addRow(tr("Lung pressure"), lungRow);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(playRow);
    layout->addLayout(form);
    layout->addWidget(airflowBox_);
    layout->addStretch(1);
}

void SpeakWindow::setEngine(SynthEngine* engine) {
    // The previous engine lets go of live_ before the new one takes it.
    if (engine_) engine_->setLiveCue(nullptr);
    engine_ = engine;
    if (engine_) {
        // The last run's audio thread is gone: nothing of its score carries over.
        live_.reset();
        live_.setLooping(loopBox_->isChecked());
        engine_->setLiveCue(&live_);
    }
    // The airflow is chosen while stopped, as the panel's other choices for the next run.
    airflowBox_->setEnabled(engine_ == nullptr);
}

void SpeakWindow::say(const QString& text) {
    spoke_ = !text.isEmpty();
    emit message(text);
}

// Checks run in this order: no run, run with airflow, airflow off in the settings, acoustics not
// physical. The first failing check gives the message.
QString SpeakWindow::airflowProblem() const {
    if (!engine_ || !engine_->model())
        return tr(
            "Speak plays into a run: tick \"Air flows\" in the Speak window and Physical on the panel, "
            "then press Run / Stop.");
    NoiseSources sources;
    {
        // The model is used by the audio thread, so its noise sources are read under the engine
        // lock.
        std::lock_guard<EngineLock> guard(engine_->lock());
        sources = engine_->model()->noiseSources();
    }
    if (sources.airflow) return {};
    if (!settings_.airflow)
        return tr("This run has no airflow: stop, tick \"Air flows\" in the Speak window, and run again.");
    if (settings_.acoustics != Acoustics::Physical)
        return tr("The airflow needs the physical acoustics: stop, tick Physical, and run again.");
    // A model that lets no air flow in the physical acoustics (none today: both do).
    return tr("The model of this run takes no airflow.");
}

bool SpeakWindow::play() {
    Score score;
    std::string error;
    // Parse errors come before the airflow check, so a bad phoneme string is reported even when
    // nothing is running.
    if (!speakScore(phonemes_->text().toStdString(), SpeakTimings{}, score, error)) {
        // The renderer's words, without its option's name.
        QString line = QString::fromStdString(error);
        // mid(9) and mid(8) skip exactly "--speak: " and "--speak " respectively.
        if (line.startsWith(QLatin1String("--speak: "))) line = tr("Speak: ") + line.mid(9);
        if (line.startsWith(QLatin1String("--speak "))) line = tr("Speak ") + line.mid(8);
        // The renderer points at its vowel list; here the vowel buttons show the symbols.
        line.replace(QLatin1String("vowel symbols as --list-vowels shows"), tr("the vowel buttons' symbols"));
        say(line.simplified());
        return false;
    }
    // A non-empty problem covers a missing engine, so engine_ is non-null below.
    const QString problem = airflowProblem();
    if (!problem.isEmpty()) {
        say(problem);
        return false;
    }
    live_.setLooping(loopBox_->isChecked());
    live_.play(std::move(score), *engine_);
    // The status line is cleared only when this window wrote the last message, so other messages
    // stay.
    if (spoke_) say(QString());
    emit glottisChanged(true);
    return true;
}

void SpeakWindow::stop() {
    // With no engine, Stop does nothing and emits no glottis change.
    if (!engine_) return;
    live_.stop(*engine_);
    emit glottisChanged(false);
}
