#pragma once

#include <QString>
#include <QWidget>
#include <deque>
#include <vector>

// The F1/F2 vowel chart as phoneticians draw it: F2 falling from left to right and F1 growing
// downwards, so front vowels sit on the left, back vowels on the right, close vowels at the top
// and open vowels at the bottom, like the vowel quadrilateral. Reference vowels are shown with
// their symbols; the current sound is a dot that leaves a fading trail, so that a glide from one
// vowel to another is seen travelling across the chart.
class VowelChartView : public QWidget {
    Q_OBJECT

public:
    struct Reference {
        QString symbol;
        double f1 = 0.0, f2 = 0.0;  // Hz
    };

    explicit VowelChartView(QWidget* parent = nullptr);

    void setReferences(const std::vector<Reference>& references, const QString& caption);
    // The formants of the latest frame; a frame without formants ends the trail.
    void addPoint(double f1, double f2);
    void clearPoint();

    bool hasPoint() const { return !trail_.empty(); }

    // The chart's extent in Hz: F2 from `f2High` (left) to `f2Low` (right), F1 from `f1Low` (top)
    // to `f1High` (bottom).
    struct Range {
        double f2High, f2Low, f1Low, f1High;
    };
    static constexpr Range range() { return {2800.0, 600.0, 100.0, 1000.0}; }
    const std::vector<Reference>& references() const { return references_; }

    QSize sizeHint() const override { return {400, 330}; }
    QSize minimumSizeHint() const override { return {280, 220}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Point {
        double f1, f2;
    };
    std::vector<Reference> references_;
    QString caption_;
    std::deque<Point> trail_;  // newest last
};
