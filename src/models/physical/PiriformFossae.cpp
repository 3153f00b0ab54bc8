#include "models/physical/PiriformFossae.h"

#include <algorithm>
#include <cmath>

#include "models/physical/TubeAcoustics.h"

namespace {

// The air moving with the opening reaches about 0.61 of its radius past it (an unflanged end: the
// pouch opens from the side of the pharynx, not through a wall of its own).
constexpr double endCorrection = 0.61;

}  // namespace

PiriformFossae::Anatomy PiriformFossae::adult() {
    // The pair 0.5 cm^2 in section, 1.8 cm deep, opening 2 cm above the glottis.
    return {0.5, 1.8, 2.0};
}

PiriformFossae::PiriformFossae(const Anatomy& anatomy, double sampleRate, std::size_t lines)
    : area_(anatomy.area), sampleRate_(sampleRate), lines_(std::max<std::size_t>(lines, 1)) {
    // Each of the two fossae carries half the area.
    const double radius = std::sqrt(0.5 * anatomy.area / tube::pi);
    effectiveDepth_ = anatomy.depth + endCorrection * radius;
    const double samples = 2.0 * effectiveDepth_ / tube::soundSpeed * sampleRate;
    roundTrip_ = static_cast<std::size_t>(std::max(1.0, std::round(samples)));
    line_.assign(roundTrip_ * lines_, 0.0);
    // Friction and heat conduction on the way down and back, at the tract's loss frequency:
    // alpha = (S / A) lossPerCurvature, S / A = 2 / r for each pouch.
    const double alpha = 2.0 / radius * tube::lossPerCurvature(1000.0);
    gain_ = std::exp(-alpha * 2.0 * effectiveDepth_);
}

double PiriformFossae::zeroFrequency() const {
    return sampleRate_ / (2.0 * static_cast<double>(roundTrip_));
}

void PiriformFossae::clear() {
    std::fill(line_.begin(), line_.end(), 0.0);
    at_ = 0;
}

double PiriformFossae::energy() const {
    double sum = 0.0;
    for (double wave : line_) sum += wave * wave;
    return area_ * sum;
}

std::size_t PiriformFossae::junctionFor(double height, double sectionLength, std::size_t junctions) {
    if (junctions == 0) return 0;
    const double nearest = std::round(height / sectionLength - 0.5);
    return static_cast<std::size_t>(std::clamp(nearest, 0.0, static_cast<double>(junctions - 1)));
}
