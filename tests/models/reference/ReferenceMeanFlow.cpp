/*
 * Solves the cavity pressure behind the tract's narrowest section one sample at a time: setShape
 * stores the areas and picks the constriction, then each step balances glottal inflow against jet
 * and nasal outflow plus the air stored since the previous step.
 */
#include "models/reference/ReferenceMeanFlow.h"

#include <algorithm>
#include <cmath>

namespace {

const double pi = std::acos(-1.0);
const double rho = 1.14e-3;
const double c = 3.43e4;
const double mu = 1.86e-4;
const double wallK = 3.0e5;

// The flow through a jet of area a and viscous resistance r driven by dp: the positive root of
// rho / (2 a^2) U^2 + r U = |dp|, with dp's sign.
double flow(double dp, double a, double r) {
    const double k = rho / (2.0 * a * a);
    const double u = (-r + std::sqrt(r * r + 4.0 * k * std::fabs(dp))) / (2.0 * k);
    return dp < 0 ? -u : u;
}

}  // namespace

void ReferenceMeanFlow::setShape(const std::vector<double>& areas, int nasalPoint) {
    a_ = areas;
    nasal_ = nasalPoint;
    // The search starts at the point 2.5 cm in and is capped at the last point; ties keep the
    // earliest point.
    const int first = std::min(static_cast<int>(a_.size()) - 1, static_cast<int>(std::ceil(2.5 / l_)));
    m_ = first;
    for (int i = first; i < static_cast<int>(a_.size()); ++i)
        if (a_[i] < a_[m_]) m_ = i;
}

void ReferenceMeanFlow::step(double ps, double ag, double port) {
    double viscous = 0.0;
    for (double a : a_) viscous += 8.0 * pi * mu * l_ / (a * a);
    double volume = 0.0, wall = 0.0;
    for (int i = 0; i < m_; ++i) {
        volume += a_[i] * l_;
        wall += pi * std::sqrt(4.0 * a_[i] / pi) * l_;
    }
    const double compliance = std::max(1e-9, volume / (rho * c * c) + wall / wallK);
    // The jet widens by at most 100/fs cm^2 per step and never past the constriction's area.
    jetArea_ = std::max(1e-6, std::min(a_[m_], jetArea_ + 100.0 / fs_));
    const double glottisViscous = 12.0 * mu * 0.3 * 1.4 * 1.4 / (ag * ag * ag);
    const bool nose = port > 1e-4 && nasal_ <= m_;
    auto balance = [&](double p) {
        double out = flow(p, jetArea_, viscous);
        if (nose) out += flow(p, port, 2.0);
        return compliance * fs_ * (p - p_) - flow(ps - p, ag, glottisViscous) + out;
    };
    double lo = std::min(0.0, ps), hi = std::max(0.0, ps);
    // Every term of balance rises with p, so the bisection keeps the half of the bracket where its
    // sign changes.
    for (int i = 0; i < 200; ++i) {
        const double mid = 0.5 * (lo + hi);
        (balance(mid) > 0.0 ? hi : lo) = mid;
    }
    p_ = 0.5 * (lo + hi);
    ug_ = flow(ps - p_, ag, glottisViscous);
    uc_ = flow(p_, jetArea_, viscous);
}
