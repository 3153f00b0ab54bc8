#pragma once

#include <QWidget>
#include <vector>

#include "analysis/FormantFinder.h"

class OutputAnalyzer;

// Draws the spectrum of the latest output (level in dB against frequency), the linear-prediction
// envelope over it and a marker with its frequency for each of F1 to F4. The frequency range is
// 0 to 5 kHz unless the user widens it; the level range is fixed, 0 dB being a full-scale sine.
class SpectrumView : public QWidget {
    Q_OBJECT

public:
    explicit SpectrumView(QWidget* parent = nullptr);

    // Copies what it draws from the analyzer (bins up to the upper frequency, envelope, formants).
    void setAnalysis(const OutputAnalyzer& analyzer, bool voiced);
    void clearAnalysis();

    void setMaxFrequency(double hertz);
    double maxFrequency() const { return maxFrequency_; }

    QSize sizeHint() const override { return {900, 260}; }
    QSize minimumSizeHint() const override { return {400, 180}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double maxFrequency_ = 5000.0;
    double binHz_ = 0.0;
    std::vector<double> levels_;     // dB per bin, bins 0 .. maxFrequency
    std::vector<double> envelope_;   // dB on an even grid of envelopePoints over 0 .. maxFrequency
    std::vector<Formant> formants_;  // at most four
    bool hasSound_ = false;
};
