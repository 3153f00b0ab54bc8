#include "models/airflow/MeanFlow.h"

#include <algorithm>
#include <cmath>

#include "models/airflow/FlowResistance.h"
#include "models/physical/TubeAcoustics.h"

void MeanFlow::resize(std::size_t points, double sectionLength, double sampleRate) {
    points_ = points;
    length_ = sectionLength;
    dt_ = 1.0 / sampleRate;
    firstOral_ = std::min(points > 0 ? points - 1 : 0,
                          static_cast<std::size_t>(std::ceil(larynxLength / sectionLength)));
    clear();
}

void MeanFlow::clear() {
    glottalFlow_ = constrictionFlow_ = cavityPressure_ = 0.0;
    constrictionArea_ = geometricArea_;
}

void MeanFlow::reshape(const double* area, const double* diameter) {
    if (points_ == 0) return;
    std::size_t narrowest = firstOral_;
    double viscous = 0.0;
    for (std::size_t i = 0; i < points_; ++i) {
        // Poiseuille's resistance of a round section: 8 pi mu l / A^2.
        viscous += 8.0 * tube::pi * tube::airViscosity * length_ / (area[i] * area[i]);
        if (i >= firstOral_ && area[i] < area[narrowest]) narrowest = i;
    }
    constriction_ = narrowest;
    geometricArea_ = area[narrowest];
    viscous_ = viscous;
    // The cavity behind the constriction: its air and its walls.
    double volume = 0.0;
    double wall = 0.0;
    for (std::size_t i = 0; i < narrowest; ++i) {
        volume += area[i] * length_;
        wall += tube::pi * diameter[i] * length_;
    }
    const double airStiffness = tube::airDensity * tube::soundSpeed * tube::soundSpeed;
    compliance_ = std::max(1e-9, volume / airStiffness + wall / tube::wallStiffness);
}

void MeanFlow::step(double lungPressure, double glottisArea, double portArea) {
    // The glottis: a jet and the viscous loss of its slit, 12 mu d l^2 / A^3.
    const double ag = std::max(glottisArea, 1e-6);
    const double glottisKinetic = tube::airDensity / (2.0 * ag * ag);
    const double glottisViscous =
        12.0 * tube::airViscosity * glottisDepth * glottisLength * glottisLength / (ag * ag * ag);
    // The nose is a second way out of the cavity when the port opens behind the constriction.
    const bool nose = portArea > 1e-4 && nasalPort_ <= constriction_;
    const double portKinetic = nose ? tube::airDensity / (2.0 * portArea * portArea) : 0.0;

    constrictionArea_ = std::max(1e-6, std::min(geometricArea_, constrictionArea_ + openingRate * dt_));
    kinetic_ = tube::airDensity / (2.0 * constrictionArea_ * constrictionArea_);

    const double storage = compliance_ / dt_;
    const double before = cavityPressure_;
    double lo = std::min(0.0, lungPressure);
    double hi = std::max(0.0, lungPressure);
    double p = std::clamp(before, lo, hi);
    // Backward Euler: storage (p - before) = Ug(Ps - p) - Uc(p) - Un(p), a residual that grows
    // with p. Starting from the last sample's pressure one or two Newton steps usually meet the
    // tolerance; a step that leaves the bracket falls back to bisection.
    for (int iteration = 0; iteration < maxIterations; ++iteration) {
        const double ug = flow::through(lungPressure - p, glottisKinetic, glottisViscous);
        const double uc = flow::through(p, kinetic_, viscous_);
        const double un = nose ? flow::through(p, portKinetic, noseViscous) : 0.0;
        const double residual = storage * (p - before) - ug + uc + un;
        if (std::fabs(residual) <= tolerance * (1.0 + std::fabs(ug) + std::fabs(uc))) break;
        if (residual > 0.0)
            hi = p;
        else
            lo = p;
        double derivative =
            storage + flow::slope(ug, glottisKinetic, glottisViscous) + flow::slope(uc, kinetic_, viscous_);
        if (nose) derivative += flow::slope(un, portKinetic, noseViscous);
        double next = p - residual / derivative;
        if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
        p = next;
    }
    cavityPressure_ = p;
    glottalFlow_ = flow::through(lungPressure - p, glottisKinetic, glottisViscous);
    constrictionFlow_ = flow::through(p, kinetic_, viscous_);
}
