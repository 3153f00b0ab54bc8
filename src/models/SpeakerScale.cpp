#include "models/SpeakerScale.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "area/AreaFunction.h"

SpeakerScale SpeakerScale::of(Speaker speaker) {
    // Lengths of the pharynx and of the mouth against a man's, and diameters: women after Fant
    // (1966) and Nordström (1977), pharynx 0.80, mouth 0.90 (the tract 0.85: 14.9 cm for 17.5); a
    // child of ten or so, pharynx 0.66, mouth 0.82 (0.75: 13.1 cm), its diameters 0.8. The nose
    // follows the mouth. Pitches: the averages of Hillenbrand et al. (1995), 220 Hz for women and
    // 240 Hz for children; the man keeps the voice's 110 Hz.
    switch (speaker) {
        case Speaker::Woman:
            return {0.80, 0.90, 0.90, 0.90, 220.0};
        case Speaker::Child:
            return {0.66, 0.82, 0.80, 0.82, 240.0};
        case Speaker::Man:
            break;
    }
    return {};
}

const char* SpeakerScale::nameOf(Speaker speaker) {
    switch (speaker) {
        case Speaker::Woman:
            return "woman";
        case Speaker::Child:
            return "child";
        case Speaker::Man:
            break;
    }
    return "man";
}

std::optional<Speaker> SpeakerScale::parse(const std::string& name) {
    if (name == "man") return Speaker::Man;
    if (name == "woman") return Speaker::Woman;
    if (name == "child") return Speaker::Child;
    return std::nullopt;
}

double SpeakerScale::shapeFraction(double u) const {
    // The pharynx takes q of the speaker's tract, the mouth the rest.
    const double q = pharynxShare * pharynx / lengthFactor();
    if (u <= q) return pharynxShare * u / q;
    return pharynxShare + (1.0 - pharynxShare) * (u - q) / (1.0 - q);
}

void SpeakerScale::apply(AreaFunction& shape) const {
    if (identity()) return;
    const std::int32_t m = shape.pointCount();
    if (m < 2) return;
    std::vector<double> diameters(static_cast<std::size_t>(m));
    for (std::int32_t i = 0; i < m; ++i) diameters[static_cast<std::size_t>(i)] = 1.0 / shape.value(i);
    for (std::int32_t i = 0; i < m; ++i) {
        const double x = shapeFraction(static_cast<double>(i) / (m - 1)) * (m - 1);
        const auto lo = static_cast<std::int32_t>(std::clamp(std::floor(x), 0.0, static_cast<double>(m - 1)));
        const std::int32_t hi = std::min(lo + 1, m - 1);
        const double d =
            diameters[static_cast<std::size_t>(lo)] +
            (x - lo) * (diameters[static_cast<std::size_t>(hi)] - diameters[static_cast<std::size_t>(lo)]);
        shape.setValue(i, static_cast<float>(1.0 / (d * diameter)));
    }
}
