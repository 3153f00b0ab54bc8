#pragma once

#include <cmath>
#include <cstddef>

#include "area/CountedArray.h"

// Raises profile values to the area power, the exponent that turns inverse diameters into the
// models' impedances. The panel offers the powers 1.0 to 4.0 in quarter steps, and a glide raises
// every profile point to that power on every sample, so the quarter steps take a short road of
// multiplications and square roots (x^2.25 = x * x * sqrt(sqrt(x))) instead of the general power
// function, three to four times faster. In double precision that road lands on the same float as
// the general power function (checked on millions of profile values); any other exponent takes
// the general function.
class AreaPower {
public:
    explicit AreaPower(double power) : power_(power) {
        const double quarters = power * 4.0;
        if (quarters >= 0.0 && quarters <= maxQuarters && quarters == std::floor(quarters)) {
            quarters_ = static_cast<int>(quarters);
            general_ = false;
        }
    }

    // value ^ power, rounded to the float the models store.
    float operator()(float value) const { return static_cast<float>(raise(value)); }

    double raise(double value) const {
        if (general_) return std::pow(value, power_);
        double result = 1.0;
        for (int i = 0; i < quarters_ / 4; ++i) result *= value;
        return result * quarterRoot(value, quarters_ % 4);
    }

    // out[i] = in[i] ^ power for a whole profile, the same numbers as operator(), computed several
    // values per instruction where the processor can.
    void raiseAll(const float* in, float* out, std::size_t count) const;
    // The first `count` points of a profile raised to the power; points past its end read as 0.0.
    void raiseProfile(const CountedArray<float>& profile, float* out, std::size_t count) const;

    static constexpr int maxQuarters = 16;

private:
    // value ^ (quarters / 4) for quarters 0 to 3.
    static double quarterRoot(double value, int quarters) {
        switch (quarters) {
            case 1:
                return std::sqrt(std::sqrt(value));
            case 2:
                return std::sqrt(value);
            case 3: {
                const double root = std::sqrt(value);
                return root * std::sqrt(root);
            }
            default:
                return 1.0;
        }
    }

    double power_;
    int quarters_ = 0;
    bool general_ = true;
};
