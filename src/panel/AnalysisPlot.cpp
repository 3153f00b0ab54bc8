/*
 * Drawing helpers shared by the analysis plots: beginPaint prepares the painter, plotArea carves
 * the frame out of the widget, drawFrame paints it, and the tick functions draw grid lines, labels
 * and unit names at positions an Axis maps. Each drawing function brackets its pen, brush and font
 * changes in save and restore, so the caller's painter state comes back unchanged.
 */
#include "panel/AnalysisPlot.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QWidget>
#include <cmath>

namespace AnalysisPlot {

void beginPaint(QPainter& painter, const QWidget& widget) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(widget.rect(), widget.palette().window());
    // Full scale here, still floored at 6 points by labelFont.
    painter.setFont(labelFont(widget.font(), 1.0));
}

QRectF plotArea(const QRectF& widget, double left, double top, double right, double bottom) {
    // Positive margins shrink the rectangle: left and top move in, right and bottom move back.
    return widget.adjusted(left, top, -right, -bottom);
}

QFont labelFont(const QFont& base, double scale) {
    QFont font = base;
    // Floored at 6 points so a small widget font or scale still gives readable labels.
    font.setPointSizeF(std::max(6.0, base.pointSizeF() * scale));
    return font;
}

void drawFrame(QPainter& painter, const QRectF& area, const QString& title) {
    painter.save();
    // Filled without a pen, then outlined without a brush, so the outline is drawn over the fill.
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    painter.drawRect(area);
    painter.setPen(QPen(frame, 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(area);
    if (!title.isEmpty()) {
        QFont font = painter.font();
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(text);
        const QFontMetricsF metrics(font);
        painter.drawText(QPointF(area.left(), metrics.ascent() + 3.0),
                         title);  // on the first line of the widget
    }
    painter.restore();
}

namespace {

// The first multiple of `step` at or beyond `value` in the direction of the axis.
double firstTick(double from, double to, double step) {
    const double low = std::min(from, to);
    // The slack keeps a quotient a rounding error above a multiple on that multiple: low 1000,
    // step 500 computed as 2.0000000004 gives ceil(1.9999999994) = 2, the tick at 1000, not 1500.
    return std::ceil(low / step - 1e-9) * step;
}

}  // namespace

void drawHorizontalTicks(QPainter& painter, const QRectF& area, const Axis& axis, double step,
                         const QString& unitLabel, double labelScale) {
    painter.save();
    painter.setFont(labelFont(painter.font()));
    const QFontMetricsF metrics(painter.font());
    const double high = std::max(axis.from, axis.to);
    // Ticks run upward whichever way the axis runs; step must be positive for the loop to end, and
    // the 1e-9 slack keeps the last tick despite rounding summed into value.
    for (double value = firstTick(axis.from, axis.to, step); value <= high + 1e-9; value += step) {
        const double x = axis.map(value);
        painter.setPen(QPen(grid, 1.0));
        painter.drawLine(QPointF(x, area.top() + 1), QPointF(x, area.bottom() - 1));
        painter.setPen(faintText);
        // labelScale changes only the printed number, e.g. 0.001 prints 2500 as 2.5; positions use
        // the unscaled value.
        const QString label = QString::number(value * labelScale, 'g', 4);
        painter.drawText(
            QPointF(x - metrics.horizontalAdvance(label) / 2.0, area.bottom() + metrics.ascent() + 3.0),
            label);
    }
    painter.setPen(text);
    // The unit name sits right-aligned to the area, a line below the tick labels.
    painter.drawText(QPointF(area.right() - metrics.horizontalAdvance(unitLabel),
                             area.bottom() + 2.0 * metrics.height() + 2.0),
                     unitLabel);
    painter.restore();
}

void drawVerticalTicks(QPainter& painter, const QRectF& area, const Axis& axis, double step,
                       const QString& unitLabel) {
    painter.save();
    painter.setFont(labelFont(painter.font()));
    const QFontMetricsF metrics(painter.font());
    const double high = std::max(axis.from, axis.to);
    for (double value = firstTick(axis.from, axis.to, step); value <= high + 1e-9; value += step) {
        const double y = axis.map(value);
        painter.setPen(QPen(grid, 1.0));
        painter.drawLine(QPointF(area.left() + 1, y), QPointF(area.right() - 1, y));
        painter.setPen(faintText);
        const QString label = QString::number(value, 'g', 4);
        painter.drawText(
            QPointF(area.left() - metrics.horizontalAdvance(label) - 5.0, y + metrics.ascent() / 2.0 - 1.0),
            label);
    }
    painter.setPen(text);
    painter.save();
    // Turned a quarter counter-clockwise about a point 3.2 line heights left of the area, so the
    // unit reads bottom to top, centred on the axis; the inner save keeps the rotation to this
    // label.
    painter.translate(area.left() - 3.2 * metrics.height(), area.center().y());
    painter.rotate(-90.0);
    painter.drawText(QPointF(-metrics.horizontalAdvance(unitLabel) / 2.0, metrics.ascent()), unitLabel);
    painter.restore();
    painter.restore();
}

}  // namespace AnalysisPlot
