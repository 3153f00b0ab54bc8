#include "models/physical/ChainKernels.h"

#include <algorithm>

// Each loop is written once, as an always-inlined function whose tables are restrict-qualified,
// and compiled into one small entry function per vector unit with the target attribute of its
// unit. Without fused multiply-adds both compute the same numbers to the last bit.
namespace {

// With q the inverse diameter (1/m), a section's diameter is 100 / q cm, its area (its admittance
// times rho c) pi 10^4 / (4 q^2), and the wall of junction i, half of each neighbouring section's,
// pi 100 (1 / qL + 1 / qR) L / 2. Multiplying the balance's denominator yL + yR + W g and its
// numerators by qL^2 qR^2 4 / (pi 10^4) leaves
//     yL ~ qR^2,  yR ~ qL^2,  W ~ 0.02 L (qL + qR) qL qR,
// the same weights with no division but the one reciprocal per junction: the diameters and areas
// are never formed. The section's loss alpha l = lossPerDiameter l / d grows with q itself.
[[gnu::always_inline]] inline void reshapeLoop(std::size_t n, const float* __restrict profile,
                                               double wallPerProduct, double g, double lossPerInverse,
                                               double* __restrict gain, double* __restrict fromLeft,
                                               double* __restrict fromRight, double* __restrict fromWall) {
    for (std::size_t i = 0; i < n; ++i) {
        const double qLeft = profile[i];
        const double qRight = profile[i + 1];
        const double yLeft = qRight * qRight;
        const double yRight = qLeft * qLeft;
        const double wall = wallPerProduct * (qLeft + qRight) * (qLeft * qRight);
        const double over = 1.0 / (yLeft + yRight + wall * g);
        fromLeft[i] = 2.0 * yLeft * over;
        fromRight[i] = 2.0 * yRight * over;
        fromWall[i] = wall * over;
        // A closed section (a diameter of 0.1 mm) loses everything rather than going negative.
        gain[i] = std::max(0.0, 1.0 - lossPerInverse * qLeft);
    }
    gain[n] = std::max(0.0, 1.0 - lossPerInverse * static_cast<double>(profile[n]));
}

[[gnu::always_inline]] inline void reshapeBody(const JunctionShape& s) {
    reshapeLoop(s.junctions, s.profile, s.wallPerProduct, s.g, s.lossPerInverse, s.gain, s.fromLeft,
                s.fromRight, s.fromWall);
}

// The loaded junction of WallShunt: the wall's history h, the pressure from the arriving waves,
// the wall run one sample on, each port's wave the pressure less the one that arrived on it.
[[gnu::always_inline]] inline void scatterLoop(
    std::size_t begin, std::size_t end, double g, double a1, double a2, const double* __restrict rightIn,
    const double* __restrict leftIn, double* __restrict rightOut, double* __restrict leftOut,
    const double* __restrict fromLeft, const double* __restrict fromRight, const double* __restrict fromWall,
    double* __restrict p1, double* __restrict p2, double* __restrict v1, double* __restrict v2) {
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

[[gnu::always_inline]] inline void scatterBody(std::size_t begin, std::size_t end, const WallTables& w,
                                               const double* rightIn, const double* leftIn, double* rightOut,
                                               double* leftOut) {
    scatterLoop(begin, end, w.g, w.a1, w.a2, rightIn, leftIn, rightOut, leftOut, w.fromLeft, w.fromRight,
                w.fromWall, w.p1, w.p2, w.v1, w.v2);
}

[[gnu::always_inline]] inline void propagateLoop(std::size_t n, const double* __restrict gain,
                                                 const double* __restrict rightOut,
                                                 const double* __restrict leftOut, double* __restrict rightIn,
                                                 double* __restrict leftIn) {
    for (std::size_t i = 1; i < n; ++i) {
        rightIn[i] = gain[i] * rightOut[i - 1];
        leftIn[i - 1] = gain[i] * leftOut[i];
    }
}

void reshapeBaseline(const JunctionShape& s) {
    reshapeBody(s);
}
void scatterBaseline(std::size_t begin, std::size_t end, const WallTables& w, const double* rightIn,
                     const double* leftIn, double* rightOut, double* leftOut) {
    scatterBody(begin, end, w, rightIn, leftIn, rightOut, leftOut);
}
void propagateBaseline(std::size_t n, const double* gain, const double* rightOut, const double* leftOut,
                       double* rightIn, double* leftIn) {
    propagateLoop(n, gain, rightOut, leftOut, rightIn, leftIn);
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) void reshapeAvx2(const JunctionShape& s) {
    reshapeBody(s);
}
__attribute__((target("avx2"))) void scatterAvx2(std::size_t begin, std::size_t end, const WallTables& w,
                                                 const double* rightIn, const double* leftIn,
                                                 double* rightOut, double* leftOut) {
    scatterBody(begin, end, w, rightIn, leftIn, rightOut, leftOut);
}
__attribute__((target("avx2"))) void propagateAvx2(std::size_t n, const double* gain, const double* rightOut,
                                                   const double* leftOut, double* rightIn, double* leftIn) {
    propagateLoop(n, gain, rightOut, leftOut, rightIn, leftIn);
}
// The same loops for 512-bit vectors, eight doubles at a time.
#define PHONARIUM_AVX512 __attribute__((target("avx512f,avx512vl,avx512bw,avx512dq,prefer-vector-width=512")))
PHONARIUM_AVX512 void reshapeAvx512(const JunctionShape& s) {
    reshapeBody(s);
}
PHONARIUM_AVX512 void scatterAvx512(std::size_t begin, std::size_t end, const WallTables& w,
                                    const double* rightIn, const double* leftIn, double* rightOut,
                                    double* leftOut) {
    scatterBody(begin, end, w, rightIn, leftIn, rightOut, leftOut);
}
PHONARIUM_AVX512 void propagateAvx512(std::size_t n, const double* gain, const double* rightOut,
                                      const double* leftOut, double* rightIn, double* leftIn) {
    propagateLoop(n, gain, rightOut, leftOut, rightIn, leftIn);
}
#undef PHONARIUM_AVX512
#endif

}  // namespace

ChainKernels ChainKernels::forUnit(VectorUnit unit) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (unit == VectorUnit::Avx512 && vectorUnitAvailable(unit))
        return {reshapeAvx512, scatterAvx512, propagateAvx512};
    if (unit == VectorUnit::Avx2 && vectorUnitAvailable(unit))
        return {reshapeAvx2, scatterAvx2, propagateAvx2};
#endif
    (void)unit;
    return {reshapeBaseline, scatterBaseline, propagateBaseline};
}
