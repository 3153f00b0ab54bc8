#include "realtime/VectorUnit.h"

bool vectorUnitAvailable(VectorUnit unit) {
    if (unit == VectorUnit::Baseline) return true;
#if defined(__x86_64__) && defined(__GNUC__)
    // Reported only when the operating system also saves the wide registers on a thread switch.
    if (unit == VectorUnit::Avx2) return __builtin_cpu_supports("avx2");
#endif
    return false;
}

VectorUnit bestVectorUnit() {
    return vectorUnitAvailable(VectorUnit::Avx2) ? VectorUnit::Avx2 : VectorUnit::Baseline;
}

const char* vectorUnitName(VectorUnit unit) {
    return unit == VectorUnit::Avx2 ? "avx2" : "baseline";
}
