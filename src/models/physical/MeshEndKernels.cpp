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

void wallsBaseline(const WallRun& run) {
    wallBody(run);
}
void endsBaseline(const EndRun& run) {
    endBody(run);
}
void coupleBaseline(const WallCoupling& coupling) {
    coupleBody(coupling);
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
#endif

}  // namespace

MeshEndKernels MeshEndKernels::forUnit(VectorUnit unit) {
#if defined(__x86_64__) && defined(__GNUC__)
    // AVX-512 runs these on AVX2: over the mesh's rows in double precision, compiled for 512 bits
    // they measured no faster (0.94 to 1.2 in interleaved rounds, within the noise).
    if (unit == VectorUnit::Avx512 && vectorUnitAvailable(unit)) return {wallsAvx2, endsAvx2, coupleAvx2};
    if (unit == VectorUnit::Avx2 && vectorUnitAvailable(unit)) return {wallsAvx2, endsAvx2, coupleAvx2};
#endif
    (void)unit;
    return {wallsBaseline, endsBaseline, coupleBaseline};
}
