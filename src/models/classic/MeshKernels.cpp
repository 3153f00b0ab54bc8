#include "models/classic/MeshKernels.h"

#include <cstddef>

// Each loop is written once, as an always-inlined function whose tables are restrict-qualified
// (no two overlap, so the compiler vectorises freely), and compiled into one small entry function
// per vector unit, each with the target attribute of its unit.
namespace {

// One sample of every junction, row after row as one flat loop. What arrives at junction k is
// what its neighbours sent at the last sample: the row before sent it down (k - stride), the row
// after sent it up (k + stride), the junction before sent it right (k - 1) and the one after sent
// it left (k + 1); the mesh has put the reflections of the ends and walls where this reading
// finds them. The junction pressure is the admittance-weighted mean of the arriving waves,
// doubled, and each port sends back the pressure less what arrived through it. Up and left are
// read ahead of the junction being written, so they are updated in place; down and right go to
// fresh tables.
//
// With `Reshape`, each junction first computes its weights from the corner impedances. A port's
// weight is 2 y / (yUp + yDown + yLeft + yRight), with y = 1 / z and each z the mean of the two
// corners its waveguide joins. Multiplying through by the four impedances leaves one division per
// junction: the up port's weight is 2 zDown zLeft zRight / D, with D the sum of the four products
// of three impedances; the factor 1/2 of the means cancels.
template <bool Reshape>
[[gnu::always_inline]] inline void scatterLoop(std::ptrdiff_t count, std::ptrdiff_t row, float* __restrict up,
                                               float* __restrict left, const float* __restrict sentDown,
                                               const float* __restrict sentRight, float* __restrict down,
                                               float* __restrict right, float* __restrict shareUp,
                                               float* __restrict shareDown, float* __restrict shareLeft,
                                               const float* __restrict corners) {
    for (std::ptrdiff_t k = 0; k < count; ++k) {
        float weightUp, weightDown, weightLeft;
        if constexpr (Reshape) {
            const float* top = corners;
            const float* bottom = corners + row;
            const float zUp = top[k] + top[k + 1];
            const float zDown = bottom[k] + bottom[k + 1];
            const float zLeft = top[k] + bottom[k];
            const float zRight = top[k + 1] + bottom[k + 1];
            const float upDown = zUp * zDown;
            const float leftRight = zLeft * zRight;
            const float twiceOverD = 2.0f / (leftRight * (zUp + zDown) + upDown * (zLeft + zRight));
            const float across = leftRight * twiceOverD;
            weightUp = shareUp[k] = zDown * across;
            weightDown = shareDown[k] = zUp * across;
            weightLeft = shareLeft[k] = upDown * zRight * twiceOverD;
        } else {
            weightUp = shareUp[k];
            weightDown = shareDown[k];
            weightLeft = shareLeft[k];
        }
        const float inUp = sentDown[k - row];
        const float inDown = up[k + row];
        const float inLeft = sentRight[k - 1];
        const float inRight = left[k + 1];
        // The right port's weight is 2 minus the others'.
        const float p = 2.0f * inRight + weightDown * (inDown - inRight) + weightLeft * (inLeft - inRight) +
                        weightUp * (inUp - inRight);
        right[k] = p - inRight;
        down[k] = p - inDown;
        left[k] = p - inLeft;
        up[k] = p - inUp;
    }
}

// The same scatter with one weight triple per row: the row's junctions, its spare included, in
// an inner loop that the compiler vectorises with the weights broadcast.
[[gnu::always_inline]] inline void rowLoop(std::ptrdiff_t total, std::ptrdiff_t row, float* __restrict up,
                                           float* __restrict left, const float* __restrict sentDown,
                                           const float* __restrict sentRight, float* __restrict down,
                                           float* __restrict right, const float* __restrict rowUp,
                                           const float* __restrict rowDown, const float* __restrict rowLeft) {
    for (std::ptrdiff_t first = 0, r = 0; first < total; first += row, ++r) {
        const float weightUp = rowUp[r];
        const float weightDown = rowDown[r];
        const float weightLeft = rowLeft[r];
        for (std::ptrdiff_t k = first; k < first + row; ++k) {
            const float inUp = sentDown[k - row];
            const float inDown = up[k + row];
            const float inLeft = sentRight[k - 1];
            const float inRight = left[k + 1];
            const float p = 2.0f * inRight + weightDown * (inDown - inRight) +
                            weightLeft * (inLeft - inRight) + weightUp * (inUp - inRight);
            right[k] = p - inRight;
            down[k] = p - inDown;
            left[k] = p - inLeft;
            up[k] = p - inUp;
        }
    }
}

[[gnu::always_inline]] inline void rowBody(const MeshWaves& w, const MeshRowShares& s) {
    rowLoop(static_cast<std::ptrdiff_t>(w.total), static_cast<std::ptrdiff_t>(w.stride), w.up, w.left,
            w.sentDown, w.sentRight, w.down, w.right, s.up, s.down, s.left);
}

// The corners of the grid sit on the profile points and the column edges: the point's impedance z
// pulled towards zMin by the edge's weight w, z - (z - zMin) w, written as the sum of two positive
// parts so that a corner close to zMin keeps its precision.
[[gnu::always_inline]] inline void cornerLoop(std::size_t points, std::size_t stride, const float* powered,
                                              float zMin, const float* __restrict keep,
                                              const float* __restrict weight, float* __restrict corners) {
    for (std::size_t i = 0; i < points; ++i) {
        const float z = powered[i];
        float* __restrict row = corners + i * stride;
        for (std::size_t k = 0; k < stride; ++k) row[k] = z * keep[k] + zMin * weight[k];
    }
    corners[points * stride] = 0.0f;  // read only by the last spare
}

template <bool Reshape>
[[gnu::always_inline]] inline void scatterBody(const MeshWaves& w, const MeshShares& s,
                                               const MeshCorners* c) {
    if constexpr (Reshape)
        cornerLoop(c->points, c->stride, c->powered, c->zMin, c->keep, c->weight, c->corners);
    scatterLoop<Reshape>(static_cast<std::ptrdiff_t>(w.total), static_cast<std::ptrdiff_t>(w.stride), w.up,
                         w.left, w.sentDown, w.sentRight, w.down, w.right, s.up, s.down, s.left,
                         Reshape ? c->corners : nullptr);
}

void scatterBaseline(const MeshWaves& w, const MeshShares& s) {
    scatterBody<false>(w, s, nullptr);
}
void reshapeBaseline(const MeshWaves& w, const MeshShares& s, const MeshCorners& c) {
    scatterBody<true>(w, s, &c);
}
void rowsBaseline(const MeshWaves& w, const MeshRowShares& s) {
    rowBody(w, s);
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) void scatterAvx2(const MeshWaves& w, const MeshShares& s) {
    scatterBody<false>(w, s, nullptr);
}
__attribute__((target("avx2"))) void reshapeAvx2(const MeshWaves& w, const MeshShares& s,
                                                 const MeshCorners& c) {
    scatterBody<true>(w, s, &c);
}
#endif

}  // namespace

MeshKernels MeshKernels::forUnit(VectorUnit unit) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (unit == VectorUnit::Avx2 && vectorUnitAvailable(unit)) return {scatterAvx2, reshapeAvx2, nullptr};
#endif
    (void)unit;
    return {scatterBaseline, reshapeBaseline, rowsBaseline};
}
