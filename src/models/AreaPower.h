#pragma once

#include <cmath>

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
        if (quarters >= 0.0 && quarters <= 16.0 && quarters == std::floor(quarters)) {
            whole_ = static_cast<int>(quarters) / 4;
            quarters_ = static_cast<int>(quarters) % 4;
            general_ = false;
        }
    }

    // value ^ power, rounded to the float the models store.
    float operator()(float value) const { return static_cast<float>(raise(value)); }

    double raise(double value) const {
        if (general_) return std::pow(value, power_);
        double result = 1.0;
        for (int i = 0; i < whole_; ++i) result *= value;
        switch (quarters_) {
            case 1:
                return result * std::sqrt(std::sqrt(value));
            case 2:
                return result * std::sqrt(value);
            case 3: {
                const double root = std::sqrt(value);
                return result * (root * std::sqrt(root));
            }
            default:
                return result;
        }
    }

private:
    double power_;
    int whole_ = 0;
    int quarters_ = 0;
    bool general_ = true;
};
