#include "realtime/VectorUnit.h"

#include <initializer_list>

#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>
#endif

namespace {

#if defined(__x86_64__) && defined(__GNUC__)
// AVX-512 as the models use it: the foundation (AVX512F) with its 128/256-bit forms (VL) and the
// byte/word and doubleword/quadword additions (BW, DQ) that the compiler may pick for masks and
// conversions; and an operating system that saves the mask registers and all 512 bits of the 32
// vector registers on a thread switch (XCR0 bits 5 to 7, besides the SSE and AVX state of bits 1
// and 2). Without the latter the instructions exist but a thread switch would corrupt them.
bool avx512Usable() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    constexpr unsigned osxsave = 1u << 27;
    if (!(ecx & osxsave)) return false;
    unsigned xcr0Low = 0, xcr0High = 0;
    __asm__ volatile("xgetbv" : "=a"(xcr0Low), "=d"(xcr0High) : "c"(0));
    constexpr unsigned zmmState = 0xe6u;  // SSE, AVX, opmask, ZMM0-15 upper halves, ZMM16-31
    if ((xcr0Low & zmmState) != zmmState) return false;
    if (__get_cpuid_max(0, nullptr) < 7) return false;
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    constexpr unsigned f = 1u << 16, dq = 1u << 17, bw = 1u << 30, vl = 1u << 31;
    return (ebx & (f | dq | bw | vl)) == (f | dq | bw | vl);
}
#endif

}  // namespace

bool vectorUnitAvailable(VectorUnit unit) {
    if (unit == VectorUnit::Baseline) return true;
#if defined(__x86_64__) && defined(__GNUC__)
    // Reported only when the operating system also saves the wide registers on a thread switch.
    if (unit == VectorUnit::Avx2) return __builtin_cpu_supports("avx2");
    if (unit == VectorUnit::Avx512) {
        static const bool usable = avx512Usable();
        return usable;
    }
#endif
    return false;
}

VectorUnit bestVectorUnit() {
    for (VectorUnit unit : {VectorUnit::Avx512, VectorUnit::Avx2})
        if (vectorUnitAvailable(unit)) return unit;
    return VectorUnit::Baseline;
}

const char* vectorUnitName(VectorUnit unit) {
    switch (unit) {
        case VectorUnit::Avx512:
            return "avx512";
        case VectorUnit::Avx2:
            return "avx2";
        case VectorUnit::Baseline:
            break;
    }
    return "baseline";
}
