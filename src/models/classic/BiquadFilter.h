#pragma once

// A second-order filter section in direct form I followed by a gain. The chain uses it as the
// lip radiation filter, a first-order low-pass (a2 = b2 = 0) whose gain is the lips' negative
// reflection factor, so that the wave the lips send back into the tract loses its high
// frequencies: the mouth opening radiates high frequencies well and reflects mostly the low ones.
// The gain scales the output only; the recursion runs on the filter's own ungained history. Fed
// back inside the loop, a gain of -0.85 would move the pole from 0.81 to -0.69 (at 44.1 kHz) and
// leave the lips reflecting barely a tenth of the low frequencies: the tract would stop resonating
// and the vowels would vanish.
class BiquadFilter {
public:
    // Sets b0 = b1 and a1 of a first-order low-pass with the given cut-off by the bilinear
    // transform (K = tan(pi fc / fs)); a2 and b2 are zeroed and the gain is left alone.
    void setFirstOrderLowPass(double cutoffHz, double sampleRate);

    // The coefficients and the gain in double precision, as step computes with them: a caller that
    // steps the filter many times with coefficients that stay put takes them once.
    struct Wide {
        double b0, b1, b2, a1, a2, gain;
    };
    Wide wide() const { return {b0, b1, b2, a1, a2, gain}; }

    // One step: s = b0 x + b1 x1 + b2 x2 - a1 s1 - a2 s2 on the ungained history s, output
    // y = gain s; then the states shift (x1, x2 inputs; y1, y2 ungained; y0 the gained output).
    float step(float x) { return step(x, wide()); }
    // The same step with the coefficients taken before (c = wide(), the filter's own).
    float step(float x, const Wide& c) {
        const double sum = c.b0 * x + c.b1 * static_cast<double>(x1) + c.b2 * static_cast<double>(x2) -
                           c.a1 * static_cast<double>(y1) - c.a2 * static_cast<double>(y2);
        const float y = static_cast<float>(c.gain * sum);
        x2 = x1;
        x1 = x;
        x0 = x;
        y2 = y1;
        y1 = static_cast<float>(sum);
        y0 = y;
        return y;
    }

    float gain = 1.0f;
    float a1 = 0.0f;
    float a2 = 0.0f;
    float b0 = 0.0f;
    float b1 = 0.0f;
    float b2 = 0.0f;
    float x0 = 0.0f;  // latest input
    float x1 = 0.0f;
    float x2 = 0.0f;
    float y0 = 0.0f;  // latest output, gained
    float y1 = 0.0f;  // previous outputs of the recursion, before the gain
    float y2 = 0.0f;
};
