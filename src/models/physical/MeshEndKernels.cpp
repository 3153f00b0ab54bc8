#include "models/physical/MeshEndKernels.h"

// Each loop is written once, as an always-inlined function whose tables are restrict-qualified,
// and compiled into one small entry function per vector unit with the target attribute of its
// unit. Without fused multiply-adds every unit computes the same numbers to the last bit, and the
// same as one wall or column at a time.
namespace {

// The wall's velocity is b P plus what its history gives (pressure two samples back, velocity one
// and two back); the balance of flows gives the returning wave, p- = keep p+ - push h.
[[gnu::always_inline]] inline void wallLoop(std::size_t count, double b, double a1, double a2,
                                            const float* __restrict keep, const float* __restrict push,
                                            double* __restrict pressure,
                                            const double* __restrict velocityBefore,
                                            double* __restrict velocity, float* __restrict waves) {
    for (std::size_t k = 0; k < count; ++k) {
        const double x = waves[k];
        const double history = -b * pressure[k] - a1 * velocityBefore[k] - a2 * velocity[k];
        const double back = static_cast<double>(keep[k]) * x - static_cast<double>(push[k]) * history;
        const double now = x + back;
        pressure[k] = now;
        velocity[k] = b * now + history;
        waves[k] = static_cast<float>(back);
    }
}

[[gnu::always_inline]] inline void wallBody(const WallRun& r) {
    wallLoop(r.count, r.b, r.a1, r.a2, r.keep, r.push, r.pressure, r.velocityBefore, r.velocity, r.waves);
}

[[gnu::always_inline]] inline void endLoop(std::size_t count, double n0, double n1, double d1, float add,
                                           const float* __restrict arriving, double* __restrict arrived,
                                           double* __restrict reflected, float* __restrict sent) {
    for (std::size_t j = 0; j < count; ++j) {
        const double in = arriving[j];
        const double back = n0 * in + n1 * arrived[j] - d1 * reflected[j];
        arrived[j] = in;
        reflected[j] = back;
        sent[j] = static_cast<float>(back) + add;
    }
}

[[gnu::always_inline]] inline void endBody(const EndRun& r) {
    endLoop(r.count, r.n0, r.n1, r.d1, r.add, r.arriving, r.arrived, r.reflected, r.sent);
}

[[gnu::always_inline]] inline void coupleLoop(std::size_t rows, const float* __restrict profile,
                                              float* __restrict diameter, float perDiameter, float rc,
                                              float sideAdmittance, float* __restrict keep,
                                              float* __restrict push) {
    for (std::size_t i = 0; i <= rows; ++i) diameter[i] = 100.0f / profile[i];
    for (std::size_t row = 0; row < rows; ++row) {
        const float g = (diameter[row] + diameter[row + 1]) * perDiameter;
        const float over = 1.0f / (g + sideAdmittance);
        keep[row] = (g - sideAdmittance) * over;
        push[row] = rc * over;
    }
}

[[gnu::always_inline]] inline void coupleBody(const WallCoupling& c) {
    coupleLoop(c.rows, c.profile, c.diameter, c.perDiameter, c.rc, c.sideAdmittance, c.keep, c.push);
}

// The mesh kernel's arithmetic (MeshKernels.cpp) for a junction whose corners above are all `top`
// and below all `bottom`.
[[gnu::always_inline]] inline void rowShare(std::size_t r, const float* __restrict scaled, float keep,
                                            float pulled, float* __restrict shareUp,
                                            float* __restrict shareDown, float* __restrict shareLeft) {
    const float top = scaled[r] * keep + pulled;
    const float bottom = scaled[r + 1] * keep + pulled;
    const float zUp = top + top;
    const float zDown = bottom + bottom;
    const float zLeft = top + bottom;
    const float zRight = top + bottom;
    const float upDown = zUp * zDown;
    const float leftRight = zLeft * zRight;
    const float twiceOverD = 2.0f / (leftRight * (zUp + zDown) + upDown * (zLeft + zRight));
    const float across = leftRight * twiceOverD;
    shareUp[r] = zDown * across;
    shareDown[r] = zUp * across;
    shareLeft[r] = upDown * zRight * twiceOverD;
}

[[gnu::always_inline]] inline void rowShareLoop(std::size_t rows, const float* __restrict scaled, float keep,
                                                float pulled, float* __restrict shareUp,
                                                float* __restrict shareDown, float* __restrict shareLeft) {
    for (std::size_t r = 0; r < rows; ++r) rowShare(r, scaled, keep, pulled, shareUp, shareDown, shareLeft);
}

[[gnu::always_inline]] inline void rowShareBody(const RowShareRun& run) {
    rowShareLoop(run.rows, run.scaled, run.keep, run.pulled, run.shareUp, run.shareDown, run.shareLeft);
}

// The fifth ports of the physical mesh's nasal port row (MeshNasalPort::scatterRowEvenly): every
// junction of the row has the same q, and what the port junction sends back to junction j is its
// pressure less what j sent it at the last sample, toPort[j], which the loop then overwrites.
[[gnu::always_inline]] inline void fifthPortLoop(std::size_t count, float q, double pressure,
                                                 float* __restrict up, float* __restrict down,
                                                 float* __restrict left, float* __restrict right,
                                                 const float* __restrict arrivedUp,
                                                 float* __restrict toPort) {
    for (std::size_t j = 0; j < count; ++j) {
        const float p4 = up[j] + arrivedUp[j];
        const float a5 = static_cast<float>(pressure - toPort[j]);
        // p5 = (p4 + 2 q a5) / (1 + q), taken as p4 plus its change (MeshNasalPort.cpp says why).
        const float change = q * (2.0f * a5 - p4) / (1.0f + q);
        const float p5 = p4 + change;
        up[j] += change;
        down[j] += change;
        left[j] += change;
        right[j] += change;
        toPort[j] = p5 - a5;
    }
}

[[gnu::always_inline]] inline void fifthPortBody(const FifthPortRun& r) {
    fifthPortLoop(r.count, r.q, r.pressure, r.up, r.down, r.left, r.right, r.arrivedUp, r.toPort);
}

void wallsBaseline(const WallRun& run) {
    wallBody(run);
}
void endsBaseline(const EndRun& run) {
    endBody(run);
}
void coupleBaseline(const WallCoupling& coupling) {
    coupleBody(coupling);
}
void rowSharesBaseline(const RowShareRun& run) {
    rowShareBody(run);
}
void fifthPortsBaseline(const FifthPortRun& run) {
    fifthPortBody(run);
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) void wallsAvx2(const WallRun& run) {
    wallBody(run);
}
__attribute__((target("avx2"))) void endsAvx2(const EndRun& run) {
    endBody(run);
}
__attribute__((target("avx2"))) void coupleAvx2(const WallCoupling& coupling) {
    coupleBody(coupling);
}
__attribute__((target("avx2"))) void rowSharesAvx2(const RowShareRun& run) {
    rowShareBody(run);
}
__attribute__((target("avx2"))) void fifthPortsAvx2(const FifthPortRun& run) {
    fifthPortBody(run);
}
#endif

}  // namespace

MeshEndKernels MeshEndKernels::forUnit(VectorUnit unit) {
#if defined(__x86_64__) && defined(__GNUC__)
    // AVX-512 runs these on AVX2: over the mesh's rows in double precision, compiled for 512 bits
    // they measured no faster (0.94 to 1.2 in interleaved rounds, within the noise).
    if ((unit == VectorUnit::Avx512 || unit == VectorUnit::Avx2) && vectorUnitAvailable(unit))
        return {wallsAvx2, endsAvx2, coupleAvx2, rowSharesAvx2, fifthPortsAvx2};
#endif
    (void)unit;
    return {wallsBaseline, endsBaseline, coupleBaseline, rowSharesBaseline, fifthPortsBaseline};
}
