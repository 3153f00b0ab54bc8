#pragma once

#include <cstddef>
#include <vector>

#include "analysis/LinearPredictor.h"

// One resonance of the tract as the analysis sees it.
struct Formant {
    double frequency = 0.0;  // Hz
    double bandwidth = 0.0;  // Hz, -3 dB width of the pole's peak
};

// Finds the formants of a frame from its power spectrum by linear prediction restricted to the
// band where vowel formants live (selective linear prediction, Makhoul 1975): the spectrum of
// 0 .. analysisRate/2 is pre-emphasised, turned into autocorrelation values as if the band were
// the whole spectrum of a signal sampled at analysisRate, and fitted with an all-pole model. This
// is the same as decimating the signal to analysisRate with an ideal low-pass filter, but costs
// nothing extra since the spectrum is computed for the display anyway, and it gives the same
// predictor and the same band at every sample rate of the program (22.05 to 176.4 kHz): a
// predictor of order 178 at 176.4 kHz would spend its poles on the empty band above 5 kHz and be
// badly conditioned.
//
// Order: the band ends at 5.5 kHz. A 17.5 cm tract resonates about every 1 kHz, so the band holds
// five or six resonances (the uniform tube has one right at its edge), a pole pair each, plus a
// pair for the slope of the source. That is 4 + analysisRate/1000 = 15, two more than the usual
// 2 + rate/1000: with 13 the uniform tube's F1 came out 4 % high, with 15 within 2 %.
//
// The pre-emphasis (+6 dB per octave above 1 kHz, applied as a weight on the power spectrum)
// lifts the source's slope so that F3 and F4 get their poles; unlike the usual first difference
// it digs no notch at 0 Hz, which an all-pole model cannot follow and which pulled a low F1
// upwards by up to 10 % on test signals.
//
// Formants are the angles of the predictor's complex roots. Roots below 150 Hz (no vowel has its
// F1 there, but the 110 Hz fundamental can make a sharp pole) or near the band edge, or wider than
// 1500 Hz, describe the slope of the spectrum rather than a resonance and are passed over; so is a
// root wider than 700 Hz that has no peak of its own in the model's spectrum: a spare pole shaping
// the valley between two resonances. On the model's vowels the resonances came out 30 to 740 Hz
// wide and the spare poles 750 to 2100 Hz; a damped resonance may make no peak of its own (the
// chain's /U/ without lip filter has its F1 at 440 Hz, 500 Hz wide, as a shoulder below F2) and
// still counts.
class FormantFinder {
public:
    static constexpr double bandRate = 11025.0;
    static constexpr double widestBandwidth = 1500.0;

    // Takes spectra of `fftLength` points of a signal at `sampleRate`.
    FormantFinder(double sampleRate, std::size_t fftLength);

    double analysisRate() const { return analysisRate_; }
    int order() const { return predictor_.order(); }

    // Fits the predictor to the power spectrum |X[k]|^2, k = 0 .. fftLength/2, and finds the
    // formants. Returns false (and no formants) for a silent or unusable frame.
    bool analyze(const std::vector<double>& power);
    // Forgets the last fit (no formants, no envelope).
    void reset();

    // The resonances found, lowest first (F1, F2, ...).
    const std::vector<Formant>& formants() const { return formants_; }

    // The all-pole envelope at `frequency` Hz, with the pre-emphasis taken out again, on the scale
    // of the power spectrum it was fitted to; 0 above analysisRate/2 or without a fit.
    double envelopePower(double frequency) const;

    const LinearPredictor& predictor() const { return predictor_; }

private:
    double sampleRate_;
    std::size_t fftLength_;
    double analysisRate_;
    std::size_t bandBins_ = 0;       // bins 0 .. bandBins_-1 lie in the band
    std::vector<double> binWeight_;  // 1 for the ends, 2 for bins that stand for +f and -f
    std::vector<double> emphasis_;   // |1 - alpha e^{-j omega}|^2 per bin
    std::vector<double> cosines_;    // cos(omega_b k), bin-major
    double weightSum_ = 0.0;
    std::vector<double> autocorrelation_;
    std::vector<double> model_;  // 1/|A|^2 every 10 Hz over the band
    std::vector<bool> certain_;  // per candidate pole: sharp, or owns a peak of model_
    LinearPredictor predictor_;
    bool fitted_ = false;
    std::vector<Formant> formants_;
};
