#pragma once

#include <QRectF>
#include <QWidget>
#include <vector>

#include "analysis/FormantFinder.h"

class OutputAnalyzer;

// Draws the spectrum of the latest output (level in dB against frequency), the linear-prediction
// envelope over it and a marker with its frequency for each of F1 to F4. The frequency range is
// 0 to 5 kHz unless the user widens it; the level range is fixed, 0 dB being a full-scale sine.
// Anti-resonances (calculated from the tract and its nasal branch) are marked apart from the
// formants: dotted lines in their own colour with a triangle pointing down at the bottom of the
// plot and their frequency beside it, named Z1, Z2, ...
class SpectrumView : public QWidget {
    Q_OBJECT

public:
    explicit SpectrumView(QWidget* parent = nullptr);

    // Copies what it draws from the analyzer (bins up to the upper frequency, envelope, formants).
    void setAnalysis(const OutputAnalyzer& analyzer, bool voiced);
    void clearAnalysis();

    void setMaxFrequency(double hertz);
    double maxFrequency() const { return maxFrequency_; }

    // The anti-resonances to mark (Hz); none: no marks.
    void setAntiResonances(const std::vector<double>& hertz);
    const std::vector<double>& antiResonances() const { return antiResonances_; }
    // Where the plot was last drawn (empty before): frequency runs from 0 at its left edge to
    // maxFrequency at its right.
    QRectF plotRect() const { return plotRect_; }

    QSize sizeHint() const override { return {900, 260}; }
    QSize minimumSizeHint() const override { return {400, 180}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void drawAntiResonances(QPainter& painter, const QRectF& area);

    double maxFrequency_ = 5000.0;
    double binHz_ = 0.0;
    std::vector<double> levels_;     // dB per bin, bins 0 .. maxFrequency
    std::vector<double> envelope_;   // dB on an even grid of envelopePoints over 0 .. maxFrequency
    std::vector<Formant> formants_;  // at most four
    std::vector<double> antiResonances_;
    bool hasSound_ = false;
    QRectF plotRect_;
};
