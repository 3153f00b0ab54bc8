#pragma once

#include <QRectF>
#include <QWidget>
#include <vector>

#include "analysis/BranchedTube.h"
#include "analysis/TubeShape.h"
#include "models/airflow/NoiseSources.h"

// Draws the working shape of the tract as the model sees it: a chain of short tube sections from
// the glottis (left) to the lips (right), each as tall as its cross-sectional area, with distance
// in cm along the bottom and area in cm² up the side, and the places of the fifteen area sliders
// marked above. The area scale stays put while the shape changes (it only grows when a section
// outgrows it), so a glide is seen as the walls moving, not the axis.
//
// Above it, on the same distance axis, a band of its own shows the nasal tract: from the
// velopharyngeal port (its first section, as wide as the port is open, its area written beside
// it) to the nostrils, with a dashed line down to where it opens onto the tract. With the velum
// closed only a bar across the port is drawn, marked "velum closed".
//
// Where the air is turbulent (the airflow's noise sources: past a constriction, at a spread
// glottis), a mark on the tube shows the place the noise enters, larger the louder it is.
class TractShapeView : public QWidget {
    Q_OBJECT

public:
    explicit TractShapeView(QWidget* parent = nullptr);

    // The shape to draw and the distances (cm) of the area sliders along it.
    void setShape(const TubeShape& shape, const std::vector<double>& sliderDistances);
    void clearShape();
    const TubeShape& shape() const { return shape_; }
    double areaScale() const { return areaScale_; }  // cm² at the top of the plot

    // The nasal tract: its sections from the port (first, of the port's area: 0 = closed) to the
    // nostrils, hanging from the tract at `portDistance` cm. No sections: no nasal band.
    void setNasal(const std::vector<TubeSection>& branch, double portDistance);
    const std::vector<TubeSection>& nasal() const { return nasal_; }
    bool portOpen() const { return !nasal_.empty() && nasal_.front().area > 0.0; }
    // Where the nasal band and the tract's own plot were last drawn (empty before).
    QRectF nasalBand() const { return nasalBand_; }
    QRectF tractPlot() const { return tractPlot_; }

    // A place where noise is being made: cm from the glottis, its rms source pressure (Pa), and
    // whether it is the aspiration at the glottis.
    struct NoiseMark {
        double cm = 0.0;
        double pascal = 0.0;
        bool aspiration = false;
    };
    // Sources below this rms pressure are not marked: the faint noise of an open vowel's jet is
    // some 40 dB below a fricative's (docs/consonants.md).
    static constexpr double markThresholdPa = 1.0;
    // The airflow's sources now (none without airflow); the quiet ones are left out.
    void setNoiseSources(const NoiseSources& sources);
    const std::vector<NoiseMark>& noiseMarks() const { return marks_; }

    QSize sizeHint() const override { return {440, 250}; }
    QSize minimumSizeHint() const override { return {300, 180}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The nasal band: `portX` is the port's place on screen, `oralTop` the tract's wall there.
    void drawNasal(QPainter& painter, const QRectF& band, double portX, double length, double oralTop);

    TubeShape shape_;
    std::vector<double> sliders_;
    double areaScale_ = 8.0;
    std::vector<TubeSection> nasal_;
    double portDistance_ = 0.0;
    double nasalScale_ = 4.0;
    QRectF nasalBand_, tractPlot_;
    std::vector<NoiseMark> marks_;
};
