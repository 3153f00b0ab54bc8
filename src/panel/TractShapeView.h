#pragma once

#include <QWidget>
#include <vector>

#include "analysis/TubeShape.h"

// Draws the working shape of the tract as the model sees it: a chain of short tube sections from
// the glottis (left) to the lips (right), each as tall as its cross-sectional area, with distance
// in cm along the bottom and area in cm² up the side, and the places of the fifteen area sliders
// marked above. The area scale stays put while the shape changes (it only grows when a section
// outgrows it), so a glide is seen as the walls moving, not the axis.
class TractShapeView : public QWidget {
    Q_OBJECT

public:
    explicit TractShapeView(QWidget* parent = nullptr);

    // The shape to draw and the distances (cm) of the area sliders along it.
    void setShape(const TubeShape& shape, const std::vector<double>& sliderDistances);
    void clearShape();
    const TubeShape& shape() const { return shape_; }
    double areaScale() const { return areaScale_; }  // cm² at the top of the plot

    QSize sizeHint() const override { return {440, 250}; }
    QSize minimumSizeHint() const override { return {300, 180}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TubeShape shape_;
    std::vector<double> sliders_;
    double areaScale_ = 8.0;
};
