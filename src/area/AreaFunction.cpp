#include "area/AreaFunction.h"

#include <cmath>
#include <fstream>
#include <limits>

#include "area/InputLocator.h"

namespace {

// 1/pi as the tract data has always used it: a 32-bit float.
constexpr float kInversePi = 0.31830987f;

// A section whose area is zero is not quite closed: it gets a diameter of 0.1 mm, so its inverse
// diameter is large (10000 1/m) but finite.
constexpr float kClosedDiameter = 0.0001f;

// Area of the uniform tube that stands in for a shape whose file gave no numbers: 3 cm², a
// neutral, schwa-like tract that still sounds and lets the rest of the run go on.
constexpr double kFallbackArea = 3.0;

// Diameter in metres of the circle whose area is `area` cm²: 2 sqrt(A/pi) cm.
float equivalentDiameter(float area) {
    // A negative area (or text the stream turned into NaN) has no physical meaning; the section
    // is taken as closed instead of letting NaN into the impedances of the whole tract.
    if (!(area >= 0.0f)) area = 0.0f;
    const double diameter = 0.02 * std::sqrt(static_cast<double>(area) * kInversePi);
    return diameter == 0.0 ? kClosedDiameter : static_cast<float>(diameter);
}

// Reads white-space separated numbers up to the first text that is not one. A number counts only
// if the stream is still good after it, so a last number that runs into the end of the file
// without a line end is not taken (the files always end their lines).
CountedArray<float> readAreas(const std::filesystem::path& path) {
    std::ifstream input(path);
    std::int32_t count = 0;
    while (input.good() && count < std::numeric_limits<std::uint16_t>::max()) {
        float area = 0.0f;
        input >> area;
        if (!input.good()) break;
        ++count;
    }

    CountedArray<float> raw(count);
    input.clear();
    if (!input.fail() && !input.bad()) input.seekg(0);
    for (std::int32_t i = 0; i < count; ++i) {
        float area = 0.0f;
        input >> area;
        raw.set(i, area);
    }
    return raw;
}

}  // namespace

AreaFunction::AreaFunction(const std::string& name, std::uint16_t sectionCount)
    : pointCount_(static_cast<std::uint16_t>(sectionCount + 1)) {
    const std::filesystem::path resolved =
        InputLocator::resolve(".\\InputFiles\\VowelAreaFunctions\\" + name + ".txt");
    path_ = resolved.string();

    CountedArray<float> diameters = readAreas(resolved);
    readCount_ = static_cast<std::uint16_t>(diameters.count());
    const std::int32_t n = readCount_;
    const std::int32_t m = pointCount_;

    profile_ = CountedArray<float>(m);
    if (n == 0) {
        // Nothing to interpolate: the profile would be 1/0 everywhere. Use the uniform tube and
        // remember that the file was missing so the engine can name it to the user.
        fileMissing_ = true;
        const float value = static_cast<float>(1.0 / (0.02 * std::sqrt(kFallbackArea * kInversePi)));
        for (std::int32_t i = 0; i < m; ++i) profile_.set(i, value);
    } else {
        for (std::int32_t i = 0; i < n; ++i) diameters.set(i, equivalentDiameter(diameters.get(i)));

        // Raw value k sits at point k (m-1)/(n-1): the measured sections are spread evenly along
        // the model's grid, whatever their number. Interpolation is linear in diameter and the
        // inverse is taken afterwards. The upper neighbour of the last point may lie a rounding
        // hair beyond the raw values; it then reads as 0 with a weight of almost 0.
        const float step =
            m > 1 ? static_cast<float>(static_cast<double>(n - 1) / static_cast<double>(m - 1)) : 0.0f;
        for (std::int32_t i = 0; i < m; ++i) {
            const double x = static_cast<double>(i) * step;
            const auto lo = static_cast<std::int32_t>(std::floor(x));
            const float xf = static_cast<float>(x);
            const auto hi = static_cast<std::int32_t>(std::ceil(xf));
            const double dLo = diameters.get(lo);
            const double dHi = diameters.get(hi);
            const double fraction = static_cast<double>(xf) - lo;
            profile_.set(i, static_cast<float>(1.0 / (dLo + fraction * (dHi - dLo))));
        }
    }

    for (std::int32_t i = 0; i < m; ++i) {
        const float value = profile_.get(i);
        if (value > maxValue_) maxValue_ = value;
        if (value < minValue_) minValue_ = value;
    }
}

AreaFunction::~AreaFunction() = default;
