#pragma once

#include <QString>
#include <QWidget>
#include <array>
#include <memory>
#include <vector>

#include "analysis/SampleRing.h"
#include "analysis/TubeShape.h"
#include "panel/NasalTractTracker.h"

class AreaFunction;
class OutputAnalyzer;
class PublishedComparison;
struct Formant;
class QComboBox;
class QLabel;
class QPushButton;
class QTimer;
class SpectrumView;
class SynthEngine;
class SynthSettings;
class TractShapeView;
class VowelChartView;

// The "Analysis" window: shows while sound plays what the tract is doing and what comes out of
// it. The working shape is drawn as a tube with the nasal tract above it (from the port, at the
// area the velum opens it to, to the nostrils), the output as a spectrum with its
// linear-prediction envelope, formant markers and the anti-resonances of the branched tube, F1 to
// F4 and the anti-resonances as numbers, and F1/F2 on a vowel chart beside the published vowels.
// "Save Shape..." keeps the shape on screen as an area-function file.
//
// Threads: the audio thread hands every model sample into a SampleRing that this window owns,
// only while the window is shown (when hidden the engine's tap is empty and costs one branch per
// sample). A timer on the window thread, about 30 times a second, drains the ring, analyses the
// latest 46 ms and copies the working shape under the engine lock, as the panel does for its
// sliders. The panel tells the window about each engine with setEngine, and clears it with
// setEngine(nullptr, nullptr) before the engine is destroyed.
class AnalysisWindow : public QWidget {
    Q_OBJECT

public:
    explicit AnalysisWindow(QWidget* parent = nullptr);
    ~AnalysisWindow() override;

    // The engine of the current run (started, or refused: then there is nothing to show), or none.
    void setEngine(SynthEngine* engine, const SynthSettings* settings);

    // One update: drain the ring, analyse, read the shape, redraw. The timer calls it.
    void refresh();

    // Writes the shape on screen as an area-function file; false with a reason in `problem`.
    bool saveShapeTo(const QString& file, QString* problem);

    // What the window shows, for tests and screenshots.
    const TubeShape& shape() const { return shape_; }
    const OutputAnalyzer* analyzer() const { return analyzer_.get(); }
    QString formantText(int index) const;  // "612 Hz", or a dash
    QString antiResonanceText() const;     // the anti-resonances' line under the plots
    QString publishedText() const;         // the nearest published vowel against the model's formants
    const NasalTractTracker& nasalTract() const { return nasal_; }
    TractShapeView* tractView() const { return tractView_; }
    SpectrumView* spectrumView() const { return spectrumView_; }
    VowelChartView* chartView() const { return chartView_; }
    QPushButton* saveButton() const { return saveButton_; }
    SampleRing& ring() { return ring_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void buildControls();
    void loadReferences();
    void connectTap();
    void readShape();
    void showFormants(bool voiced);
    void showPublished(const std::vector<Formant>* formants);
    void showNasalTract();
    void chooseRange(int index);
    void saveShape();  // asks for a file name

    SampleRing ring_;
    SynthEngine* engine_ = nullptr;            // not owned
    const SynthSettings* settings_ = nullptr;  // not owned
    std::unique_ptr<OutputAnalyzer> analyzer_;
    std::vector<float> profileCopy_;  // the working shape as copied under the lock
    TubeShape shape_;
    NasalTractTracker nasal_;

    TractShapeView* tractView_ = nullptr;
    SpectrumView* spectrumView_ = nullptr;
    VowelChartView* chartView_ = nullptr;
    std::array<QLabel*, 4> formantValues_{};
    QLabel* runText_ = nullptr;
    QLabel* publishedText_ = nullptr;  // the formants against the nearest published vowel
    std::unique_ptr<PublishedComparison> published_;
    const AreaFunction* vowelShape_ = nullptr;  // the engine's last glide target (its vowel table's)
    QLabel* nasalText_ = nullptr;
    QLabel* statusText_ = nullptr;
    QComboBox* rangeBox_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    QTimer* timer_ = nullptr;
};
