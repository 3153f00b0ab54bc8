#pragma once

#include <cstddef>

#include "realtime/VectorUnit.h"

// The boundaries of the physical mesh (PhysicalMeshEnds) as loops over many filters at once,
// compiled for each vector unit (VectorUnit.h). Every side wall, lip column and glottis column runs
// the same filter with its own history, so one sample of all of them is a loop with no dependence
// from one to the next. The filters run in double precision over structure-of-arrays tables that
// never overlap: the walls' poles lie within 0.005 of z = 1 at the top rate, where single
// precision would move them (by about a percent of the wall's resonance). Without fused
// multiply-adds every unit computes the same numbers as one filter at a time.

// The side walls of a run of rows: a mass on a spring whose velocity per unit pressure is
// v = b (1 - z^-2) P / (1 + a1 z^-1 + a2 z^-2), coupled to the air of each row by keep and push
// (PhysicalMeshEnds.h). `waves` holds the wave arriving at each wall and receives the wave it
// sends back. The history is kept in two tables per quantity that swap roles every sample, so that
// nothing is copied from one to the other: the pressure and velocity two samples back are read and
// overwritten with this sample's, the velocity one back is only read.
struct WallRun {
    std::size_t count;
    const float* keep;  // per row
    const float* push;
    double* pressure;              // the pressure at the wall two samples back; becomes this sample's
    const double* velocityBefore;  // its velocity one sample back
    double* velocity;              // its velocity two samples back; becomes this sample's
    double b, a1, a2;
    float* waves;
};

// A first-order reflection filter per column, back = n0 in + n1 in' - d1 back' (the primes one
// sample back), for the lips' radiation load and the glottis.
struct EndRun {
    std::size_t count;
    double n0, n1, d1;
    const float* arriving;
    double* arrived;    // in' per column, becomes in
    double* reflected;  // back' per column, becomes back
    float* sent;        // back, plus `add`
    float add;
};

// The walls' coupling to the air of each row from the profile (PhysicalMeshEnds::reshape): the
// diameter 100 / value (cm) of every profile point, and per row, with g = (d_r + d_r+1)
// perDiameter, keep = (g - sideAdmittance) / (g + sideAdmittance) and push = rc / (g +
// sideAdmittance).
struct WallCoupling {
    std::size_t rows;
    const float* profile;  // rows + 1 inverse diameters, 1/m
    float* diameter;       // rows + 1, cm
    float perDiameter, rc, sideAdmittance;
    float* keep;
    float* push;
};

struct MeshEndKernels {
    void (*walls)(const WallRun& run);
    void (*ends)(const EndRun& run);
    void (*couple)(const WallCoupling& coupling);

    // The loops compiled for `unit`, or for the baseline if the processor lacks it.
    static MeshEndKernels forUnit(VectorUnit unit);
};
