#pragma once

#include <vector>

// The oracle of the paranasal sinuses: each a Helmholtz resonator, the neck's air a mass
// M = rho l / S (l the canal plus 0.85 of the ostium's radius at either end), the cavity's air a
// compliance C = V / (rho c^2), friction and heat conduction in the neck a resistance
// R = 2 alpha (rho c / S) l with alpha = (2 / r) (sqrt(w rho mu / 2) / (2 rho c) + (eta - 1) / (2 c)
// sqrt(lambda w / (2 c_p rho))) at the resonator's own w = 1 / sqrt(M C); a left and right pair is
// one resonator of twice the ostium and twice the volume. Its flow (times rho c) is
// rho c s / (M s^2 + R s + 1 / C) times the junction's pressure, made digital by the bilinear
// transform as a second-order filter in the transfer function's own coefficients:
// q[n] = G (P[n] - P[n-2]) - a1 q[n-1] - a2 q[n-2].
//
// The sinuses: sphenoid (8 cm^3, ostium 0.07 cm^2 and 0.5 cm), 3.0 cm from the velopharyngeal
// port; maxillary, a pair (17 cm^3 each, 0.12 cm^2, 0.6 cm), 5.5 cm; frontal, a pair (5 cm^3 each,
// 0.07 cm^2, 1.5 cm), 7.0 cm. Each hangs from the branch junction nearest its place, junction j
// lying j + 1 sections of `sectionLength` past the port's start, never junction 0.
class ReferenceSinuses {
public:
    ReferenceSinuses() = default;
    ReferenceSinuses(int junctions, double sectionLength, double sampleRate);

    bool empty() const { return sinuses_.empty(); }
    // True when a sinus hangs from branch junction j.
    bool loads(int j) const;
    // The sum over the sinuses at junction j of G, and of what their histories add to the flow.
    double gainAt(int j) const;
    double historyAt(int j) const;
    // Runs the sinuses at junction j one sample at its pressure P.
    void step(int j, double pressure);
    void silence();

private:
    struct Sinus {
        int junction;
        double g, a1, a2;
        double p1 = 0.0, p2 = 0.0, q1 = 0.0, q2 = 0.0;
    };
    std::vector<Sinus> sinuses_;
};
