#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;
class QWidget;

// Shared look of the analysis window's three plots: the colours, the plot frame with its grid
// and axis labels, and the mapping of a value range onto the frame. Keeps the three views drawing
// alike without a base class for what is only a handful of helpers.
namespace AnalysisPlot {

inline const QColor background{0xfb, 0xfb, 0xf8};
inline const QColor frame{0x9a, 0x9a, 0x92};
inline const QColor grid{0xe4, 0xe3, 0xdc};
inline const QColor text{0x3a, 0x3a, 0x36};
inline const QColor faintText{0x80, 0x80, 0x78};
inline const QColor tissue{0xe8, 0x9a, 0x8e};      // the tube's fill
inline const QColor tissueEdge{0xa6, 0x45, 0x3a};  // the tube's walls
inline const QColor spectrum{0x4a, 0x5d, 0x7e};
inline const QColor envelope{0xd9, 0x5d, 0x1f};
inline const QColor current{0xc8, 0x2c, 0x2c};
inline const QColor reference{0x6b, 0x7d, 0x5a};
inline const QColor nasalTissue{0xb9, 0x9c, 0xd6};  // the nasal tract's fill
inline const QColor nasalEdge{0x6a, 0x4c, 0x93};    // its walls
inline const QColor closedPort{0x3b, 0x2a, 0x55};   // the mark of a closed velum
inline const QColor antiResonance{0x10, 0x7f, 0x8c};

// A linear axis: value range onto a pixel range (either may run backwards).
struct Axis {
    double from = 0.0, to = 1.0;    // values at the two ends
    double start = 0.0, end = 1.0;  // pixels at the two ends
    double map(double value) const { return start + (value - from) / (to - from) * (end - start); }
};

// Starts painting a plot widget: antialiasing, the window's background, the label font.
void beginPaint(QPainter& painter, const QWidget& widget);

// The plot area inside a widget of `size` with room for labels on the left and below.
QRectF plotArea(const QRectF& widget, double left, double top, double right, double bottom);

// Frame and background of the plot area, and a title on the first line of the widget.
void drawFrame(QPainter& painter, const QRectF& area, const QString& title);

// Grid lines and tick labels every `step` along a horizontal or vertical axis.
void drawHorizontalTicks(QPainter& painter, const QRectF& area, const Axis& axis, double step,
                         const QString& unitLabel, double labelScale = 1.0);
void drawVerticalTicks(QPainter& painter, const QRectF& area, const Axis& axis, double step,
                       const QString& unitLabel);

// A font for plot labels, a little smaller than the widget's own.
QFont labelFont(const QFont& base, double scale = 0.9);

}  // namespace AnalysisPlot
