/*
 * Keeps the newest frame of output in a circular history, and on analyze() unrolls it oldest
 * first, measures its RMS level, turns the power spectrum from the SpectrumAnalyzer into dB and
 * passes the same power spectrum to the FormantFinder. Samples come in through drain(), which
 * empties a SampleRing, or through append() directly. clear() resets the history and the count of
 * received samples that gates voicing. envelopeDb() only answers after an analyze() that found a
 * voiced frame.
 */
#include "analysis/OutputAnalyzer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "analysis/SampleRing.h"

namespace {

constexpr double floorDb = -300.0;

// Zero or negative power, and ratios below the floor, all read -300 dB, so the dB arrays never
// hold an infinity.
double toDb(double power, double reference) {
    return power > 0.0 ? std::max(floorDb, 10.0 * std::log10(power / reference)) : floorDb;
}

}  // namespace

std::size_t OutputAnalyzer::frameLengthFor(std::uint32_t sampleRate) {
    std::size_t length = 256;
    while (static_cast<double>(length) < 0.04 * sampleRate) length <<= 1;
    return length;
}

// Members are built in declaration order, and spectrum_ is declared first, so the finder and the
// buffers can take their sizes from it.
OutputAnalyzer::OutputAnalyzer(std::uint32_t sampleRate)
    : spectrum_(sampleRate, frameLengthFor(sampleRate)),
      formants_(sampleRate, spectrum_.fftLength()),
      history_(spectrum_.frameLength(), 0.0f),
      frame_(spectrum_.frameLength(), 0.0f),
      scratch_(4096, 0.0f),
      spectrumDb_(spectrum_.binCount(), floorDb) {}

std::size_t OutputAnalyzer::drain(SampleRing& ring) {
    std::size_t total = 0;
    // Each pass takes at most scratch_.size() (4096) samples and the loop stops only when the ring
    // comes back empty.
    for (;;) {
        const std::size_t count = ring.pop(scratch_.data(), scratch_.size());
        if (count == 0) break;
        append(scratch_.data(), count);
        total += count;
    }
    return total;
}

void OutputAnalyzer::append(const float* samples, std::size_t count) {
    const std::size_t length = history_.size();
    received_ += count;
    // Only the last frame's worth can survive; skip the rest.
    if (count > length) {
        samples += count - length;
        count = length;
    }
    // writeIndex_ is both the next slot to write and the oldest sample, so the copy is split where
    // it wraps past the end.
    const std::size_t first = std::min(count, length - writeIndex_);
    std::copy_n(samples, first, history_.begin() + static_cast<std::ptrdiff_t>(writeIndex_));
    std::copy_n(samples + first, count - first, history_.begin());
    writeIndex_ = (writeIndex_ + count) % length;
}

void OutputAnalyzer::clear() {
    std::fill(history_.begin(), history_.end(), 0.0f);
    writeIndex_ = 0;
    received_ = 0;
    voiced_ = false;
}

bool OutputAnalyzer::analyze() {
    const std::size_t length = history_.size();
    // The oldest sample sits at writeIndex_, so the tail of the buffer comes first and the head
    // after it.
    std::copy(history_.begin() + static_cast<std::ptrdiff_t>(writeIndex_), history_.end(), frame_.begin());
    std::copy_n(history_.begin(), writeIndex_,
                frame_.begin() + static_cast<std::ptrdiff_t>(length - writeIndex_));

    double energy = 0.0;
    for (float sample : frame_) energy += static_cast<double>(sample) * sample;
    levelDb_ = toDb(energy / static_cast<double>(length), 0.5);  // a full-scale sine has mean square 1/2

    const std::vector<double>& power = spectrum_.analyze(frame_.data());
    for (std::size_t k = 0; k < power.size(); ++k)
        spectrumDb_[k] = toDb(power[k], spectrum_.fullScalePower());

    // Short-circuit order: the fit runs only once a whole frame has arrived and the level is above
    // -90 dB. Before that the frame still holds the zeros left by clear().
    voiced_ = received_ >= length && levelDb_ > silenceDb && formants_.analyze(power);
    // Drops the previous fit so formants() and envelopePower() do not show a frame that is no
    // longer current.
    if (!voiced_) formants_.reset();
    return voiced_;
}

double OutputAnalyzer::envelopeDb(double frequency) const {
    if (!voiced_) return std::numeric_limits<double>::quiet_NaN();
    const double power = formants_.envelopePower(frequency);
    // No envelope above the analysed band, or no fit, gives NaN rather than the -300 dB floor.
    if (!(power > 0.0)) return std::numeric_limits<double>::quiet_NaN();
    return toDb(power, spectrum_.fullScalePower());
}
