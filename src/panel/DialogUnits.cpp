#include "panel/DialogUnits.h"

#include <QFontMetrics>
#include <QString>
#include <algorithm>

namespace {

// Rounded a * b / c, the way dialog templates scale their coordinates.
int scaled(int a, int b, int c) {
    const long long product = static_cast<long long>(a) * b;
    return static_cast<int>(product >= 0 ? (product + c / 2) / c : -((-product + c / 2) / c));
}

}  // namespace

DialogUnits::DialogUnits(const QFont& dialogFont) {
    const QFontMetrics metrics(dialogFont);
    const int letters =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    baseWidth_ = std::max(1, (letters / 26 + 1) / 2);
    baseHeight_ = std::max(1, metrics.height());
}

int DialogUnits::x(int units) const {
    return scaled(units, baseWidth_, 4);
}

int DialogUnits::y(int units) const {
    return scaled(units, baseHeight_, 8);
}

QRect DialogUnits::rect(int x, int y, int width, int height) const {
    // Map both corners, so that adjacent controls share their edges exactly.
    const int left = this->x(x);
    const int top = this->y(y);
    return QRect(left, top, this->x(x + width) - left, this->y(y + height) - top);
}

QSize DialogUnits::size(int width, int height) const {
    return QSize(x(width), y(height));
}
