#include "panel/TractShapeView.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "panel/AnalysisPlot.h"

namespace {

constexpr double tractLengthCm = 17.5;  // the panel's tract length: the distance axis
constexpr double smallestScale = 8.0;   // cm²: holds every vowel of the table (largest 7.25)

}  // namespace

TractShapeView::TractShapeView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TractShapeView::setShape(const TubeShape& shape, const std::vector<double>& sliderDistances) {
    shape_ = shape;
    sliders_ = sliderDistances;
    // Grow in steps of 4 cm² when a section is opened wider; never shrink while the window lives.
    while (shape_.largestArea() > areaScale_) areaScale_ += 4.0;
    update();
}

void TractShapeView::clearShape() {
    shape_ = TubeShape();
    sliders_.clear();
    update();
}

void TractShapeView::paintEvent(QPaintEvent*) {
    using namespace AnalysisPlot;
    QPainter painter(this);
    beginPaint(painter, *this);
    const QFontMetricsF metrics(painter.font());

    const QRectF area =
        plotArea(rect(), 4.2 * metrics.height(), 3.2 * metrics.height(), 12.0, 2.6 * metrics.height());
    drawFrame(painter, area, tr("Tract shape"));

    const double length = std::max(tractLengthCm, shape_.length());
    const Axis x{0.0, length, area.left(), area.right()};
    const Axis y{0.0, areaScale_, area.bottom(), area.top()};
    drawHorizontalTicks(painter, area, x, 2.0, tr("distance from the glottis (cm)"));
    drawVerticalTicks(painter, area, y, areaScale_ > 12.0 ? 4.0 : 2.0, tr("area (cm²)"));

    if (shape_.empty()) {
        painter.setPen(faintText);
        painter.drawText(area, Qt::AlignCenter, tr("Press Run / Stop in the panel to see the tract."));
        return;
    }

    // Each profile point stands for the section around it: a concatenated tube, as the waveguide
    // chain models it. The first and last sections are half as long (they end at 0 and at L).
    QPainterPath tube;
    tube.moveTo(x.map(0.0), y.map(0.0));
    const std::size_t count = shape_.size();
    for (std::size_t i = 0; i < count; ++i) {
        const double half =
            count > 1 ? (shape_.distance(1) - shape_.distance(0)) / 2.0 : shape_.length() / 2.0;
        const double from = std::max(0.0, shape_.distance(i) - half);
        const double to = std::min(shape_.length(), shape_.distance(i) + half);
        const double top = y.map(std::min(shape_.area(i), areaScale_));
        tube.lineTo(x.map(from), top);
        tube.lineTo(x.map(to), top);
    }
    tube.lineTo(x.map(shape_.length()), y.map(0.0));
    tube.closeSubpath();

    QLinearGradient fill(area.topLeft(), area.bottomLeft());
    fill.setColorAt(0.0, tissue.lighter(112));
    fill.setColorAt(1.0, tissue);
    painter.setPen(QPen(tissueEdge, 1.6));
    painter.setBrush(fill);
    painter.drawPath(tube);

    // The area sliders, numbered as on the panel.
    painter.setFont(labelFont(font(), 0.85));
    const QFontMetricsF small(painter.font());
    for (std::size_t n = 0; n < sliders_.size(); ++n) {
        const double px = x.map(sliders_[n]);
        painter.setPen(QPen(faintText, 1.0, Qt::DotLine));
        painter.drawLine(QPointF(px, area.top()), QPointF(px, area.bottom()));
        painter.setPen(text);
        const QString label = QString::number(n + 1);
        painter.drawText(QPointF(px - small.horizontalAdvance(label) / 2.0, area.top() - 4.0), label);
    }
    painter.setPen(faintText);
    painter.drawText(QPointF(area.left() + 4.0, area.top() + small.ascent() + 3.0), tr("Glottis"));
    const QString lips = tr("Lips");
    painter.drawText(QPointF(x.map(shape_.length()) - small.horizontalAdvance(lips) - 4.0,
                             area.top() + small.ascent() + 3.0),
                     lips);
}
