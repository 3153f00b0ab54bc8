/*
 * Builds the three sinus resonators from a fixed anatomy table, turning each into the
 * bilinear-transform coefficients of its flow filter and the branch junction it hangs from. A
 * caller then drives them junction by junction. Before the junction pressure P is known, gainAt(j)
 * × P + historyAt(j) gives the summed sinus flow. Once P is solved, step(j, P) computes that same
 * flow and shifts each sinus's two-sample histories; silence zeroes the histories and keeps the
 * coefficients.
 */
#include "models/reference/ReferenceSinus.h"

#include <algorithm>
#include <cmath>

namespace {

const double pi = 3.14159265358979323846;
const double rho = 1.14e-3;
const double c = 3.43e4;
const double mu = 1.86e-4;
const double lambda = 5.5e-5;
const double cp = 0.24;
const double eta = 1.4;

// One table row: a single side's cavity volume, ostium area and canal length, the number of
// identical sides, and the distance from the port's start.
struct Anatomy {
    double volume, neckArea, neckLength, count, place;
};

}  // namespace

ReferenceSinuses::ReferenceSinuses(int junctions, double sectionLength, double sampleRate) {
    // With no junctions nothing is built, and empty() reports true.
    if (junctions <= 0) return;
    const Anatomy anatomy[] = {
        {8.0, 0.07, 0.5, 1.0, 3.0},
        {17.0, 0.12, 0.6, 2.0, 5.5},
        {5.0, 0.07, 1.5, 2.0, 7.0},
    };
    for (const Anatomy& a : anatomy) {
        const double r = std::sqrt(a.neckArea / pi);
        const double l = a.neckLength + 1.7 * r;
        // Dividing by count halves the neck mass of a pair and multiplying by it doubles the
        // compliance, while alpha keeps one ostium's radius r.
        const double mass = rho * l / (a.neckArea * a.count);
        const double compliance = a.volume * a.count / (rho * c * c);
        const double w = 1.0 / std::sqrt(mass * compliance);
        const double alpha = 2.0 / r *
                             (std::sqrt(w * rho * mu / 2.0) / (2.0 * rho * c) +
                              (eta - 1.0) / (2.0 * c) * std::sqrt(lambda * w / (2.0 * cp * rho)));
        const double resistance = 2.0 * alpha * rho * c / a.neckArea * l / a.count;
        const double k = 2.0 * sampleRate;
        // Putting s = k(1 − z⁻¹)/(1 + z⁻¹) and clearing (1 + z⁻¹)² gives the numerator ρck(1 −
        // z⁻²) and the denominator d + (2/C − 2Mk²)z⁻¹ + (Mk² − Rk + 1/C)z⁻². Dividing through by
        // d yields g, a1 and a2.
        const double d = mass * k * k + resistance * k + 1.0 / compliance;
        Sinus sinus;
        // Junction j lies j + 1 sections in, hence the minus one. For example, 3.0 / 0.5 = 6 gives
        // junction 5, and with 4 junctions 7.0 / 0.5 gives 13, clamped to 3. The lower bound is 1
        // except with a single junction.
        const int nearest = static_cast<int>(std::lround(a.place / sectionLength)) - 1;
        sinus.junction = std::clamp(nearest, std::min(1, junctions - 1), junctions - 1);
        sinus.g = rho * c * k / d;
        sinus.a1 = (2.0 / compliance - 2.0 * mass * k * k) / d;
        sinus.a2 = (mass * k * k - resistance * k + 1.0 / compliance) / d;
        sinuses_.push_back(sinus);
    }
}

bool ReferenceSinuses::loads(int j) const {
    for (const Sinus& s : sinuses_)
        if (s.junction == j) return true;
    return false;
}

double ReferenceSinuses::gainAt(int j) const {
    double sum = 0.0;
    for (const Sinus& s : sinuses_)
        if (s.junction == j) sum += s.g;
    return sum;
}

double ReferenceSinuses::historyAt(int j) const {
    double sum = 0.0;
    for (const Sinus& s : sinuses_)
        if (s.junction == j) sum += -s.g * s.p2 - s.a1 * s.q1 - s.a2 * s.q2;
    return sum;
}

void ReferenceSinuses::step(int j, double pressure) {
    for (Sinus& s : sinuses_) {
        if (s.junction != j) continue;
        const double q = s.g * (pressure - s.p2) - s.a1 * s.q1 - s.a2 * s.q2;
        s.p2 = s.p1;
        s.p1 = pressure;
        s.q2 = s.q1;
        s.q1 = q;
    }
}

void ReferenceSinuses::silence() {
    for (Sinus& s : sinuses_) s.p1 = s.p2 = s.q1 = s.q2 = 0.0;
}
