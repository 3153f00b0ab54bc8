#pragma once

#include <vector>

// An all-pole model of a short stretch of sound: the predictor A(z) = 1 + a1 z^-1 + ... + ap z^-p
// whose inverse 1/A(z) is the smoothest spectrum that matches the first p+1 autocorrelation values
// of the signal (linear prediction by the autocorrelation method). The fit is the Levinson-Durbin
// recursion, which is guaranteed to give a stable filter (all poles inside the unit circle) for any
// valid autocorrelation. For voiced speech the poles of 1/A(z) sit at the resonances of the tract.
class LinearPredictor {
public:
    explicit LinearPredictor(int order);

    int order() const { return order_; }

    // Fits the predictor to r[0] .. r[order]. Returns false, and leaves a flat predictor, when the
    // frame holds no energy or the values are not a valid autocorrelation.
    bool fit(const double* autocorrelation);

    // a[0] = 1, a[1] .. a[order].
    const std::vector<double>& coefficients() const { return a_; }

    // The power of the prediction error: the gain squared of the all-pole model.
    double predictionError() const { return error_; }

    // |A(e^{j omega})|^2 at omega radians per sample; the model's power spectrum is
    // predictionError() / inversePower(omega).
    double inversePower(double omega) const;

private:
    int order_;
    std::vector<double> a_;
    std::vector<double> previous_;
    double error_ = 0.0;
};
