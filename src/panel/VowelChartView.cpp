#include "panel/VowelChartView.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>

#include "panel/AnalysisPlot.h"

namespace {

// The ranges hold every adult vowel with room around the reference points, and the model's
// close vowels: its /i/ and /u/ have F1 near 210 and 260 Hz (its grid renders their narrow
// constrictions roughly), so F1 starts at 100 Hz rather than on top of them.
constexpr double f2High = VowelChartView::range().f2High, f2Low = VowelChartView::range().f2Low;
constexpr double f1Low = VowelChartView::range().f1Low, f1High = VowelChartView::range().f1High;
constexpr std::size_t trailLength = 45;  // frames: 1.5 s at the window's 30 Hz

}  // namespace

VowelChartView::VowelChartView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void VowelChartView::setReferences(const std::vector<Reference>& references, const QString& caption) {
    references_ = references;
    caption_ = caption;
    update();
}

void VowelChartView::addPoint(double f1, double f2) {
    trail_.push_back({f1, f2});
    while (trail_.size() > trailLength) trail_.pop_front();
    update();
}

void VowelChartView::clearPoint() {
    trail_.clear();
    update();
}

void VowelChartView::paintEvent(QPaintEvent*) {
    using namespace AnalysisPlot;
    QPainter painter(this);
    beginPaint(painter, *this);
    const QFontMetricsF metrics(painter.font());

    // The caption wraps onto as many lines as the chart's width needs, and the plot makes room.
    const QFont captionFont = labelFont(font(), 0.85);
    const double captionLeft = 4.2 * metrics.height();
    const QRectF captionBounds(0.0, 0.0, std::max(1.0, width() - captionLeft - 2.0), 1e6);
    const double captionSpace =
        caption_.isEmpty()
            ? 0.0
            : QFontMetricsF(captionFont).boundingRect(captionBounds, Qt::TextWordWrap, caption_).height() +
                  0.2 * metrics.height();
    const QRectF area =
        plotArea(rect(), captionLeft, 2.0 * metrics.height(), 12.0, 2.6 * metrics.height() + captionSpace);
    drawFrame(painter, area, tr("Vowel chart"));
    const Axis x{f2High, f2Low, area.left(), area.right()};
    const Axis y{f1Low, f1High, area.top(), area.bottom()};
    drawHorizontalTicks(painter, area, x, 500.0, tr("F2 (Hz)"));
    drawVerticalTicks(painter, area, y, 200.0, tr("F1 (Hz)"));
    if (!caption_.isEmpty()) {
        painter.setFont(captionFont);
        painter.setPen(faintText);
        painter.drawText(QRectF(captionLeft, height() - captionSpace, captionBounds.width(), captionSpace),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, caption_);
    }

    painter.save();
    painter.setClipRect(area.adjusted(1, 1, -1, -1));
    painter.setFont(labelFont(font(), 1.05));
    const QFontMetricsF symbolMetrics(painter.font());
    for (const Reference& vowel : references_) {
        const QPointF at(x.map(vowel.f2), y.map(vowel.f1));
        painter.setPen(QPen(reference, 1.2));
        painter.setBrush(reference.lighter(170));
        painter.drawEllipse(at, 4.0, 4.0);
        painter.setPen(reference.darker(130));
        painter.drawText(at + QPointF(6.0, symbolMetrics.ascent() / 2.0 - 1.0), vowel.symbol);
    }

    // The trail fades from transparent (oldest) to the colour of the current point; points off the
    // chart are pinned to its edge so the dot never disappears.
    const auto place = [&](const Point& p) {
        return QPointF(std::clamp(x.map(p.f2), area.left() + 3.0, area.right() - 3.0),
                       std::clamp(y.map(p.f1), area.top() + 3.0, area.bottom() - 3.0));
    };
    for (std::size_t i = 1; i < trail_.size(); ++i) {
        QColor colour = current;
        colour.setAlphaF(0.8 * static_cast<double>(i) / static_cast<double>(trail_.size()));
        painter.setPen(QPen(colour, 2.0, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(place(trail_[i - 1]), place(trail_[i]));
    }
    if (!trail_.empty()) {
        painter.setPen(QPen(Qt::white, 1.5));
        painter.setBrush(current);
        painter.drawEllipse(place(trail_.back()), 6.5, 6.5);
    }
    painter.restore();
}
