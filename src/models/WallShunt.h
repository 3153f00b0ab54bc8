#pragma once

#include <cstddef>
#include <vector>

// The junctions of a one-dimensional tube whose walls yield. Each junction joins two sections of
// characteristic admittance A / (rho c) and carries a side branch: the wall around the tube there,
// a mass, a resistance and a stiffness per unit wall area in series (Ishizaka, French and Flanagan
// 1975), so the branch admits Y = S l / (R + s M + K / s) with S l the wall area. The junction is a
// three-port: the pressure P at the junction sets the flow into the wall, u = Y P, and the flows of
// the two tube sections and the wall must balance (Smith, "Physical Audio Signal Processing", the
// loaded junction). With the wall admittance made digital by the bilinear transform (which keeps
// it passive at every rate), u = b0 P + s, where s is the filter's state from earlier samples, and
// the balance solves for P without delay:
//
//     P = (2 yL p+ + 2 yR p- - s) / (yL + yR + b0),
//
// p+ the wave arriving from the glottis side, p- the one from the lip side; each outgoing wave is
// P less the wave that arrived on its port. Without walls this is the Kelly-Lochbaum junction.
//
// Admittances are kept multiplied by rho c, so a section's is its area in cm^2. The wall's mass,
// resistance and stiffness are the same everywhere, so the filter's poles are shared and only its
// gain follows each junction's wall area.
class WallShunt {
public:
    // Sizes the junction tables (allocates: not on the audio thread) and silences the walls.
    void resize(std::size_t junctions);
    // The poles of the wall filter for the sample rate.
    void setRate(double sampleRate);
    // Junction i between sections of admittance yLeft and yRight (areas, cm^2) with `wallArea`
    // cm^2 of wall around it.
    void setJunction(std::size_t i, double yLeft, double yRight, double wallArea);
    void clear();

    // One scatter of every junction.
    void scatter(std::size_t n, const double* rightIn, const double* leftIn, double* rightOut,
                 double* leftOut) {
        const double a1 = a1_;
        const double a2 = a2_;
        for (std::size_t i = 0; i < n; ++i) {
            const double p = fromLeft_[i] * rightIn[i] + fromRight_[i] * leftIn[i] - fromWall_[i] * s1_[i];
            const double u = b0_[i] * p + s1_[i];
            s1_[i] = s2_[i] - a1 * u;
            s2_[i] = -b0_[i] * p - a2 * u;
            rightOut[i] = p - leftIn[i];
            leftOut[i] = p - rightIn[i];
        }
    }

    // The wall filter of a wall area, as setJunction computes it: u = (b0 - b0 z^-2) P / (1 + a1 z^-1
    // + a2 z^-2), admittance times rho c.
    double gainFor(double wallArea) const { return gainPerArea_ * wallArea; }
    double a1() const { return a1_; }
    double a2() const { return a2_; }

private:
    double gainPerArea_ = 0.0;
    double a1_ = 0.0;
    double a2_ = 0.0;
    std::vector<double> fromLeft_, fromRight_, fromWall_, b0_, s1_, s2_;
};
