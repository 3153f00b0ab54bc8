#include "analysis/TubeShape.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

#include "area/AreaFunction.h"
#include "audiofile/AtomicFile.h"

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

    // The old file stays whole until the new one is complete (a full disk, a crash).
    std::string why;
    if (!AtomicFile::writeWhole(file, text.data(), text.size(), &why))
        return fail("Could not save the shape: " + why + ".");
    return true;
}
