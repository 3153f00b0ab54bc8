#include "models/AreaPower.h"

#include <algorithm>
#include <utility>

namespace {

// One loop per quarter step, with the exponent fixed at compile time, so that each is a plain
// sequence of multiplications and square roots the compiler vectorises. The order of operations
// is that of AreaPower::raise, so both give the same floats.
template <int Quarters>
inline void raiseByQuarters(const float* __restrict in, float* __restrict out, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const double value = in[i];
        double result = 1.0;
        for (int k = 0; k < Quarters / 4; ++k) result *= value;
        if constexpr (Quarters % 4 == 1) {
            result *= std::sqrt(std::sqrt(value));
        } else if constexpr (Quarters % 4 == 2) {
            result *= std::sqrt(value);
        } else if constexpr (Quarters % 4 == 3) {
            const double root = std::sqrt(value);
            result *= root * std::sqrt(root);
        }
        out[i] = static_cast<float>(result);
    }
}

template <int... Quarters>
inline void raiseByQuarters(int quarters, const float* __restrict in, float* __restrict out,
                            std::size_t count, std::integer_sequence<int, Quarters...>) {
    ((quarters == Quarters ? raiseByQuarters<Quarters>(in, out, count) : void()), ...);
}

void raiseQuarterSteps(int quarters, const float* __restrict in, float* __restrict out, std::size_t count) {
    raiseByQuarters(quarters, in, out, count, std::make_integer_sequence<int, AreaPower::maxQuarters + 1>{});
}

}  // namespace

void AreaPower::raiseAll(const float* in, float* out, std::size_t count) const {
    if (general_) {
        for (std::size_t i = 0; i < count; ++i)
            out[i] = static_cast<float>(std::pow(static_cast<double>(in[i]), power_));
        return;
    }
    raiseQuarterSteps(quarters_, in, out, count);
}

void AreaPower::raiseProfile(const CountedArray<float>& profile, float* out, std::size_t count) const {
    const std::size_t known = std::min(count, static_cast<std::size_t>(std::max(0, profile.count())));
    raiseAll(profile.data(), out, known);
    std::fill(out + known, out + count, (*this)(0.0f));
}
