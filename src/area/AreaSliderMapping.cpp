#include "area/AreaSliderMapping.h"

#include <algorithm>
#include <cmath>

#include "area/AreaFunction.h"

namespace AreaSliderMapping {

float sliderScale(float maxArea, float minArea, float areaPower, int sliderRange) {
    if (sliderRange <= 0) return 0.0f;
    const double span = std::fabs(std::pow(1.0 / maxArea, static_cast<double>(areaPower)) -
                                  std::pow(1.0 / minArea, static_cast<double>(areaPower)));
    const double scale = span / sliderRange;
    return std::isfinite(scale) ? static_cast<float>(scale) : 0.0f;
}

double poweredValueAt(const AreaFunction& shape, float x, float areaPower) {
    const int lo = static_cast<int>(std::floor(x));
    const int hi = static_cast<int>(std::ceil(x));
    const double p = areaPower;
    const double above = std::pow(static_cast<double>(shape.value(hi)), p);
    const double below = std::pow(static_cast<double>(shape.value(lo)), p);
    return below + (above - below) * (static_cast<double>(x) - lo);
}

int positionFor(double poweredValue, float sliderScale, int sliderRange) {
    const double steps = 1.0 / (poweredValue * sliderScale);
    // A zero or negative product (no shape, no scale) would give no finite step count; such a
    // section is shown at the top like one at or beyond the widest value of the table.
    if (!(steps > 0.0) || steps >= sliderRange) return 0;
    const int position = sliderRange - static_cast<int>(steps);
    return std::clamp(position, 0, sliderRange - 1);
}

float valueFor(int position, float sliderScale, float areaPower, int sliderRange) {
    if (!(sliderScale > 0.0f) || !(areaPower > 0.0f)) return 0.0f;
    const double reciprocal = static_cast<double>(sliderRange - position) * sliderScale;
    if (!(reciprocal > 0.0)) return 0.0f;
    const double value = std::pow(1.0 / reciprocal, 1.0 / areaPower);
    return std::isfinite(value) ? static_cast<float>(value) : 0.0f;
}

}  // namespace AreaSliderMapping
