#include "analysis/FormantFinder.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "analysis/PolynomialRoots.h"

namespace {

constexpr double twoPi = 2.0 * std::numbers::pi;
constexpr double emphasisCorner = 1000.0;  // Hz
// No vowel has its F1 below 150 Hz, but the voice's fundamental (110 Hz) can make a sharp pole there
// when the tract's own resonances are weak.
constexpr double lowestFormant = 150.0;   // Hz
constexpr double edgeMargin = 90.0;       // Hz kept clear of the band edge, where the tilt puts a pole
constexpr double sharpBandwidth = 700.0;  // Hz; narrower poles are taken without further test
constexpr double gridHz = 10.0;           // spacing of the model spectrum searched for peaks

// The power weighting of the pre-emphasis: +6 dB per octave above the corner, flat below it.
double emphasisAt(double frequency) {
    return 1.0 + (frequency / emphasisCorner) * (frequency / emphasisCorner);
}

int predictorOrder(double analysisRate) {
    return 4 + static_cast<int>(std::lround(analysisRate / 1000.0));
}

}  // namespace

FormantFinder::FormantFinder(double sampleRate, std::size_t fftLength)
    : sampleRate_(sampleRate),
      fftLength_(fftLength),
      analysisRate_(std::min(sampleRate, bandRate)),
      predictor_(predictorOrder(analysisRate_)) {
    const double binHz = sampleRate_ / static_cast<double>(fftLength_);
    const double edge = analysisRate_ / 2.0;
    const std::size_t lastBin = fftLength_ / 2;
    while (bandBins_ <= lastBin && static_cast<double>(bandBins_) * binHz <= edge * (1.0 + 1e-12))
        ++bandBins_;

    const int lags = predictor_.order() + 1;
    binWeight_.resize(bandBins_);
    emphasis_.resize(bandBins_);
    cosines_.resize(bandBins_ * static_cast<std::size_t>(lags));
    for (std::size_t b = 0; b < bandBins_; ++b) {
        const double omega = twoPi * static_cast<double>(b) * binHz / analysisRate_;
        const bool atEdge = std::abs(static_cast<double>(b) * binHz - edge) < 1e-9 * edge;
        binWeight_[b] = (b == 0 || atEdge) ? 1.0 : 2.0;
        weightSum_ += binWeight_[b];
        emphasis_[b] = emphasisAt(static_cast<double>(b) * binHz);
        for (int k = 0; k < lags; ++k) cosines_[b * lags + k] = std::cos(omega * k);
    }
    autocorrelation_.assign(static_cast<std::size_t>(lags), 0.0);
    model_.assign(static_cast<std::size_t>(edge / gridHz) + 1, 0.0);
    certain_.reserve(static_cast<std::size_t>(predictor_.order()));
    formants_.reserve(static_cast<std::size_t>(predictor_.order()));
}

void FormantFinder::reset() {
    formants_.clear();
    fitted_ = false;
}

bool FormantFinder::analyze(const std::vector<double>& power) {
    reset();
    if (power.size() < bandBins_) return false;

    const std::size_t lags = autocorrelation_.size();
    std::fill(autocorrelation_.begin(), autocorrelation_.end(), 0.0);
    for (std::size_t b = 0; b < bandBins_; ++b) {
        const double weighted = binWeight_[b] * emphasis_[b] * power[b];
        const double* cosine = &cosines_[b * lags];
        for (std::size_t k = 0; k < lags; ++k) autocorrelation_[k] += weighted * cosine[k];
    }
    for (double& value : autocorrelation_) value /= static_cast<double>(fftLength_);
    if (!predictor_.fit(autocorrelation_.data())) return false;
    fitted_ = true;

    // The poles of 1/A(z) are the roots of z^p A(z) = z^p + a1 z^(p-1) + ... + ap.
    for (const std::complex<double>& pole : PolynomialRoots::find(predictor_.coefficients())) {
        if (pole.imag() <= 0.0) continue;  // one of each conjugate pair
        const double radius = std::abs(pole);
        if (radius <= 0.0) continue;
        const double frequency = std::arg(pole) * analysisRate_ / twoPi;
        const double bandwidth = -std::log(radius) * analysisRate_ / std::numbers::pi;
        if (frequency < lowestFormant || frequency > analysisRate_ / 2.0 - edgeMargin) continue;
        if (bandwidth > widestBandwidth) continue;
        formants_.push_back({frequency, bandwidth});
    }

    // A pole is a resonance when it is no wider than sharpBandwidth, or when the model's own
    // spectrum 1/|A|^2 has a peak that is nearer to it than to any other pole and lies within half
    // its bandwidth. A wider pole without a peak of its own only shapes the spectrum between the
    // resonances (a spare pole in a valley, the slope of the source).
    for (std::size_t i = 0; i < model_.size(); ++i) {
        model_[i] = 1.0 / predictor_.inversePower(twoPi * static_cast<double>(i) * gridHz / analysisRate_);
    }
    std::sort(formants_.begin(), formants_.end(),
              [](const Formant& a, const Formant& b) { return a.frequency < b.frequency; });
    certain_.assign(formants_.size(), false);
    for (std::size_t k = 0; k < formants_.size(); ++k) certain_[k] = formants_[k].bandwidth <= sharpBandwidth;
    for (std::size_t i = 1; i + 1 < model_.size(); ++i) {
        if (!(model_[i] > model_[i - 1] && model_[i] >= model_[i + 1])) continue;
        const double peak = static_cast<double>(i) * gridHz;
        std::size_t nearest = 0;
        for (std::size_t k = 1; k < formants_.size(); ++k) {
            if (std::abs(formants_[k].frequency - peak) < std::abs(formants_[nearest].frequency - peak))
                nearest = k;
        }
        if (nearest < formants_.size() &&
            std::abs(formants_[nearest].frequency - peak) <= formants_[nearest].bandwidth / 2.0) {
            certain_[nearest] = true;
        }
    }
    std::size_t kept = 0;
    for (std::size_t k = 0; k < formants_.size(); ++k) {
        if (certain_[k]) formants_[kept++] = formants_[k];
    }
    formants_.resize(kept);
    return true;
}
double FormantFinder::envelopePower(double frequency) const {
    if (!fitted_ || frequency < 0.0 || frequency > analysisRate_ / 2.0) return 0.0;
    const double omega = twoPi * frequency / analysisRate_;
    const double emphasis = emphasisAt(frequency);
    // The all-pole model matches the band's mean power (r[0]) over weightSum_ bins of a spectrum
    // whose Parseval sum carries 1/fftLength, hence the factor fftLength / weightSum_.
    return static_cast<double>(fftLength_) / weightSum_ * predictor_.predictionError() /
           (predictor_.inversePower(omega) * emphasis);
}
