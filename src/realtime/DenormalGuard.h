#pragma once

#include <cstdint>

#if defined(__x86_64__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

// Flushes denormal (subnormal) floats to zero on the calling thread for as long as it lives, and
// restores the previous floating-point mode afterwards. A waveguide whose excitation stops decays
// exponentially towards zero; once its waves fall below about 1e-38 every multiplication with them
// takes a slow microcode path on most processors, and a silent tract would suddenly cost many
// times more than a sounding one. Such tiny values are far below anything audible, so treating
// them as zero changes nothing but the time. Put one at the top of the audio callback and of any
// loop that runs a model.
class DenormalGuard {
public:
    DenormalGuard() : previous_(read()) { write(previous_ | flushBits); }
    ~DenormalGuard() { write(previous_); }

    DenormalGuard(const DenormalGuard&) = delete;
    DenormalGuard& operator=(const DenormalGuard&) = delete;

private:
#if defined(__x86_64__) || defined(_M_X64)
    // MXCSR: flush-to-zero (bit 15) for results, denormals-are-zero (bit 6) for inputs.
    static constexpr std::uint64_t flushBits = (1u << 15) | (1u << 6);
    static std::uint64_t read() {
        return _mm_getcsr();
    }
    static void write(std::uint64_t mode) {
        _mm_setcsr(static_cast<unsigned int>(mode));
    }
#elif defined(__aarch64__)
    // FPCR: FZ (bit 24) flushes denormal inputs and results to zero.
    static constexpr std::uint64_t flushBits = std::uint64_t{1} << 24;
    static std::uint64_t read() {
        std::uint64_t mode;
        asm volatile("mrs %0, fpcr" : "=r"(mode));
        return mode;
    }
    static void write(std::uint64_t mode) {
        asm volatile("msr fpcr, %0" : : "r"(mode));
    }
#else
    // Elsewhere the guard does nothing; the models stay correct, only slower in near-silence.
    static constexpr std::uint64_t flushBits = 0;
    static std::uint64_t read() {
        return 0;
    }
    static void write(std::uint64_t) {}
#endif

    std::uint64_t previous_;
};
