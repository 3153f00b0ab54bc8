/*
 * Plots the output spectrum for the Analysis window. setAnalysis copies a snapshot from
 * OutputAnalyzer: the spectrum bins up to maxFrequency_, and, when the frame is voiced, the LPC
 * envelope sampled on a fixed grid and the first four formants. Anti-resonances are set on their
 * own and outlast silence. Only clearAnalysis drops them. paintEvent draws the frame, ticks and
 * legend, then either a silence notice or the spectrum, envelope and formant markers, and always
 * the anti-resonances. The snapshot is cut at the maxFrequency_ in force when setAnalysis is
 * called, so a new maximum takes full effect from the next analysis.
 */
#include "panel/SpectrumView.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <cmath>

#include "analysis/OutputAnalyzer.h"
#include "panel/AnalysisPlot.h"

namespace {

// The level axis runs from -100 dB at the bottom up to 0 dB at the top.
constexpr double topDb = 0.0;
constexpr double bottomDb = -100.0;
// The envelope is sampled at 401 evenly spaced points from 0 up to maxFrequency_.
constexpr int envelopePoints = 400;

}  // namespace

SpectrumView::SpectrumView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void SpectrumView::setMaxFrequency(double hertz) {
    // The axis never spans less than 500 Hz.
    maxFrequency_ = std::max(500.0, hertz);
    update();
}

void SpectrumView::setAnalysis(const OutputAnalyzer& analyzer, bool voiced) {
    binHz_ = analyzer.binHz();
    // The + 2 keeps at least one bin at or past maxFrequency_, so the line reaches the right edge.
    // For a maximum of 5000 Hz at 10.77 Hz per bin: 464 + 2 = 466 bins, with bin 465 at about 5008
    // Hz.
    const std::size_t bins =
        std::min(analyzer.binCount(), static_cast<std::size_t>(maxFrequency_ / binHz_) + 2);
    levels_.assign(analyzer.spectrumDb().begin(),
                   analyzer.spectrumDb().begin() + static_cast<std::ptrdiff_t>(bins));
    envelope_.clear();
    formants_.clear();
    // Unvoiced frames have no envelope or formants to show.
    if (voiced) {
        envelope_.resize(envelopePoints + 1);
        for (int i = 0; i <= envelopePoints; ++i)
            envelope_[i] = analyzer.envelopeDb(maxFrequency_ * i / envelopePoints);
        for (const Formant& formant : analyzer.formants()) {
            // Keeps the analyzer's first four formants, in its own order.
            if (formants_.size() == 4) break;
            formants_.push_back(formant);
        }
    }
    hasSound_ = analyzer.levelDb() > OutputAnalyzer::silenceDb;
    update();
}

void SpectrumView::setAntiResonances(const std::vector<double>& hertz) {
    if (hertz == antiResonances_) return;
    antiResonances_ = hertz;
    update();
}

void SpectrumView::clearAnalysis() {
    levels_.clear();
    envelope_.clear();
    formants_.clear();
    antiResonances_.clear();
    hasSound_ = false;
    update();
}

