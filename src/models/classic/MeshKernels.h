#pragma once

#include <cstddef>

#include "realtime/VectorUnit.h"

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

// One weight triple per row, for a mesh whose junctions in a row all see the same four impedances
// (no width weighting: the physical acoustics), `rows` entries each and one more past the last
// row, which a vector kernel may read but does not use.
struct MeshRowShares {
    const float* up;
    const float* down;
    const float* left;
};

// What the corner impedances are made of: the powered profile points and zMin (both divided by a
// common scale, see WaveguideMesh::shapeChanged) and the width weights of the column edges.
struct MeshCorners {
    std::size_t points;  // N + 1
    std::size_t stride;  // W + 1 column edges
    const float* powered;
    float zMin;
    const float* keep;    // 1 - weight, per edge
    const float* weight;  // per edge
    float* corners;       // points x stride, and one more
};

struct MeshKernels {
    // One sample of every junction with the stored weights.
    void (*scatter)(const MeshWaves& waves, const MeshShares& shares);
    // The same after a change of shape: first the corner impedances, then, junction by junction
    // on the way through the sample, the weights from them, stored for the samples that follow.
    void (*reshapeAndScatter)(const MeshWaves& waves, const MeshShares& shares, const MeshCorners& corners);
    // One sample of every junction with the weights of its row (its spare too), broadcast along
    // the row: no table of weights to read, and after a change of shape one division per row.
    void (*scatterRows)(const MeshWaves& waves, const MeshRowShares& shares);
    // The narrowest row (junctions with the spare) for which scatterRows beats the fused
    // per-junction reshape. With AVX2 a row narrower than a vector runs the per-row loop, which
    // was slower there (44 100 Hz, rows of 6: 0.91 times as fast). AVX-512 takes the same bound
    // (its row kernel hands rows of 8 to 15 to AVX2's; the fused kernel in vectors of 16 ran
    // 0.86 times as fast as that at 88 200 Hz).
    std::size_t rowsFrom = 0;

    // The loops compiled for `unit`, or for the baseline if the processor lacks it.
    static MeshKernels forUnit(VectorUnit unit);
};
