#include "analysis/LinearPredictor.h"

#include <algorithm>
#include <cmath>
#include <complex>

LinearPredictor::LinearPredictor(int order)
    : order_(std::max(1, order)), a_(static_cast<std::size_t>(order_) + 1, 0.0), previous_(a_) {
    a_[0] = 1.0;
}

bool LinearPredictor::fit(const double* r) {
    std::fill(a_.begin(), a_.end(), 0.0);
    a_[0] = 1.0;
    error_ = 0.0;
    if (!(r[0] > 0.0) || !std::isfinite(r[0])) return false;

    // A hair of white noise (about -90 dB) keeps the normal equations well conditioned when the
    // frame is nearly a pure sum of sinusoids, without moving the resonances measurably.
    double error = r[0] * (1.0 + 1e-9);
    for (int i = 1; i <= order_; ++i) {
        double acc = r[i];
        for (int j = 1; j < i; ++j) acc += a_[j] * r[i - j];
        const double reflection = -acc / error;
        if (!std::isfinite(reflection) || std::abs(reflection) >= 1.0) {
            std::fill(a_.begin(), a_.end(), 0.0);
            a_[0] = 1.0;
            return false;
        }
        std::copy(a_.begin(), a_.begin() + i, previous_.begin());
        for (int j = 1; j < i; ++j) a_[j] = previous_[j] + reflection * previous_[i - j];
        a_[i] = reflection;
        error *= 1.0 - reflection * reflection;
    }
    error_ = error;
    return true;
}

double LinearPredictor::inversePower(double omega) const {
    std::complex<double> sum = 0.0;
    for (int k = 0; k <= order_; ++k) sum += a_[k] * std::polar(1.0, -omega * k);
    return std::norm(sum);
}