void SpectrumView::paintEvent(QPaintEvent*) {
    using namespace AnalysisPlot;
    QPainter painter(this);
    beginPaint(painter, *this);
    const QFontMetricsF metrics(painter.font());

    const QRectF area =
        plotArea(rect(), 4.2 * metrics.height(), 2.0 * metrics.height(), 12.0, 2.6 * metrics.height());
    plotRect_ = area;
    drawFrame(painter, area, tr("Output spectrum and envelope"));
    const Axis x{0.0, maxFrequency_, area.left(), area.right()};
    const Axis y{bottomDb, topDb, area.bottom(), area.top()};
    // Ticks fall every 2000 Hz above a 6 kHz span and every 500 Hz otherwise. The 0.001 goes with
    // the kHz label.
    drawHorizontalTicks(painter, area, x, maxFrequency_ > 6000.0 ? 2000.0 : 500.0, tr("frequency (kHz)"),
                        0.001);
    drawVerticalTicks(painter, area, y, 20.0, tr("level (dB)"));

    // Legend, top right.
    painter.setFont(labelFont(font(), 0.9));
    const QFontMetricsF small(painter.font());
    const QString spectrumLabel = tr("spectrum"), envelopeLabel = tr("LPC envelope"),
                  zeroLabel = tr("anti-resonance (tube)");
    // The legend starts far enough left that its three entries end near the right edge of the
    // plot.
    double lx = area.right() - small.horizontalAdvance(spectrumLabel + envelopeLabel + zeroLabel) - 116.0;
    const double ly = small.ascent() + 3.0;
    painter.setPen(QPen(spectrum, 1.5));
    painter.drawLine(QPointF(lx, ly - small.ascent() / 3.0), QPointF(lx + 18.0, ly - small.ascent() / 3.0));
    painter.setPen(text);
    painter.drawText(QPointF(lx + 22.0, ly), spectrumLabel);
    lx += 22.0 + small.horizontalAdvance(spectrumLabel) + 16.0;
    painter.setPen(QPen(envelope, 2.4));
    painter.drawLine(QPointF(lx, ly - small.ascent() / 3.0), QPointF(lx + 18.0, ly - small.ascent() / 3.0));
    painter.setPen(text);
    painter.drawText(QPointF(lx + 22.0, ly), envelopeLabel);
    lx += 22.0 + small.horizontalAdvance(envelopeLabel) + 16.0;
    painter.setPen(QPen(antiResonance, 1.5, Qt::DotLine));
    painter.drawLine(QPointF(lx, ly - small.ascent() / 3.0), QPointF(lx + 18.0, ly - small.ascent() / 3.0));
    painter.setPen(text);
    painter.drawText(QPointF(lx + 22.0, ly), zeroLabel);

    // The anti-resonances come from the tract's shape, not from the sound: shown in silence too.
    if (!hasSound_) {
        painter.setPen(faintText);
        painter.setFont(labelFont(font(), 1.0));
        painter.drawText(
            area, Qt::AlignCenter,
            levels_.empty() ? tr("No sound yet: press Run / Stop in the panel.") : tr("Silence"));
        drawAntiResonances(painter, area);
        return;
    }

    painter.save();
    // The clip keeps the spectrum and envelope from drawing over the frame.
    painter.setClipRect(area.adjusted(1, 1, -1, -1));
    // Many bins can fall on one pixel column at high rates: draw each column's loudest bin so
    // that the harmonics' peaks stay visible, whatever the window's width.
    QPainterPath line;
    bool started = false;
    const int columns = static_cast<int>(area.width());
    std::size_t bin = 0;
    // The do-while takes at least one bin per column, so bin always advances. x comes from the
    // loudest bin's own frequency, so points stay correct even when bins are wider than columns.
    for (int column = 0; column <= columns && bin < levels_.size(); ++column) {
        const double columnEnd = maxFrequency_ * (column + 1) / std::max(1, columns);
        double loudest = -1e9;
        double at = 0.0;
        do {
            if (levels_[bin] > loudest) {
                loudest = levels_[bin];
                at = static_cast<double>(bin) * binHz_;
            }
            ++bin;
        } while (bin < levels_.size() && static_cast<double>(bin) * binHz_ < columnEnd);
        // Very low or infinite levels are drawn 5 dB below the axis, where the clip hides them.
        const QPointF point(x.map(at), y.map(std::max(loudest, bottomDb - 5.0)));
        if (started) {
            line.lineTo(point);
        } else {
            line.moveTo(point);
            started = true;
        }
    }
    // The shaded area runs from the line down to the bottom of the plot.
    QPainterPath filled = line;
    filled.lineTo(QPointF(area.right(), area.bottom()));
    filled.lineTo(QPointF(area.left(), area.bottom()));
    filled.closeSubpath();
    QColor shade = spectrum;
    shade.setAlpha(40);
    painter.fillPath(filled, shade);
    painter.setPen(QPen(spectrum, 1.2));
    painter.drawPath(line);

    if (!envelope_.empty()) {
        QPainterPath curve;
        bool open = false;
        for (std::size_t i = 0; i < envelope_.size(); ++i) {
            // A non-finite sample breaks the envelope into separate pieces instead of joining
            // across it.
            if (!std::isfinite(envelope_[i])) {
                open = false;
                continue;
            }
            const QPointF point(x.map(maxFrequency_ * static_cast<double>(i) / envelopePoints),
                                y.map(envelope_[i]));
            if (open) {
                curve.lineTo(point);
            } else {
                curve.moveTo(point);
                open = true;
            }
        }
        painter.setPen(QPen(envelope, 2.4));
        painter.drawPath(curve);
    }
    painter.restore();

    // Formant markers with their names and frequencies.
    painter.setFont(labelFont(font(), 0.9));
    for (std::size_t i = 0; i < formants_.size(); ++i) {
        const double frequency = formants_[i].frequency;
        // Formants above the axis are skipped, but the ones shown keep their F1..F4 numbers from
        // the analyzer's order.
        if (frequency > maxFrequency_) continue;
        const double px = x.map(frequency);
        painter.setPen(QPen(envelope.darker(120), 1.0, Qt::DashLine));
        painter.drawLine(QPointF(px, area.top() + 2.0 * small.height()), QPointF(px, area.bottom()));
        painter.setPen(envelope.darker(140));
        const QString name = QStringLiteral("F%1").arg(i + 1);
        const QString value = QString::number(std::lround(frequency));
        painter.drawText(QPointF(px + 3.0, area.top() + small.ascent() + 2.0), name);
        painter.drawText(QPointF(px + 3.0, area.top() + small.ascent() + small.height() + 2.0), value);
    }
    drawAntiResonances(painter, area);
}

void SpectrumView::drawAntiResonances(QPainter& painter, const QRectF& area) {
    using namespace AnalysisPlot;
    painter.save();
    painter.setFont(labelFont(font(), 0.9));
    const QFontMetricsF small(painter.font());
    const Axis x{0.0, maxFrequency_, area.left(), area.right()};
    // The marker is at least 4 px even with tiny fonts.
    const double size = std::max(4.0, 0.45 * small.height());
    for (std::size_t i = 0; i < antiResonances_.size(); ++i) {
        const double frequency = antiResonances_[i];
        if (frequency > maxFrequency_) continue;
        const double px = x.map(frequency);
        painter.setPen(QPen(antiResonance, 1.4, Qt::DotLine));
        painter.drawLine(QPointF(px, area.top() + 2.0 * small.height()), QPointF(px, area.bottom() - size));
        // A triangle pointing down at the bottom: a dip, where a formant marks a peak.
        QPolygonF triangle;
        triangle << QPointF(px - size, area.bottom() - 2.0 * size)
                 << QPointF(px + size, area.bottom() - 2.0 * size) << QPointF(px, area.bottom() - 1.0);
        painter.setPen(Qt::NoPen);
        painter.setBrush(antiResonance);
        painter.drawPolygon(triangle);
        painter.setPen(antiResonance.darker(130));
        const double baseline = area.bottom() - 2.0 * size - 3.0;
        // Anti-resonances are labelled Z1, Z2, ... by their index in the list, with the rounded
        // frequency below.
        painter.drawText(QPointF(px + 3.0, baseline - small.height()), QStringLiteral("Z%1").arg(i + 1));
        painter.drawText(QPointF(px + 3.0, baseline), QString::number(std::lround(frequency)));
    }
    painter.restore();
}
