#include "sources/RaisedCosineSource.h"

#include <cmath>
#include <numbers>

#include "settings/SynthSettings.h"

RaisedCosineSource::RaisedCosineSource(SynthSettings* settings) : ExcitationSource(settings) {
    if (settings_ != nullptr) length_ = settings_->tractWidthJunctions;
    table_ = CountedArray<double>(length_);
}

RaisedCosineSource::~RaisedCosineSource() = default;

// (1 - cos(2 pi j / N)) / 2 for j = -h .. h around the centre column: 0 in the middle of the
// tract, rising towards 1 at the walls. For an even N the index h + h = N falls outside the
// table, which then starts at exactly 1.
void RaisedCosineSource::build() {
    fill();
    writeDump();
}

void RaisedCosineSource::fill() {
    const std::int32_t n = length_;
    const std::int32_t h = n / 2;
    for (std::int32_t j = -h; j <= h; ++j) {
        const std::int32_t index = h + j;
        if (index < n) table_.set(index, 1.0 - (std::cos(2.0 * std::numbers::pi * j / n) + 1.0) * 0.5);
    }
}

// Skipped when the caller asks for no such file (the Python module's many short runs), written
// into the caller's folder when it names one.
void RaisedCosineSource::writeDump() {
    if (settings_ != nullptr && !settings_->dumpRaisedCosine) return;
    const std::string folder = settings_ != nullptr ? settings_->sourceDumpFolder : std::string();
    dumpTable(table_, folder.empty() ? std::string("RaisedCosine.wav") : folder + "/RaisedCosine.wav");
}
