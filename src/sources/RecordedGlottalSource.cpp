#include "sources/RecordedGlottalSource.h"

#include <limits>

#include "area/InputLocator.h"
#include "settings/SynthSettings.h"

RecordedGlottalSource::RecordedGlottalSource(const std::string& path, SynthSettings* settings)
    : ExcitationSource(settings),
      path_(path),
      readSpool_(std::make_unique<SampleSpool>(SampleSpool::Mode::Read)) {
    readSpool_->fileName = InputLocator::resolve(path).string();
    readSpool_->setChannelGain(0, 1.0);
    const bool opened = readSpool_->openRead();
    // The header's frame count never exceeds the frames present, so this allocation is bounded
    // by the file's size.
    const std::uint32_t frames = readSpool_->frameCount();
    length_ = frames <= static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())
                  ? static_cast<std::int32_t>(frames)
                  : std::numeric_limits<std::int32_t>::max();
    table_ = CountedArray<double>(length_);
    if (length_ > 0) readSpool_->read(table_.data(), static_cast<std::size_t>(length_));
    readSpool_->closeRead();
    fileMissing_ = !opened || length_ == 0;
}

RecordedGlottalSource::~RecordedGlottalSource() = default;

std::string RecordedGlottalSource::fileNameFor(std::uint32_t sampleRate) {
    switch (sampleRate) {
        case 22050:
        case 44100:
        case 88200:
        case 176400:
            return ".\\InputFiles\\Glottal\\LFVib750ms" + std::to_string(sampleRate) + ".wav";
        default:
            return {};
    }
}
