#include "sources/RecordedGlottalSource.h"

#include "area/InputLocator.h"
#include "settings/SynthSettings.h"

namespace {

// Why an opened glottal file cannot be played at `runRate`, or empty when it can. Everything is
// decided from the header, before the table is allocated.
std::string refusal(const SampleSpool& spool, std::uint32_t runRate) {
    const WaveFormat& format = spool.readFormat();
    const WaveLayout& layout = spool.readLayout();
    if (format.channels != 1)
        return "it has " + std::to_string(format.channels) + " channels; a glottal recording must be mono";
    // Not resampled: the train must loop on a whole number of pulses and vibrato cycles, which a
    // change of rate by a ratio that is not whole would break, and the files come one per rate.
    if (format.sampleRate != runRate)
        return "it is recorded at " + std::to_string(format.sampleRate) + " Hz, but this run is at " +
               std::to_string(runRate) + " Hz";
    if (layout.cutShort())
        return "it is cut short: its header promises " +
               std::to_string(layout.claimedBytes / format.blockAlign) + " samples, the file holds " +
               std::to_string(layout.frames);
    if (layout.frames == 0) return "it holds no samples";
    const std::uint64_t limit = static_cast<std::uint64_t>(RecordedGlottalSource::maxSeconds) * runRate;
    if (layout.frames > limit)
        return "it holds " + std::to_string(layout.frames / runRate) +
               " s of sound; a glottal recording may hold at most " +
               std::to_string(RecordedGlottalSource::maxSeconds) + " s";
    return {};
}

}  // namespace

RecordedGlottalSource::RecordedGlottalSource(const std::string& path, SynthSettings* settings)
    : ExcitationSource(settings),
      path_(path),
      readSpool_(std::make_unique<SampleSpool>(SampleSpool::Mode::Read)) {
    readSpool_->fileName = InputLocator::resolve(path, &installedCopy_).string();
    readSpool_->setChannelGain(0, 1.0);
    if (!readSpool_->openRead()) {
        status_ = readSpool_->readStatus();
        problem_ = readSpool_->readProblem();
    } else {
        const std::uint32_t runRate = settings ? settings->sampleRate : 0;
        problem_ = refusal(*readSpool_, runRate);
        if (!problem_.empty()) {
            status_ = InputFile::Status::Unusable;
        } else {
            // At most maxSeconds at the run's rate: the table is bounded before it is allocated.
            length_ = static_cast<std::int32_t>(readSpool_->frameCount());
            table_ = CountedArray<double>(length_);
            readSpool_->read(table_.data(), static_cast<std::size_t>(length_));
            status_ = InputFile::Status::Ready;
        }
    }
    readSpool_->closeRead();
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
