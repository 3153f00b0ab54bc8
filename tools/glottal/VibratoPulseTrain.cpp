/*
 * Renders the vibrato pulse train and writes it as a WAV file. The constructor fixes the whole
 * sample count and builds one mean period of LF timing. render samples the pulse shape along the
 * warped phase. write renders the train, then drives a SampleSpool through open, append, close and
 * finalise, in that order.
 */
#include "VibratoPulseTrain.h"

#include <cmath>
#include <numbers>

#include "audiofile/SampleSpool.h"

// N is rounded to the nearest whole sample, so the rates actually obtained differ slightly from F
// and M: at 44100 Hz, 44100 * 82 / 110 = 32874.55 gives 32875.
VibratoPulseTrain::VibratoPulseTrain(const Parameters& parameters, std::uint32_t sampleRate)
    : parameters_(parameters),
      sampleRate_(sampleRate),
      sampleCount_(static_cast<std::int32_t>(
          std::lround(static_cast<double>(sampleRate) * parameters.pulses / parameters.fundamental))),
      timing_(
          LFParameters::forPreset(parameters.lfPreset, static_cast<float>(parameters.fundamental)).scaled()) {
}

double VibratoPulseTrain::meanFundamental() const {
    return sampleCount_ > 0 ? static_cast<double>(parameters_.pulses) * sampleRate_ / sampleCount_ : 0.0;
}

double VibratoPulseTrain::vibratoRate() const {
    return sampleCount_ > 0 ? static_cast<double>(parameters_.vibratoCycles) * sampleRate_ / sampleCount_
                            : 0.0;
}

std::vector<double> VibratoPulseTrain::render() const {
    const LFPulseShape pulse(timing_);
    const double k = parameters_.pulses;
    const double twoPiM = 2.0 * std::numbers::pi * parameters_.vibratoCycles;
    // The amplitude of the phase offset: with d = 0.03 and M = 4 it is 0.03 / 25.13 = 0.0012.
    // Without vibrato cycles the phase stays linear.
    const double swing = parameters_.vibratoCycles > 0 ? parameters_.vibratoDepth / twoPiM : 0.0;
    const double period = timing_.t0;

    std::vector<double> samples(static_cast<std::size_t>(sampleCount_ > 0 ? sampleCount_ : 0));
    for (std::int32_t i = 0; i < sampleCount_; ++i) {
        // x stays below 1, so the sample at phase K, which would equal the first, is never
        // produced twice.
        const double x = static_cast<double>(i) / sampleCount_;
        const double phase = k * (x + swing * (1.0 - std::cos(twoPiM * x)));
        const double withinPulse = phase - std::floor(phase);
        samples[static_cast<std::size_t>(i)] = pulse.value(withinPulse * period);
    }
    return samples;
}

bool VibratoPulseTrain::write(const std::filesystem::path& file, std::string* problem) const {
    const std::vector<double> samples = render();
    SampleSpool spool(SampleSpool::Mode::Record);
    spool.fileName = file.string();  // the scratch data goes beside the file
    bool written = spool.openTemp();
    // Each step is called before its result is combined, so append and finalise still run after an
    // earlier failure, and closeTemp always runs; written stays true only if all three succeed.
    written = spool.append(samples.data(), samples.size()) && written;
    spool.closeTemp();
    written = spool.finalise(sampleRate_) && written;
    if (!written && problem) *problem = spool.problem();
    return written;
}

std::string VibratoPulseTrain::fileName(std::uint32_t sampleRate) {
    return "LFVib750ms" + std::to_string(sampleRate) + ".wav";
}
