#pragma once

#include <cstddef>
#include <vector>

#include "models/physical/TubeAcoustics.h"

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
    // Junctions 0 .. n - 1 of a chain at once, junction i between sections i and i + 1 of
    // `area` (cm^2, admittances times rho c) and `diameter` (cm), `sectionLength` cm long: half of
    // each neighbouring section's wall belongs to the junction. The same numbers as setJunction,
    // in one loop with one division per junction that the compiler vectorises.
    void setJunctions(std::size_t n, const double* area, const double* diameter, double sectionLength) {
        setJunctions(n, area, diameter, sectionLength, fromLeft_.data(), fromRight_.data(), fromWall_.data());
    }
    void clear();

    // One scatter of every junction.
    void scatter(std::size_t n, const double* rightIn, const double* leftIn, double* rightOut,
                 double* leftOut) {
        scatter(0, n, rightIn, leftIn, rightOut, leftOut);
    }
    // One scatter of junctions begin .. end - 1 (a side branch takes the junction it opens onto).
    void scatter(std::size_t begin, std::size_t end, const double* rightIn, const double* leftIn,
                 double* rightOut, double* leftOut) {
        scatterJunctions(begin, end, rightIn, leftIn, rightOut, leftOut, fromLeft_.data(), fromRight_.data(),
                         fromWall_.data(), p1_.data(), p2_.data(), v1_.data(), v2_.data());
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
    void setJunctions(std::size_t n, const double* __restrict area, const double* __restrict diameter,
                      double sectionLength, double* __restrict fromLeft, double* __restrict fromRight,
                      double* __restrict fromWall) const {
        const double g = gainPerArea_;
        for (std::size_t i = 0; i < n; ++i) {
            const double wallArea = tube::pi * 0.5 * (diameter[i] + diameter[i + 1]) * sectionLength;
            const double over = 1.0 / (area[i] + area[i + 1] + wallArea * g);
            fromLeft[i] = 2.0 * area[i] * over;
            fromRight[i] = 2.0 * area[i + 1] * over;
            fromWall[i] = wallArea * over;
        }
    }

    // The loop of scatter, its tables restrict-qualified (no two overlap) so that it vectorises.
    void scatterJunctions(std::size_t begin, std::size_t end, const double* __restrict rightIn,
                          const double* __restrict leftIn, double* __restrict rightOut,
                          double* __restrict leftOut, const double* __restrict fromLeft,
                          const double* __restrict fromRight, const double* __restrict fromWall,
                          double* __restrict p1, double* __restrict p2, double* __restrict v1,
                          double* __restrict v2) const {
        const double g = gainPerArea_;
        const double a1 = a1_;
        const double a2 = a2_;
        for (std::size_t i = begin; i < end; ++i) {
            const double h = -g * p2[i] - a1 * v1[i] - a2 * v2[i];
            const double p = fromLeft[i] * rightIn[i] + fromRight[i] * leftIn[i] - fromWall[i] * h;
            p2[i] = p1[i];
            p1[i] = p;
            v2[i] = v1[i];
            v1[i] = g * p + h;
            rightOut[i] = p - leftIn[i];
            leftOut[i] = p - rightIn[i];
        }
    }

    double gainPerArea_ = 0.0;
    double a1_ = 0.0;
    double a2_ = 0.0;
    std::vector<double> fromLeft_, fromRight_, fromWall_;  // 2 yL / D, 2 yR / D, W / D
    std::vector<double> p1_, p2_, v1_, v2_;                // pressures and velocities, 1 and 2 back
};
