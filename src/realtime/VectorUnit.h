#pragma once

// The vector units the models' inner loops are compiled for. Every x86-64 processor has SSE2,
// four floats per instruction; most made since 2013 also have AVX2, eight floats per instruction,
// and some (server parts since 2017, AMD's desktop parts since Zen 4) AVX-512, sixteen. Every
// ARM64 processor has NEON, four floats per instruction. The loops are compiled once for the
// baseline of the processor family (SSE2 or NEON) and, on x86-64, once more for AVX2 and once for
// AVX-512; a model picks the widest the processor it runs on supports, so one build runs
// everywhere and uses what it finds. All versions perform the same operations in the same order
// (no fused multiply-adds), so they compute the same numbers to the last bit; only the speed
// differs.
enum class VectorUnit { Baseline, Avx2, Avx512 };

// True when `unit` can run here: Baseline always, the others when both the processor and the
// operating system support them.
bool vectorUnitAvailable(VectorUnit unit);

// The widest unit available here.
VectorUnit bestVectorUnit();

// "baseline", "avx2" or "avx512", for reports.
const char* vectorUnitName(VectorUnit unit);
