#pragma once

#include <cstdint>
#include <random>

// Integers uniform in 0 .. 32767, the range the noise table is defined on. A Mersenne Twister
// with a fixed default seed: the noise is white either way, and a repeatable sequence makes runs
// and tests comparable. Each user owns its own instance; there is no shared generator.
class RandomIntegers {
public:
    static constexpr std::uint32_t kDefaultSeed = 5489u;
    static constexpr int kMax = 32767;

    explicit RandomIntegers(std::uint32_t seed = kDefaultSeed) : engine_(seed) {}

    // The top 15 bits of a uniform 32-bit word: exactly uniform, and the same on every platform
    // (unlike std::uniform_int_distribution, whose mapping is left to the library).
    int next() { return static_cast<int>(engine_() >> 17); }

private:
    std::mt19937 engine_;
};
