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

// The scatter weights of the physical mesh's rows while the shape glides (WaveguideMesh): a row's
// junctions all join the same two profile points (corners `scaled[r] keep + pulled` above and
// `scaled[r + 1] keep + pulled` below), so each row has one weight triple, the same floats the mesh's
// own kernel computes for each of its junctions.
struct RowShareRun {
    std::size_t rows;
    const float* scaled;  // rows + 1 profile points' impedances, scaled
    float keep, pulled;
    float* shareUp;  // per row
    float* shareDown;
    float* shareLeft;
};

// The nasal port row's junctions of the physical mesh turned into five-port junctions
// (MeshNasalPort.h), every junction with the same share q of the fifth port; `pressure` is the
// port junction's.
struct FifthPortRun {
    std::size_t count;
    float q;
    double pressure;
    float* up;  // the row's waves as the sweep left them
    float* down;
    float* left;
    float* right;
    const float* arrivedUp;
    float* toPort;  // what each junction sent the port at the last sample; becomes this sample's
};

struct MeshEndKernels {
    void (*walls)(const WallRun& run);
    void (*ends)(const EndRun& run);
    void (*couple)(const WallCoupling& coupling);
    void (*rowShares)(const RowShareRun& run);
    void (*fifthPorts)(const FifthPortRun& run);

    // The loops compiled for `unit`, or for the baseline if the processor lacks it.
    static MeshEndKernels forUnit(VectorUnit unit);
};
