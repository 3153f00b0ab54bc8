#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

// Converts the panel's layout, which is given in dialog units, into pixels. A dialog unit is a
// fraction of the dialog font: horizontally a quarter of its average character width, vertically
// an eighth of its character height, so the whole window scales with the font (and with it the
// screen's resolution) and captions keep the room they were laid out for. The base width is the
// rounded mean advance of the 52 Latin letters and the base height the font's line height, the
// same measures dialog templates use; positions are rounded to the nearest pixel.
class DialogUnits {
public:
    explicit DialogUnits(const QFont& dialogFont);

    int x(int units) const;  // horizontal dialog units -> pixels
    int y(int units) const;  // vertical dialog units -> pixels
    QRect rect(int x, int y, int width, int height) const;
    QSize size(int width, int height) const;

    int baseWidth() const { return baseWidth_; }
    int baseHeight() const { return baseHeight_; }

private:
    int baseWidth_ = 6;
    int baseHeight_ = 13;
};
