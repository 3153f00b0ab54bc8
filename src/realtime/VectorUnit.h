#pragma once

// The vector units the models' inner loops are compiled for. Every x86-64 processor has SSE2,
// four floats per instruction; most made since 2013 also have AVX2, eight floats per instruction.
// Every ARM64 processor has NEON, four floats per instruction. The loops are compiled once for the
// baseline of the processor family (SSE2 or NEON) and, on x86-64, once more for AVX2; a model
// picks the widest the processor it runs on supports, so one build runs everywhere and uses what
// it finds. Both versions perform the same operations in the same order (no fused
// multiply-adds), so they compute the same numbers to the last bit; only the speed differs.
enum class VectorUnit { Baseline, Avx2 };

// True when `unit` can run here: Baseline always, AVX2 when the processor and the operating system
// support it.
bool vectorUnitAvailable(VectorUnit unit);

// The widest unit available here.
VectorUnit bestVectorUnit();

// "baseline" or "avx2", for reports.
const char* vectorUnitName(VectorUnit unit);
