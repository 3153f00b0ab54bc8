#pragma once

#include <deque>

// The oracle of a piriform fossa (or the pair taken as one): a tube of area `area` cm^2 closed at
// its bottom, `depth` cm deep plus the end correction 0.61 r of its opening (r the radius of one
// fossa: the pair shares the area equally), sound speed c. A wave sent into it comes back after
// round(2 L / c fs) samples, whole from the rigid bottom, scaled by exp(-2 alpha L) with the tube's
// alpha = (2 / r) (sqrt(w rho mu / 2) / (2 rho c) + (eta - 1) / (2 c) sqrt(lambda w / (2 c_p rho)))
// at 1 kHz. Held as the list of waves on their way, oldest first.
class ReferenceFossa {
public:
    // `pair`: the area is that of two fossae side by side (the chain's); otherwise of one (the mesh's).
    ReferenceFossa(double area, double depth, bool pair, double sampleRate);

    double area() const { return area_; }
    // The wave coming back from the bottom at this sample.
    double returning() const { return gain_ * waves_.front(); }
    // Sends `wave` in; the oldest wave leaves the line.
    void send(double wave);

private:
    double area_;
    double gain_;
    std::deque<double> waves_;
};
