#include "models/classic/MeshKernels.h"

#include <cstddef>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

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

// The same scatter with one weight triple for the junctions first .. end - 1 of one row.
[[gnu::always_inline]] inline void rowRun(std::ptrdiff_t first, std::ptrdiff_t end, std::ptrdiff_t row,
                                          float weightUp, float weightDown, float weightLeft,
                                          float* __restrict up, float* __restrict left,
                                          const float* __restrict sentDown, const float* __restrict sentRight,
                                          float* __restrict down, float* __restrict right) {
    for (std::ptrdiff_t k = first; k < end; ++k) {
        const float inUp = sentDown[k - row];
        const float inDown = up[k + row];
        const float inLeft = sentRight[k - 1];
        const float inRight = left[k + 1];
        const float p = 2.0f * inRight + weightDown * (inDown - inRight) + weightLeft * (inLeft - inRight) +
                        weightUp * (inUp - inRight);
        right[k] = p - inRight;
        down[k] = p - inDown;
        left[k] = p - inLeft;
        up[k] = p - inUp;
    }
}

// Row by row, the row's junctions, its spare included, in an inner loop that the compiler
// vectorises with the weights broadcast.
[[gnu::always_inline]] inline void rowLoop(std::ptrdiff_t total, std::ptrdiff_t row, float* __restrict up,
                                           float* __restrict left, const float* __restrict sentDown,
                                           const float* __restrict sentRight, float* __restrict down,
                                           float* __restrict right, const float* __restrict rowUp,
                                           const float* __restrict rowDown, const float* __restrict rowLeft) {
    for (std::ptrdiff_t first = 0, r = 0; first < total; first += row, ++r)
        rowRun(first, first + row, row, rowUp[r], rowDown[r], rowLeft[r], up, left, sentDown, sentRight, down,
               right);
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
// The row kernel for AVX2. Looping row by row splits a row of 21 junctions (176 400 Hz) into two
// vectors and a remainder done one junction at a time, which costs more than the weights it saves.
// So this runs the flat loop in vectors of 8 over all rows, as the table kernel does, and gives
// each vector its weights from the row triples: the lanes before the end of the current row take
// that row's triple, the lanes after it the next row's (rows of at least 8 junctions, so a vector
// spans two rows at most). Two broadcasts and a blend per weight instead of a table load and, after
// a change of shape, 27 operations and a division. The arithmetic is rowLoop's, in its order and
// without fused multiply-adds, so the samples are the same on every unit.
__attribute__((target("avx2"))) void rowsAvx2(const MeshWaves& w, const MeshRowShares& s) {
    const std::ptrdiff_t total = static_cast<std::ptrdiff_t>(w.total);
    const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(w.stride);
    if (row < 8) {
        rowBody(w, s);
        return;
    }
    float* __restrict up = w.up;
    float* __restrict left = w.left;
    const float* __restrict sentDown = w.sentDown;
    const float* __restrict sentRight = w.sentRight;
    float* __restrict down = w.down;
    float* __restrict right = w.right;
    // In locals: the vector stores may alias anything, the shares' structure too, as far as the
    // compiler knows, and it would reload the pointers after every store.
    const float* __restrict rowUp = s.up;
    const float* __restrict rowDown = s.down;
    const float* __restrict rowLeft = s.left;
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256 two = _mm256_set1_ps(2.0f);
    std::ptrdiff_t r = 0;         // the row of the vector's first lane
    std::ptrdiff_t rowEnd = row;  // the junction after that row
    std::ptrdiff_t k = 0;
    for (; k + 8 <= total; k += 8) {
        // Lanes before rowEnd belong to row r; the others to row r + 1 (the tables hold one
        // entry more, so that the last row may name its successor).
        const __m256 ownRow =
            _mm256_castsi256_ps(_mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(rowEnd - k)), lane));
        const __m256 weightUp =
            _mm256_blendv_ps(_mm256_broadcast_ss(rowUp + r + 1), _mm256_broadcast_ss(rowUp + r), ownRow);
        const __m256 weightDown =
            _mm256_blendv_ps(_mm256_broadcast_ss(rowDown + r + 1), _mm256_broadcast_ss(rowDown + r), ownRow);
        const __m256 weightLeft =
            _mm256_blendv_ps(_mm256_broadcast_ss(rowLeft + r + 1), _mm256_broadcast_ss(rowLeft + r), ownRow);
        const __m256 inUp = _mm256_loadu_ps(sentDown + k - row);
        const __m256 inDown = _mm256_loadu_ps(up + k + row);
        const __m256 inLeft = _mm256_loadu_ps(sentRight + k - 1);
        const __m256 inRight = _mm256_loadu_ps(left + k + 1);
        __m256 p = _mm256_mul_ps(two, inRight);
        p = _mm256_add_ps(p, _mm256_mul_ps(weightDown, _mm256_sub_ps(inDown, inRight)));
        p = _mm256_add_ps(p, _mm256_mul_ps(weightLeft, _mm256_sub_ps(inLeft, inRight)));
        p = _mm256_add_ps(p, _mm256_mul_ps(weightUp, _mm256_sub_ps(inUp, inRight)));
        _mm256_storeu_ps(right + k, _mm256_sub_ps(p, inRight));
        _mm256_storeu_ps(down + k, _mm256_sub_ps(p, inDown));
        _mm256_storeu_ps(left + k, _mm256_sub_ps(p, inLeft));
        _mm256_storeu_ps(up + k, _mm256_sub_ps(p, inUp));
        // The next vector starts in the next row once this one reached its end.
        const std::ptrdiff_t passed = k + 8 >= rowEnd ? 1 : 0;
        r += passed;
        rowEnd += passed * row;
    }
    // The last few junctions, all in the last row (nothing is written past it:
    // the lips' reflections wait in the up table's margin).
    rowRun(k, total, row, rowUp[r], rowDown[r], rowLeft[r], up, left, sentDown, sentRight, down, right);
}

