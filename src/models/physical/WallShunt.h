#pragma once

#include <cstddef>
#include <vector>

#include "models/physical/ChainKernels.h"
#include "models/physical/TubeAcoustics.h"
#include "realtime/VectorUnit.h"

// The junctions of a one-dimensional tube whose walls yield. Each junction joins two sections of
// characteristic admittance A / (rho c) and carries a side branch: the wall around the tube there,
// a mass, a resistance and a stiffness per unit wall area in series (Ishizaka, French and Flanagan
// 1975), so the branch admits Y = W / (R + s M + K / s) with W the wall area. The junction is a
// three-port: the pressure P at the junction drives the wall, the flow into it is W v with v the
// wall's velocity, and the flows of the two tube sections and the wall must balance (Smith,
// "Physical Audio Signal Processing", the loaded junction). The wall's velocity per unit pressure
// is made digital by the bilinear transform (which keeps it passive at every rate) and run on its
// own history: v = g P + h, h = -g P[n-2] - a1 v[n-1] - a2 v[n-2]. The history is a velocity, so a
// wall whose area changes during a glide keeps moving as it moved; only the flow it carries
// scales with the new area. The balance then solves for P without delay:
//
//     P = (2 yL p+ + 2 yR p- - W h) / (yL + yR + W g),
//
// p+ the wave arriving from the glottis side, p- the one from the lip side; each outgoing wave is
// P less the wave that arrived on its port. Without walls this is the Kelly-Lochbaum junction.
//
// Admittances are kept multiplied by rho c, so a section's is its area in cm^2. The wall's mass,
// resistance and stiffness are the same everywhere, so g, a1 and a2 are shared by all junctions.
class WallShunt {
public:
    // Sizes the junction tables (allocates: not on the audio thread) and stills the walls.
    void resize(std::size_t junctions);
    // The wall filter for the sample rate.
    void setRate(double sampleRate);
    // Junction i between sections of admittance yLeft and yRight (areas, cm^2) with `wallArea`
    // cm^2 of wall around it.
    void setJunction(std::size_t i, double yLeft, double yRight, double wallArea);
    // Junctions 0 .. n - 1 of a chain at once from its n + 1 profile values (inverse diameters,
    // 1/m): junction i joins sections i and i + 1, `sectionLength` cm long, and half of each
    // neighbouring section's wall belongs to it. The same balance as setJunction, in one loop with
    // one division per junction (ChainKernels), which also writes each section's wave gain,
    // max(0, 1 - lossPerInverse q), into `gain` (n + 1 points).
    void setJunctions(std::size_t n, const float* profile, double sectionLength, double lossPerInverse,
                      double* gain) {
        kernels_.reshape({n, profile, 0.02 * sectionLength, gainPerArea_, lossPerInverse, gain,
                          fromLeft_.data(), fromRight_.data(), fromWall_.data()});
    }
    void clear();

    // The loops run on this vector unit (the widest the processor has unless chosen otherwise);
    // every unit computes the same numbers.
    void useVectorUnit(VectorUnit unit) { kernels_ = ChainKernels::forUnit(unit); }

    // One scatter of every junction.
    void scatter(std::size_t n, const double* rightIn, const double* leftIn, double* rightOut,
                 double* leftOut) {
        scatter(0, n, rightIn, leftIn, rightOut, leftOut);
    }
    // One scatter of junctions begin .. end - 1 (a side branch takes the junction it opens onto).
    void scatter(std::size_t begin, std::size_t end, const double* rightIn, const double* leftIn,
                 double* rightOut, double* leftOut) {
        const WallTables tables{fromLeft_.data(), fromRight_.data(), fromWall_.data(), p1_.data(), p2_.data(),
                                v1_.data(),       v2_.data(),        gainPerArea_,     a1_,        a2_};
        kernels_.scatter(begin, end, tables, rightIn, leftIn, rightOut, leftOut);
    }

    // The pressure of junction i where more than its two sections meet (a side branch opens onto
    // it): the same balance with every section's flow, P = (2 sum(y a) - W h) / (sum(y) + W g).
    // `twiceInflow` is 2 sum(y a) over the waves arriving on all the sections, `admittance` sum(y),
    // `wallArea` the wall around the junction now. Runs junction i's wall one sample; the caller
    // sends P less the arriving wave back along each section.
    double loadedPressure(std::size_t i, double twiceInflow, double admittance, double wallArea) {
        const double g = gainPerArea_;
        const double h = -g * p2_[i] - a1_ * v1_[i] - a2_ * v2_[i];
        const double p = (twiceInflow - wallArea * h) / (admittance + wallArea * g);
        p2_[i] = p1_[i];
        p1_[i] = p;
        v2_[i] = v1_[i];
        v1_[i] = g * p + h;
        return p;
    }

    // The wall's velocity filter per unit pressure, v = g (1 - z^-2) P / (1 + a1 z^-1 + a2 z^-2),
    // times rho c.
    double gain() const { return gainPerArea_; }
    double a1() const { return a1_; }
    double a2() const { return a2_; }

private:
    ChainKernels kernels_ = ChainKernels::forUnit(bestVectorUnit());
    double gainPerArea_ = 0.0;
    double a1_ = 0.0;
    double a2_ = 0.0;
    std::vector<double> fromLeft_, fromRight_, fromWall_;  // 2 yL / D, 2 yR / D, W / D
    std::vector<double> p1_, p2_, v1_, v2_;                // pressures and velocities, 1 and 2 back
};
