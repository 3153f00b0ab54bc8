#include "analysis/TubeShape.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <numbers>

#include "area/AreaFunction.h"

TubeShape::TubeShape(const float* values, std::size_t count, double spatialStep)
    : areas_(count), step_(spatialStep) {
    for (std::size_t i = 0; i < count; ++i) areas_[i] = areaOf(values[i]);
}

TubeShape::TubeShape(const AreaFunction& shape, double spatialStep)
    : TubeShape(shape.profile().data(), static_cast<std::size_t>(shape.profile().count()), spatialStep) {}

double TubeShape::areaOf(double profileValue) {
    if (!(profileValue > 0.0) || !std::isfinite(profileValue)) return 0.0;
    const double radiusCm = 100.0 / (2.0 * profileValue);
    return std::numbers::pi * radiusCm * radiusCm;
}

double TubeShape::largestArea() const {
    return empty() ? 0.0 : *std::max_element(areas_.begin(), areas_.end());
}

bool TubeShape::save(const std::filesystem::path& file, std::string* problem) const {
    auto fail = [&](const std::string& why) {
        if (problem) *problem = why;
        return false;
    };
    if (empty()) return fail("There is no tract shape to save: start the sound first.");

    // Six significant digits keep every area well inside the precision the model holds it with,
    // and std::to_chars writes a decimal point whatever the user's locale says.
    std::string text;
    char number[32];
    for (double area : areas_) {
        const auto result =
            std::to_chars(number, number + sizeof number, area, std::chars_format::general, 6);
        text.append(number, result.ptr);
        text.push_back('\n');
    }

    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out)
        return fail("Could not create \"" + file.string() +
                    "\": check that the folder exists and may be written.");
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out) return fail("Could not write \"" + file.string() + "\" completely (is the disk full?).");
    return true;
}
