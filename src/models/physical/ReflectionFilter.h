#pragma once

// A tube end that terminates on an impedance of first order (a resistance with an inertance):
// seen from the last section, its pressure reflection Gamma(s) = (Z - Z0) / (Z + Z0) becomes, by
// the bilinear transform s = 2 fs (1 - z^-1) / (1 + z^-1), the filter
// y[n] = n0 x[n] + n1 x[n-1] - d1 y[n-1]: stable and passive at every rate for a passive Z. The
// ends (lips, glottis) work out the three coefficients from their impedance and the rate.
class ReflectionFilter {
public:
    explicit ReflectionFilter(double reflectionAtStart) : n0_(reflectionAtStart) {}

    void setRate(double sampleRate) { twiceRate_ = 2.0 * sampleRate; }

    // The wave the end sends back into the tract for the wave `incoming` that reaches it.
    double reflect(double incoming) {
        const double reflected = n0_ * incoming + n1_ * lastIn_ - d1_ * lastOut_;
        lastIn_ = incoming;
        lastOut_ = reflected;
        return reflected;
    }
    void clear() { lastIn_ = lastOut_ = 0.0; }

    double n0() const { return n0_; }
    double n1() const { return n1_; }
    double d1() const { return d1_; }

protected:
    double twiceRate() const { return twiceRate_; }
    void setCoefficients(double n0, double n1, double d1) {
        n0_ = n0;
        n1_ = n1;
        d1_ = d1;
    }

private:
    double twiceRate_ = 88200.0;
    double n0_, n1_ = 0.0, d1_ = 0.0;
    double lastIn_ = 0.0, lastOut_ = 0.0;
};
