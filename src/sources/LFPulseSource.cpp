#include "sources/LFPulseSource.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "settings/SynthSettings.h"

LFPulseSource::LFPulseSource(SynthSettings* settings) : ExcitationSource(settings) {
    if (settings_ == nullptr) return;
    preset_ = settings_->lfPreset;
    const float frequency = settings_->glottalFrequency;
    params_ = LFParameters::forPreset(preset_, frequency);

    // n output samples per period, truncated: one table period played at the output rate is a
    // little shorter than T0 (400 samples, 110.25 Hz, for 110 Hz at 44.1 kHz).
    const double samplesPerPeriod = static_cast<double>(params_.t0) * sampleRate_;
    if (std::isfinite(frequency) && frequency >= kMinFrequency && samplesPerPeriod >= 1.0) {
        const auto n = static_cast<std::int64_t>(samplesPerPeriod);
        const auto entries = n * static_cast<std::int64_t>(params_.oversampling);
        if (entries <= std::numeric_limits<std::int32_t>::max()) {
            periodSamples_ = static_cast<std::int32_t>(n);
            length_ = static_cast<std::int32_t>(entries);
        }
    }
    table_ = CountedArray<double>(length_);
    params_ = params_.scaled();

    if (settings_->dumpSources) {
        dumpSpool_ = std::make_unique<SampleSpool>(SampleSpool::Mode::Record);
        dumpSpool_->fileName = "LFInput.wav";
        dumpSpool_->openTemp();
    }
}

LFPulseSource::~LFPulseSource() = default;

void LFPulseSource::build() {
    if (built_ || settings_ == nullptr) return;
    built_ = true;
    if (length_ > 0) {
        const LFPulseShape shape(params_);
        epsilon_ = shape.epsilon();
        alpha_ = shape.alpha();
        e0_ = shape.e0();
        omegaG_ = shape.omegaG();
        searchesConverged_ = shape.epsilonConverged() && shape.amplitudeConverged();
        shape.fillPeriod(table_.data(), length_);
        if (preset_ == 6) derivativeOverFlow();
    }
    if (settings_->dumpSources) writeDump();
}

// R[i] = (g[i] - g[i-1]) / (U[i] - U[i-1]) with U the running trapezoid sum of g: how fast the
// derivative changes relative to the flow increment. Where the flow increment vanishes (an
// exactly antisymmetric pair of neighbours) the ratio has no value; it is set to 0 there so that
// one undefined entry cannot blank the whole normalised dump.
void LFPulseSource::derivativeOverFlow() {
    double* g = table_.data();
    double previousG = g[0];
    double previousU = g[0];
    g[0] = 0.0;
    for (std::int32_t i = 1; i < length_; ++i) {
        const double current = g[i];
        const double flow = previousU + (previousG + current) * 0.5;
        const double ratio = (current - previousG) / (flow - previousU);
        g[i] = std::isfinite(ratio) ? ratio : 0.0;
        previousG = current;
        previousU = flow;
    }
}

// The pulse train at the output rate: every oversampling-th entry, dumpPeriods periods over.
void LFPulseSource::writeDump() {
    if (!dumpSpool_) return;
    const auto step = static_cast<std::int32_t>(params_.oversampling);
    std::vector<double> period;
    period.reserve(static_cast<std::size_t>(periodSamples_));
    for (std::int32_t i = 0; i < length_; i += step) period.push_back(table_.get(i));
    for (std::uint32_t p = 0; p < settings_->dumpPeriods; ++p)
        dumpSpool_->append(period.data(), period.size());
    dumpSpool_->closeTemp();
    if (!dumpSpool_->finalise(static_cast<std::uint32_t>(sampleRate_)))
        dumpProblem_ = "LFInput.wav: " + dumpSpool_->problem() + ".";
}
