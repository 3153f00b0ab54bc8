#pragma once

#include <QString>
#include <QWidget>

#include "control/LiveScore.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class SynthEngine;
class SynthSettings;

// The "Speak" window: phonemes typed as the renderer's --speak takes them ("A s A", "A t:0.12
// A:0.5"), turned into a score by the same code (speakScore) and played live into the running
// engine, once or looped; the lung pressure that drives the air (0 to 3000 Pa, live); and whether
// the next run lets air flow at all. The air flows in the physical acoustics (chain and mesh); where
// the run cannot take it, Play says so in one line on the panel's status line, as it does for a
// phoneme string it cannot read.
//
// Threads: the window parses and prepares the score, then hands it to its LiveScore under the
// engine lock in constant time; the engine's audio callback advances it sample by sample.
class SpeakWindow : public QWidget {
    Q_OBJECT

public:
    // The lung pressure the slider reaches, Pa (as the renderer's --lung-pressure).
    static constexpr int maxLungPressure = 3000;

    explicit SpeakWindow(SynthSettings& settings, QWidget* parent = nullptr);
    ~SpeakWindow() override;

    // The engine of the current run (its audio thread plays the score), or none.
    void setEngine(SynthEngine* engine);

    // Play: reads the phonemes and plays them from the start. False (and a message) when it cannot.
    bool play();
    void stop();

    QLineEdit* phonemes() const { return phonemes_; }
    QPushButton* playButton() const { return playButton_; }
    QPushButton* stopButton() const { return stopButton_; }
    QCheckBox* loopBox() const { return loopBox_; }
    QCheckBox* airflowBox() const { return airflowBox_; }
    QSlider* lungSlider() const { return lungSlider_; }
    QLabel* lungText() const { return lungText_; }
    const LiveScore& liveScore() const { return live_; }

signals:
    // One line for the panel's status line (empty: clear what this window said before).
    void message(const QString& text);
    // Play switched the glottis on, Stop off.
    void glottisChanged(bool on);

private:
    void buildControls();
    void say(const QString& text);
    // Why the running model cannot take the airflow, or empty when it can.
    QString airflowProblem() const;

    SynthSettings& settings_;
    LiveScore live_;
    SynthEngine* engine_ = nullptr;  // not owned
    bool spoke_ = false;             // the status line shows this window's last message

    QLineEdit* phonemes_ = nullptr;
    QPushButton* playButton_ = nullptr;
    QPushButton* stopButton_ = nullptr;
    QCheckBox* loopBox_ = nullptr;
    QCheckBox* airflowBox_ = nullptr;
    QSlider* lungSlider_ = nullptr;
    QLabel* lungText_ = nullptr;
};
