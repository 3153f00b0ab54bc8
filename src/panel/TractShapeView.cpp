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
constexpr double nasalBandShare = 0.3;  // of the plot's height, above the tract

// The area of the section of `shape` around `distance` cm.
double areaAt(const TubeShape& shape, double distance) {
    if (shape.size() < 2) return 0.0;
    const double step = shape.distance(1) - shape.distance(0);
    const auto point = static_cast<std::size_t>(
        std::clamp(std::lround(distance / step), 0L, static_cast<long>(shape.size() - 1)));
    return shape.area(point);
}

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

void TractShapeView::setNasal(const std::vector<TubeSection>& branch, double portDistance) {
    nasal_ = branch;
    portDistance_ = portDistance;
    // The nasal tract's shape is fixed and the port opens to 2 cm²: a scale in steps of 2 cm².
    for (const TubeSection& section : nasal_)
        while (section.area > nasalScale_) nasalScale_ += 2.0;
    update();
}

void TractShapeView::setNoiseSources(const NoiseSources& sources) {
    std::vector<NoiseMark> marks;
    if (sources.airflow && sources.constrictionPa >= markThresholdPa) {
        // A source outside the lips is drawn at the lip end.
        const double cm = sources.outside ? shape_.length() : sources.sourceCm;
        marks.push_back({cm, sources.constrictionPa, false});
    }
    if (sources.airflow && sources.aspirationPa >= markThresholdPa)
        marks.push_back({0.0, sources.aspirationPa, true});
    const auto same = [](const NoiseMark& a, const NoiseMark& b) {
        return a.aspiration == b.aspiration && a.cm == b.cm && a.pascal == b.pascal;
    };
    if (marks.size() == marks_.size() && std::equal(marks.begin(), marks.end(), marks_.begin(), same)) return;
    marks_ = std::move(marks);
    update();
}

void TractShapeView::clearShape() {
    shape_ = TubeShape();
    sliders_.clear();
    marks_.clear();
    update();
}

void TractShapeView::paintEvent(QPaintEvent*) {
    using namespace AnalysisPlot;
    QPainter painter(this);
    beginPaint(painter, *this);
    const QFontMetricsF metrics(painter.font());

    QRectF area =
        plotArea(rect(), 4.2 * metrics.height(), 3.2 * metrics.height(), 12.0, 2.6 * metrics.height());
    double length = std::max(tractLengthCm, shape_.length());
    nasalBand_ = QRectF();
    if (!nasal_.empty()) {
        // The nasal band on top, the tract below it; the sliders' numbers sit between the two.
        double nasalEnd = portDistance_;
        for (const TubeSection& section : nasal_) nasalEnd += section.length;
        length = std::max(length, nasalEnd);
        nasalBand_ = QRectF(area.left(), area.top(), area.width(), nasalBandShare * area.height());
        area.setTop(nasalBand_.bottom() + 1.4 * metrics.height());
    }
    tractPlot_ = area;
    drawFrame(painter, area, tr("Tract shape"));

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
    const double portTop = y.map(std::min(areaAt(shape_, portDistance_), areaScale_));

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

    // Noise: a star where it enters, its size growing 1 px per 3 dB above the threshold.
    for (const NoiseMark& mark : marks_) {
        const double cm = std::clamp(shape_.distance(0) + mark.cm, 0.0, shape_.length());
        const double centreY = y.map(std::min(areaAt(shape_, cm), areaScale_) / 2.0);
        const QPointF centre(x.map(cm), centreY);
        const double radius =
            5.0 + std::clamp(20.0 * std::log10(mark.pascal / markThresholdPa) / 3.0, 0.0, 14.0);
        painter.setPen(QPen(QColor(0xd0, 0x40, 0x10), 1.6));
        for (int ray = 0; ray < 8; ++ray) {
            const double angle = ray * 3.14159265358979 / 4.0;
            const QPointF direction(std::cos(angle), std::sin(angle));
            painter.drawLine(centre + 0.35 * radius * direction, centre + radius * direction);
        }
        painter.setPen(text);
        const QString name = mark.aspiration ? tr("aspiration") : tr("noise");
        painter.drawText(
            QPointF(std::min(centre.x() + radius + 2.0, area.right() - small.horizontalAdvance(name)),
                    centre.y() - radius - 2.0),
            name);
    }

    if (!nasalBand_.isEmpty()) drawNasal(painter, nasalBand_, x.map(portDistance_), length, portTop);
}

void TractShapeView::drawNasal(QPainter& painter, const QRectF& band, double portX, double length,
                               double oralTop) {
    using namespace AnalysisPlot;
    painter.save();
    painter.setFont(labelFont(font(), 1.0));
    drawFrame(painter, band, QString());
    const Axis x{0.0, length, band.left(), band.right()};
    const Axis y{0.0, nasalScale_, band.bottom(), band.top()};
    drawVerticalTicks(painter, band, y, nasalScale_ > 6.0 ? 4.0 : 2.0, QString());
    painter.setFont(labelFont(font(), 0.85));
    const QFontMetricsF small(painter.font());
    painter.setPen(faintText);
    painter.drawText(QPointF(band.left() + 4.0, band.top() + small.ascent() + 3.0), tr("Nasal tract"));

    const double portWidth = x.map(portDistance_ + nasal_.front().length) - portX;
    if (!portOpen()) {
        // A closed velum: the port shut, nothing passes into the nose.
        painter.setPen(Qt::NoPen);
        painter.setBrush(closedPort);
        const double thickness = std::max(3.0, 0.12 * band.height());
        painter.drawRect(QRectF(portX - portWidth, band.bottom() - thickness, 3.0 * portWidth, thickness));
        painter.setPen(closedPort);
        painter.drawText(QPointF(portX + 2.0 * portWidth + 4.0, band.bottom() - 4.0), tr("velum closed"));
        painter.restore();
        return;
    }

    // The branch from the port to the nostrils, each section as tall as its area.
    QPainterPath branch;
    double from = portDistance_;
    branch.moveTo(x.map(from), y.map(0.0));
    for (const TubeSection& section : nasal_) {
        const double top = y.map(std::min(section.area, nasalScale_));
        branch.lineTo(x.map(from), top);
        from += section.length;
        branch.lineTo(x.map(from), top);
    }
    branch.lineTo(x.map(from), y.map(0.0));
    branch.closeSubpath();
    painter.setPen(QPen(nasalEdge, 1.6));
    painter.setBrush(nasalTissue);
    painter.drawPath(branch);

    // Where the port opens onto the tract.
    painter.setPen(QPen(nasalEdge, 1.2, Qt::DashLine));
    painter.drawLine(QPointF(portX + portWidth / 2.0, band.bottom()),
                     QPointF(portX + portWidth / 2.0, oralTop));
    painter.setPen(nasalEdge.darker(130));
    const QString port = tr("port %1 cm²").arg(nasal_.front().area, 0, 'f', 1);
    painter.drawText(QPointF(portX - small.horizontalAdvance(port) - 4.0, band.bottom() - 4.0), port);
    const QString nostrils = tr("Nostrils");
    painter.drawText(
        QPointF(x.map(from) - small.horizontalAdvance(nostrils) - 4.0, band.top() + small.ascent() + 3.0),
        nostrils);
    painter.restore();
}
