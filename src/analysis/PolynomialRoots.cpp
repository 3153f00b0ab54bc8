/*
 * Finds all roots of a real polynomial given highest power first, by the Aberth-Ehrlich iteration.
 * evaluate() gives the value and the derivative by Horner's scheme, and find() updates each
 * estimate in place, so later estimates in the same sweep already see the moved earlier ones.
 */
#include "analysis/PolynomialRoots.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace PolynomialRoots {

namespace {

// p(z) and p'(z) by Horner's scheme.
void evaluate(const std::vector<double>& c, std::complex<double> z, std::complex<double>& value,
              std::complex<double>& slope) {
    value = c[0];
    slope = 0.0;
    for (std::size_t i = 1; i < c.size(); ++i) {
        // The slope is updated before the value so that it uses the previous partial value, which
        // is how Horner's scheme yields p'(z).
        slope = slope * z + value;
        value = value * z + c[i];
    }
}

}  // namespace

std::vector<std::complex<double>> find(const std::vector<double>& descending) {
    // A zero leading coefficient would overstate the degree, so nothing is returned.
    if (descending.size() < 2 || descending[0] == 0.0) return {};
    const std::size_t degree = descending.size() - 1;

    // Start on a circle whose radius bounds the roots (Fujiwara's bound, halved for balance), at
    // angles offset from the real axis so that no start sits on a conjugate-symmetric line.
    double radius = 0.0;
    // Largest |c_i/c_0|^(1/i): for z^2 - 4 the terms are 0 and 2, so the ring has radius 2 and
    // passes through both roots.
    for (std::size_t i = 1; i <= degree; ++i) {
        const double term = std::pow(std::abs(descending[i] / descending[0]), 1.0 / static_cast<double>(i));
        radius = std::max(radius, term);
    }
    // Without this floor, z^n would start every estimate at the origin, where the repulsion
    // differences are zero.
    radius = std::max(radius, 1e-3);
    std::vector<std::complex<double>> roots(degree);
    for (std::size_t i = 0; i < degree; ++i) {
        const double angle =
            2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(degree) + 0.4;
        roots[i] = std::polar(radius, angle);
    }

    for (int iteration = 0; iteration < 500; ++iteration) {
        double largestStep = 0.0;
        for (std::size_t i = 0; i < degree; ++i) {
            std::complex<double> value, slope;
            evaluate(descending, roots[i], value, slope);
            // An exact root is left in place, which also avoids 0/0 at a multiple root.
            if (value == 0.0) continue;
            const std::complex<double> newton = value / slope;
            std::complex<double> repulsion = 0.0;
            for (std::size_t j = 0; j < degree; ++j) {
                if (j != i) repulsion += 1.0 / (roots[i] - roots[j]);
            }
            const std::complex<double> step = newton / (1.0 - newton * repulsion);
            // A non-finite step, from a zero slope or two coinciding estimates, leaves the
            // estimate where it is for this sweep.
            if (!std::isfinite(step.real()) || !std::isfinite(step.imag())) continue;
            roots[i] -= step;
            // The step is relative for roots outside the unit circle and absolute inside it.
            largestStep = std::max(largestStep, std::abs(step) / std::max(1.0, std::abs(roots[i])));
        }
        // After 500 sweeps the estimates are returned as they stand, converged or not.
        if (largestStep < 1e-14) break;
    }
    return roots;
}

}  // namespace PolynomialRoots