// The row kernel for AVX-512: rowsAvx2's vectors, sixteen lanes wide. With rows of at least 16
// junctions (176 400 Hz: 21) a vector spans two rows at most, and the lanes take their weights as
// in rowsAvx2, picked by a lane mask instead of a blend. The last junctions, fewer than a vector
// and all in the last row, run masked: the masked-off lanes neither read nor write, so nothing
// past the tables' ends is touched. Narrower rows (88 200 Hz: 11) would need three triples per
// vector; they run rowsAvx2, whose vectors of 8 fit them (a 16-lane kernel with three triples
// measured no faster there, and the per-row loop in vectors of 16 0.90 times as fast).
__attribute__((target("avx512f,avx512vl,avx512bw,avx512dq"))) void rowsAvx512(const MeshWaves& w,
                                                                              const MeshRowShares& s) {
    const std::ptrdiff_t total = static_cast<std::ptrdiff_t>(w.total);
    const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(w.stride);
    if (row < 16) {
        rowsAvx2(w, s);
        return;
    }
    float* __restrict up = w.up;
    float* __restrict left = w.left;
    const float* __restrict sentDown = w.sentDown;
    const float* __restrict sentRight = w.sentRight;
    float* __restrict down = w.down;
    float* __restrict right = w.right;
    const float* __restrict rowUp = s.up;
    const float* __restrict rowDown = s.down;
    const float* __restrict rowLeft = s.left;
    const __m512i lane = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m512 two = _mm512_set1_ps(2.0f);
    std::ptrdiff_t r = 0;         // the row of the vector's first lane
    std::ptrdiff_t rowEnd = row;  // the junction after that row
    for (std::ptrdiff_t k = 0; k < total; k += 16) {
        // The lanes that exist (all but in the last vector) and, of those, the ones in row r.
        const __mmask16 live = total - k >= 16 ? __mmask16(0xffff) : __mmask16((1u << (total - k)) - 1u);
        const __mmask16 ownRow =
            _mm512_cmpgt_epi32_mask(_mm512_set1_epi32(static_cast<int>(rowEnd - k)), lane);
        const __m512 weightUp =
            _mm512_mask_blend_ps(ownRow, _mm512_set1_ps(rowUp[r + 1]), _mm512_set1_ps(rowUp[r]));
        const __m512 weightDown =
            _mm512_mask_blend_ps(ownRow, _mm512_set1_ps(rowDown[r + 1]), _mm512_set1_ps(rowDown[r]));
        const __m512 weightLeft =
            _mm512_mask_blend_ps(ownRow, _mm512_set1_ps(rowLeft[r + 1]), _mm512_set1_ps(rowLeft[r]));
        const __m512 inUp = _mm512_maskz_loadu_ps(live, sentDown + k - row);
        const __m512 inDown = _mm512_maskz_loadu_ps(live, up + k + row);
        const __m512 inLeft = _mm512_maskz_loadu_ps(live, sentRight + k - 1);
        const __m512 inRight = _mm512_maskz_loadu_ps(live, left + k + 1);
        __m512 p = _mm512_mul_ps(two, inRight);
        p = _mm512_add_ps(p, _mm512_mul_ps(weightDown, _mm512_sub_ps(inDown, inRight)));
        p = _mm512_add_ps(p, _mm512_mul_ps(weightLeft, _mm512_sub_ps(inLeft, inRight)));
        p = _mm512_add_ps(p, _mm512_mul_ps(weightUp, _mm512_sub_ps(inUp, inRight)));
        _mm512_mask_storeu_ps(right + k, live, _mm512_sub_ps(p, inRight));
        _mm512_mask_storeu_ps(down + k, live, _mm512_sub_ps(p, inDown));
        _mm512_mask_storeu_ps(left + k, live, _mm512_sub_ps(p, inLeft));
        _mm512_mask_storeu_ps(up + k, live, _mm512_sub_ps(p, inUp));
        const std::ptrdiff_t passed = k + 16 >= rowEnd ? 1 : 0;
        r += passed;
        rowEnd += passed * row;
    }
}
// The table kernels as written, compiled for 512-bit vectors: the compiler runs their loops
// sixteen junctions at a time, and their last junctions under a mask.
#define PHONARIUM_AVX512 __attribute__((target("avx512f,avx512vl,avx512bw,avx512dq,prefer-vector-width=512")))
PHONARIUM_AVX512 void scatterAvx512(const MeshWaves& w, const MeshShares& s) {
    scatterBody<false>(w, s, nullptr);
}
PHONARIUM_AVX512 void reshapeAvx512(const MeshWaves& w, const MeshShares& s, const MeshCorners& c) {
    scatterBody<true>(w, s, &c);
}
#undef PHONARIUM_AVX512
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
    if (unit == VectorUnit::Avx512 && vectorUnitAvailable(unit))
        return {scatterAvx512, reshapeAvx512, rowsAvx512, 8};
    if (unit == VectorUnit::Avx2 && vectorUnitAvailable(unit)) return {scatterAvx2, reshapeAvx2, rowsAvx2, 8};
#endif
    (void)unit;
    return {scatterBaseline, reshapeBaseline, rowsBaseline, 0};
}
