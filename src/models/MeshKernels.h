#pragma once

#include <cstddef>

#include "models/VectorUnit.h"

// The inner loop of the waveguide mesh, one sample of every junction, compiled for each vector
// unit (VectorUnit.h).
//
// The mesh keeps its junctions in rows of W + 1: the last junction of each row is a spare that
// joins nothing, so that the loop runs flat over all rows without stopping at row ends. Its left
// and right slots carry the wall reflections of the rows on either side; what it computes
// otherwise goes nowhere.

// What one sample reads and writes. Wave tables are indexed by junction, in rows of `stride`.
struct MeshWaves {
    std::size_t total;       // junctions including the spares: N x (W + 1)
    std::size_t stride;      // W + 1
    float* up;               // sent up at the last sample; overwritten with this sample's
    float* left;             // the same for the left port
    const float* sentDown;   // sent down at the last sample
    const float* sentRight;  // sent right at the last sample
    float* down;             // this sample's down-waves
    float* right;            // this sample's right-waves
};

// The scatter weights of the up, down and left ports of every junction: twice the port's share of
// the junction's admittance, 2 y / (yUp + yDown + yLeft + yRight). The four add up to 2, so the
// right port's is not stored.
struct MeshShares {
    float* up;
    float* down;
    float* left;
};

struct MeshKernels {
    // One sample of every junction with the stored weights.
    void (*scatter)(const MeshWaves& waves, const MeshShares& shares);
    // The same after a change of shape: first the weights of each junction from the (N + 1) x
    // (W + 1) corner impedances (plus one), stored for the samples that follow.
    void (*reshapeAndScatter)(const MeshWaves& waves, const MeshShares& shares, const float* corners);

    // The loops compiled for `unit`, or for the baseline if the processor lacks it.
    static MeshKernels forUnit(VectorUnit unit);
};
