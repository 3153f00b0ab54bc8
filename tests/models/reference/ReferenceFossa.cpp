/*
 * Models a closed side tube as a fixed-length delay line: the constructor turns area and depth
 * into a loss factor and a round-trip delay, and send shifts one wave through per sample.
 */
#include "models/reference/ReferenceFossa.h"

#include <cmath>

ReferenceFossa::ReferenceFossa(double area, double depth, bool pair, double sampleRate) : area_(area) {
    const double pi = std::acos(-1.0);
    const double rho = 1.14e-3, c = 3.43e4, mu = 1.86e-4, lambda = 5.5e-5, cp = 0.24, eta = 1.4;
    const double radius = std::sqrt((pair ? area / 2.0 : area) / pi);
    const double length = depth + 0.61 * radius;
    const double w = 2.0 * pi * 1000.0;
    const double alpha = 2.0 / radius *
                         (std::sqrt(w * rho * mu / 2.0) / (2.0 * rho * c) +
                          (eta - 1.0) / (2.0 * c) * std::sqrt(lambda * w / (2.0 * cp * rho)));
    gain_ = std::exp(-2.0 * alpha * length);
    // Held at one sample or more, so returning() always reads a queued wave.
    long samples = std::lround(2.0 * length / c * sampleRate);
    if (samples < 1) samples = 1;
    waves_.assign(static_cast<std::size_t>(samples), 0.0);
}

void ReferenceFossa::send(double wave) {
    waves_.pop_front();
    waves_.push_back(wave);
}
