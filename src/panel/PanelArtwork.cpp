/*
 * Paints the panel's two model pictures and the program icon, all from one area curve,
 * tractOpening. chainPicture fills the curve as an area cut into sections above a row of junction
 * dots. meshPicture turns the curve into a band crossed by mesh lines, with a dot where each line
 * crosses a column. Both start from a blank pixmap of pictureWidth by pictureHeight and share the
 * frame, the title lines and the end labels; appIcon paints the same curve as a closed tract on a
 * rounded tile, at four sizes.
 */
#include "panel/PanelArtwork.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <cmath>

namespace PanelArtwork {

namespace {

const QColor ink(0x20, 0x2a, 0x44);
const QColor accent(0x1f, 0x5f, 0xb0);
const QColor tractFill(0xcf, 0xe0, 0xf6);
const QColor junctionFill(0xf3, 0xa6, 0x3b);
const QColor paper(0xff, 0xff, 0xff);

// A smooth, vowel-like area curve over the tract, 0 at the glottis and 1 at the lips: a narrow
// larynx, a wide pharynx, a tongue constriction and a wider mouth opening. Returns 0 .. 1.
double tractOpening(double t) {
    const double pharynx = 0.55 * std::exp(-std::pow((t - 0.32) / 0.16, 2.0));
    const double mouth = 0.75 * std::exp(-std::pow((t - 0.86) / 0.17, 2.0));
    const double larynx = 0.18 * (1.0 - t);
    // Example: t = 0 gives about 0.12 + 0.18 + 0.01 = 0.31, t = 0.32 about 0.12 + 0.12 + 0.55 =
    // 0.79, and t = 0.86 about 0.12 + 0.03 + 0.75 = 0.90. The clamp holds the 0 .. 1 range that
    // every caller scales by.
    return std::clamp(0.12 + larynx + pharynx + mouth, 0.0, 1.0);
}

QFont pictureFont(int pixelSize, bool bold) {
    QFont font(QStringLiteral("Verdana"));
    // The list gives the order in which families are tried, so a system without the first one uses
    // the next one it has.
    font.setFamilies({QStringLiteral("Verdana"), QStringLiteral("Veranda"), QStringLiteral("DejaVu Sans")});
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

// Paper, frame and the two title lines that every diagram carries.
void drawFrameAndTitle(QPainter& painter, const QString& title, const QString& subtitle) {
    painter.fillRect(0, 0, pictureWidth, pictureHeight, paper);
    painter.setPen(QPen(QColor(0xa0, 0xa8, 0xb8), 1));
    // The half-pixel offset puts the 1-pixel pen on the outermost pixels instead of smearing it
    // across two under antialiasing.
    painter.drawRect(QRectF(0.5, 0.5, pictureWidth - 1, pictureHeight - 1));
    painter.setPen(ink);
    painter.setFont(pictureFont(10, true));
    // The title takes the band from y 2 to 15 and the subtitle the band from 14 to 25, above the
    // diagrams, which start at y 29.
    painter.drawText(QRect(4, 2, pictureWidth - 8, 13), Qt::AlignHCenter | Qt::AlignVCenter, title);
    painter.setFont(pictureFont(8, false));
    painter.setPen(QColor(0x4a, 0x55, 0x70));
    painter.drawText(QRect(4, 14, pictureWidth - 8, 11), Qt::AlignHCenter | Qt::AlignVCenter, subtitle);
}

void drawEndLabels(QPainter& painter, int baseline) {
    painter.setFont(pictureFont(8, false));
    painter.setPen(ink);
    // Each label sits in a 60-pixel box at its end of the picture, aligned towards the edge;
    // baseline is the box's top.
    painter.drawText(QRect(4, baseline, 60, 11), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Glottis"));
    painter.drawText(QRect(pictureWidth - 64, baseline, 60, 11), Qt::AlignRight | Qt::AlignVCenter,
                     QStringLiteral("Lips"));
}

QPixmap blankPicture() {
    QPixmap picture(pictureWidth, pictureHeight);
    picture.fill(paper);
    return picture;
}

}  // namespace

QPixmap chainPicture() {
    QPixmap picture = blankPicture();
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    drawFrameAndTitle(painter, QStringLiteral("1D Kelly-Lochbaum Model"),
                      QStringLiteral("impedance set in the waveguide"));

    // Area curve A(x) over the tract, cut into sections.
    const double left = 22.0, right = pictureWidth - 12.0;
    // axisY is zero opening and top is opening 1, so a point of opening a lies a * 29 pixels above
    // the axis.
    const double axisY = 58.0, top = 29.0;
    const int sections = 11;
    QPainterPath area;
    area.moveTo(left, axisY);
    // 81 samples, from t = 0 to 1 in steps of 1/80; the path starts and ends on the axis, so the
    // fill closes along it.
    for (int i = 0; i <= 80; ++i) {
        const double t = i / 80.0;
        area.lineTo(left + t * (right - left), axisY - tractOpening(t) * (axisY - top));
    }
    area.lineTo(right, axisY);
    area.closeSubpath();
    painter.fillPath(area, tractFill);

    painter.setPen(QPen(QColor(0x7f, 0x9c, 0xc8), 1));
    // s = 1 .. 10 draws only the inner boundaries of the 11 sections; the left end is the vertical
    // axis.
    for (int s = 1; s < sections; ++s) {
        const double t = static_cast<double>(s) / sections;
        const double x = left + t * (right - left);
        painter.drawLine(QPointF(x, axisY), QPointF(x, axisY - tractOpening(t) * (axisY - top)));
    }
    // A second path without the closure along the axis, so the accent pen strokes the curve and
    // not the baseline.
    QPainterPath curve;
    for (int i = 0; i <= 80; ++i) {
        const double t = i / 80.0;
        const QPointF point(left + t * (right - left), axisY - tractOpening(t) * (axisY - top));
        if (i == 0)
            curve.moveTo(point);
        else
            curve.lineTo(point);
    }
    painter.setPen(QPen(accent, 1.6));
    painter.drawPath(curve);
    painter.setPen(QPen(ink, 1));
    painter.drawLine(QPointF(left, axisY + 0.5), QPointF(right, axisY + 0.5));
    painter.drawLine(QPointF(left, axisY + 0.5), QPointF(left, top - 2));

    painter.setFont(pictureFont(11, true));
    painter.setPen(accent);
    // The area symbol, placed beside the vertical axis.
    painter.drawText(QRect(6, 30, 14, 16), Qt::AlignCenter, QStringLiteral("A"));

    // The chain: one scattering junction at every section boundary, joined by delay lines.
    const double chainY = 68.0;
    painter.setPen(QPen(ink, 1));
    painter.drawLine(QPointF(left, chainY), QPointF(right, chainY));
    painter.setBrush(junctionFill);
    // s = 0 .. 11 draws 12 dots, one per boundary including both ends, at the x of the section
    // lines.
    for (int s = 0; s <= sections; ++s) {
        const double x = left + (right - left) * s / sections;
        painter.drawEllipse(QPointF(x, chainY), 3.0, 3.0);
    }
    painter.setBrush(Qt::NoBrush);
    drawEndLabels(painter, 75);
    return picture;
}

QPixmap meshPicture() {
    QPixmap picture = blankPicture();
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    drawFrameAndTitle(painter, QStringLiteral("2D Waveguide Mesh Model"),
                      QStringLiteral("impedance contour mapping"));

    // The tract as a band of mesh whose width follows the area curve; the grid lines across it
    // are the mesh columns, the lines along it follow the contour at fixed fractions of the width.
    const double left = 14.0, right = pictureWidth - 14.0;
    const double centre = 50.0, halfMax = 21.0;
    const int columns = 22, rows = 6;
    // The opening maps to 0.25 .. 1 of halfMax, so even the narrowest place keeps at least 5.25
    // pixels on each side and the rows stay apart.
    auto halfWidth = [&](double t) { return halfMax * (0.25 + 0.75 * tractOpening(t)); };

    QPainterPath outline;
    for (int i = 0; i <= 80; ++i) {
        const double t = i / 80.0;
        const QPointF point(left + t * (right - left), centre - halfWidth(t));
        if (i == 0)
            outline.moveTo(point);
        else
            outline.lineTo(point);
    }
    // The lower edge runs back from the lips to the glottis, so that upper and lower edges form
    // one closed loop.
    for (int i = 80; i >= 0; --i) {
        const double t = i / 80.0;
        outline.lineTo(left + t * (right - left), centre + halfWidth(t));
    }
    outline.closeSubpath();
    painter.fillPath(outline, tractFill);

    painter.setPen(QPen(QColor(0x6a, 0x8c, 0xc0), 0.8));
    // c = 0 .. 22 draws 23 column lines, the two ends included, each cut to the band's width at
    // its t.
    for (int c = 0; c <= columns; ++c) {
        const double t = static_cast<double>(c) / columns;
        const double x = left + t * (right - left);
        painter.drawLine(QPointF(x, centre - halfWidth(t)), QPointF(x, centre + halfWidth(t)));
    }
    for (int r = 1; r < rows; ++r) {
        // For r = 1 .. 5 the fraction is -2/3, -1/3, 0, 1/3 and 2/3; the band's edges (r = 0 and
        // 6) are the outline itself.
        const double fraction = -1.0 + 2.0 * r / rows;
        QPainterPath line;
        for (int i = 0; i <= 80; ++i) {
            const double t = i / 80.0;
            const QPointF point(left + t * (right - left), centre + fraction * halfWidth(t));
            if (i == 0)
                line.moveTo(point);
            else
                line.lineTo(point);
        }
        painter.drawPath(line);
    }
    // The outline is stroked after the grid so that it stays on top of the mesh lines.
    painter.setPen(QPen(accent, 1.6));
    painter.drawPath(outline);

    // The junctions where mesh lines cross, drawn small so the grid stays readable.
    painter.setPen(Qt::NoPen);
    painter.setBrush(junctionFill);
    // 23 columns times 5 inner rows give 115 dots, all inside the band and none on the outline.
    for (int c = 0; c <= columns; c += 1) {
        const double t = static_cast<double>(c) / columns;
        const double x = left + t * (right - left);
        for (int r = 1; r < rows; ++r) {
            const double fraction = -1.0 + 2.0 * r / rows;
            painter.drawEllipse(QPointF(x, centre + fraction * halfWidth(t)), 1.3, 1.3);
        }
    }
    painter.setBrush(Qt::NoBrush);
    drawEndLabels(painter, 75);
    return picture;
}

namespace {

QPixmap iconImage(int size) {
    QPixmap image(size, size);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // s scales a 32-unit design to the size asked for: 0.5 at 16 pixels, 2 at 64.
    const double s = size / 32.0;

    // A rounded tile, the tract's outline across it, and a sound wave leaving at the lips.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x1f, 0x4f, 0x96));
    painter.drawRoundedRect(QRectF(1 * s, 1 * s, 30 * s, 30 * s), 6 * s, 6 * s);

    QPainterPath tract;
    const double left = 4 * s, right = 22 * s, centre = 16 * s;
    for (int i = 0; i <= 40; ++i) {
        const double t = i / 40.0;
        // The half-height of 2 + 9 * opening units keeps the tract open wherever the curve is
        // lowest.
        const QPointF point(left + t * (right - left), centre - (2.0 + 9.0 * tractOpening(t)) * s);
        if (i == 0)
            tract.moveTo(point);
        else
            tract.lineTo(point);
    }
    for (int i = 40; i >= 0; --i) {
        const double t = i / 40.0;
        tract.lineTo(left + t * (right - left), centre + (2.0 + 9.0 * tractOpening(t)) * s);
    }
    tract.closeSubpath();
    painter.setBrush(QColor(0xcf, 0xe0, 0xf6));
    painter.drawPath(tract);

    painter.setBrush(Qt::NoBrush);
    // The pen is never thinner than 1 pixel; at 16 pixels 2 * s is exactly 1, and only sizes below
    // that reach the floor.
    painter.setPen(QPen(QColor(0xf3, 0xa6, 0x3b), std::max(1.0, 2.0 * s), Qt::SolidLine, Qt::RoundCap));
    for (int arc = 0; arc < 2; ++arc) {
        const double radius = (5.0 + 4.0 * arc) * s;
        // Qt takes angles in sixteenths of a degree, so each arc runs from -45° to +45°, a quarter
        // circle opening to the right around x = 20 units, with radii 5 and 9.
        painter.drawArc(QRectF(20 * s - radius, centre - radius, 2 * radius, 2 * radius), -45 * 16, 90 * 16);
    }
    return image;
}

}  // namespace

QIcon appIcon() {
    QIcon icon;
    // One pixmap per size lets the icon use a picture painted at each of these sizes instead of
    // scaling a single image.
    for (int size : {16, 32, 48, 64}) icon.addPixmap(iconImage(size));
    return icon;
}

}  // namespace PanelArtwork
