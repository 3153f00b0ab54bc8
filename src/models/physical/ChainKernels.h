#pragma once

#include <cstddef>

#include "realtime/VectorUnit.h"

// The inner loops of the physical chain (PhysicalChain, WallShunt), compiled for each vector unit
// (VectorUnit.h). They run in double precision over structure-of-arrays tables that never overlap.

// The scatter tables of a run of junctions with yielding walls (WallShunt): coefficients, the
// walls' history and the waves.
struct WallTables {
    const double* fromLeft;   // 2 yL / D
    const double* fromRight;  // 2 yR / D
    const double* fromWall;   // W / D
    double* p1;               // junction pressure one and two samples back
    double* p2;
    double* v1;  // wall velocity (times rho c) one and two samples back
    double* v2;
    double g, a1, a2;  // the wall filter, v = g (1 - z^-2) P / (1 + a1 z^-1 + a2 z^-2)
};

// The coefficients a change of shape recomputes: per junction the scatter weights, per profile
// point the wave's gain across its section.
struct JunctionShape {
    std::size_t junctions;  // n; the profile has n + 1 points
    const float* profile;   // inverse diameters, 1/m
    double wallPerProduct;  // 0.02 L: the scaled wall area per (qL + qR) qL qR
    double g;               // the wall filter's gain per area
    double lossPerInverse;  // the section's loss alpha l per unit inverse diameter
    double* gain;           // n + 1
    double* fromLeft;       // n
    double* fromRight;      // n
    double* fromWall;       // n
};

struct ChainKernels {
    // Recomputes every junction's weights and every section's gain from the profile.
    void (*reshape)(const JunctionShape& shape);
    // Scatters junctions begin .. end - 1 and runs their walls one sample.
    void (*scatter)(std::size_t begin, std::size_t end, const WallTables& walls, const double* rightIn,
                    const double* leftIn, double* rightOut, double* leftOut);
    // Carries the waves one section on, through the inner sections 1 .. n - 1 with their gains:
    // rightIn[i] = gain[i] rightOut[i - 1], leftIn[i - 1] = gain[i] leftOut[i].
    void (*propagate)(std::size_t n, const double* gain, const double* rightOut, const double* leftOut,
                      double* rightIn, double* leftIn);

    // The loops compiled for `unit`, or for the baseline if the processor lacks it.
    static ChainKernels forUnit(VectorUnit unit);
};
