#include "audiofile/SampleSpool.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <unordered_set>

#include "audiofile/AtomicFile.h"
#include "audiofile/RecordingLevel.h"

namespace {

// Samples are normalised in blocks of this many: 8 MiB of doubles and 2 MiB of 16-bit values.
constexpr std::size_t kBlockSamples = 1048576;

// The temporary file's stdio buffer: about a third of a second of output at 176.4 kHz, so the
// audio thread's appends reach the disk in large, rare writes.
constexpr std::size_t kTempBufferBytes = 64 * 1024;

// Draws allowed before openTemp gives up; only a directory crowded with temporary files of
// every possible name could exhaust them.
constexpr int kMaxNameDraws = 1 << 20;

constexpr std::uint16_t kOutputBits = 16;
constexpr double kFullScale = 32767.0;

// Largest gain index accepted: a WAV frame has at most 65535 channels.
constexpr std::size_t kMaxChannelIndex = std::numeric_limits<std::uint16_t>::max();

// Frames decoded per step while reading.
constexpr std::size_t kReadBlockFrames = 1024;

constexpr const char* kScratchPrefix = "WavData_";

// The writer thread takes the ring's samples in blocks of this many and, when it finds the ring
// empty, looks again after this long (the ring holds seconds, so the audio thread never has to
// wake it).
constexpr std::size_t kWriterBlockSamples = 8192;
constexpr std::chrono::milliseconds kWriterPause{4};
// A producer this far ahead of real time is not paced by a clock (see waitForRoom).
constexpr double kFreeRunningLeadSeconds = 0.5;
// How long an append of such a producer waits for room before the take is given up.
constexpr std::chrono::seconds kLongestRoomWait{5};
constexpr std::chrono::milliseconds kRoomPause{1};

// A folder as a message names it: absolute, without "." or a trailing slash.
std::string folderName(const std::string& folder) {
    std::error_code ignored;
    std::string name = std::filesystem::absolute(folder, ignored).lexically_normal().string();
    if (name.size() > 1 && name.back() == '/') name.pop_back();
    return name;
}

// Names of the temporary files already in `directory`.
std::unordered_set<std::string> temporaryNamesPresent(const std::string& directory) {
    std::unordered_set<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(directory, error), end; !error && it != end;
         it.increment(error)) {
        std::string name = it->path().filename().string();
        if (name.rfind("WavData_", 0) == 0) names.insert(std::move(name));
    }
    return names;
}

}  // namespace

SampleSpool::SampleSpool(Mode mode) : mode_(mode) {
    if (mode_ == Mode::Record) channelGains_.push_back(1.0);
}

SampleSpool::~SampleSpool() {
    stopWriterThread();
    // A recording that was never finalised leaves nothing behind.
    if (tempFile_) std::fclose(tempFile_);
    tempFile_ = nullptr;
    removeScratch();
}

// The scratch file is removed through its folder's descriptor and read back through its own: a
// folder renamed or moved during the recording neither loses the samples nor orphans the file.
void SampleSpool::removeScratch() {
    if (!tempName_.empty()) {
        if (scratchFolderFd_ >= 0)
            ::unlinkat(scratchFolderFd_, scratchLeaf_.c_str(), 0);
        else
            std::remove(tempName_.c_str());
    }
    if (scratchFolderFd_ >= 0) ::close(scratchFolderFd_);
    if (scratchReadFd_ >= 0) ::close(scratchReadFd_);
    scratchFolderFd_ = scratchReadFd_ = -1;
    tempName_.clear();
    scratchLeaf_.clear();
}

std::FILE* SampleSpool::readScratch() const {
    if (scratchReadFd_ < 0) return tempName_.empty() ? nullptr : std::fopen(tempName_.c_str(), "rb");
    // A reader of its own (its own offset: the peak scan and the writer read side by side),
    // opened through the descriptor, so that it finds the file wherever its folder went.
    const std::string own = "/proc/self/fd/" + std::to_string(scratchReadFd_);
    const int fd = ::open(own.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::fopen(tempName_.c_str(), "rb");
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file) ::close(fd);
    return file;
}

std::string SampleSpool::temporaryName(std::uint32_t draw, long pid) {
    const float step = 1.0f / 32767.0f;
    const auto number = static_cast<std::uint32_t>(static_cast<double>(draw) * step * 4294967296.0);
    char name[64];
    std::snprintf(name, sizeof name, "%s%ld_%x.tmp", kScratchPrefix, pid, static_cast<unsigned>(number));
    return name;
}

std::string SampleSpool::temporaryName(std::uint32_t draw) {
    return temporaryName(draw, static_cast<long>(::getpid()));
}

std::uint64_t SampleSpool::formatFrameLimit() {
    return WaveFile::maxFrames(kOutputBits / 8);
}

std::uint32_t SampleSpool::drawTemporaryNumber() {
    std::uniform_int_distribution<std::uint32_t> uniform(0, 32767);
    return uniform(random_);
}

bool SampleSpool::openTemp() {
    if (mode_ != Mode::Record || tempFile_) return false;
    removeScratch();
    peak_ = 0.0;  // a new recording is normalised to its own peak
    pendingOutput_ = true;
    problem_.clear();
    failed_ = false;
    failureError_ = 0;
    limitReached_ = false;
    framesKept_ = 0;
    lost_ = false;
    lostAtFrame_ = 0;
    writerError_.store(0, std::memory_order_relaxed);

    // The scratch data lives beside the file it becomes, so that it is on the same disk (a full
    // disk shows while recording, not only at the end) and nothing is left in a folder the user
    // did not choose. When that folder cannot take it, the working directory is tried.
    std::vector<std::string> places;
    const std::filesystem::path parent = std::filesystem::path(fileName).parent_path();
    if (!parent.empty()) places.push_back(parent.string());
    places.push_back(".");

    int lastError = 0;
    for (const std::string& place : places) {
        AtomicFile::removeStaleTemporaries(place, kScratchPrefix, '_');
        // The listing skips names already taken; creating the file exclusively also refuses a
        // file that appears after the listing, so another recording is never overwritten.
        std::unordered_set<std::string> taken = temporaryNamesPresent(place);
        for (int attempt = 0; attempt < kMaxNameDraws; ++attempt) {
            std::string name = temporaryName(drawTemporaryNumber());
            if (taken.count(name)) continue;
            const std::string path = place == "." ? name : (std::filesystem::path(place) / name).string();
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
            if (fd < 0) {
                if (errno == EEXIST) {
                    taken.insert(std::move(name));
                    continue;
                }
                lastError = errno;
                break;
            }
            tempFile_ = ::fdopen(fd, "wb");
            if (!tempFile_) {
                lastError = errno;
                ::close(fd);
                std::remove(path.c_str());
                break;
            }
            tempName_ = path;
            scratchLeaf_ = name;
            scratchFolderFd_ = ::open(place.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            scratchReadFd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
            scratchDirectory_ = folderName(place);
            if (!tempBuffer_) tempBuffer_ = std::make_unique<char[]>(kTempBufferBytes);
            std::setvbuf(tempFile_, tempBuffer_.get(), _IOFBF, kTempBufferBytes);
            return true;
        }
    }
    const std::string where = folderName(places.front());
    problem_ = "cannot write " + (fileName.empty() ? std::string("a recording") : fileName) +
               ": no scratch file can be made in " + where;
    if (lastError != 0) problem_ += std::string(" (") + std::strerror(lastError) + ")";
    return false;
}

bool SampleSpool::stopRequested() {
    if (stop_ && stop_->load(std::memory_order_relaxed)) stopped_ = true;
    return stopped_;
}

void SampleSpool::noteWriteFailure(int error) {
    // Called on the audio thread: no allocation, no message; the words come after the recording.
    if (!failed_) failureError_ = error;
    failed_ = true;
}

bool SampleSpool::startWriterThread(std::size_t ringSamples, std::uint32_t sampleRate) {
    if (!tempFile_ || writer_.joinable()) return false;
    paceRate_ = sampleRate;
    paceStarted_ = false;
    if (!ring_ || ring_->capacity() < ringSamples) ring_ = std::make_unique<SpoolRing>(ringSamples);
    while (ring_->size() > 0) {  // a ring left from an earlier recording starts empty
        double discard[256];
        ring_->pop(discard, std::size(discard));
    }
    stopWriter_.store(false, std::memory_order_relaxed);
    writer_ = std::thread([this] { writeFromRing(); });
    return true;
}

void SampleSpool::writeFromRing() {
    std::vector<double> block(kWriterBlockSamples);
    for (;;) {
        // Read before the ring: once the stop is seen, every sample appended before it is in the
        // ring, and an empty ring after it means everything was written.
        const bool stopping = stopWriter_.load(std::memory_order_acquire);
        const std::size_t n = ring_->pop(block.data(), block.size());
        if (n > 0) {
            if (writerError_.load(std::memory_order_relaxed) == 0 &&
                std::fwrite(block.data(), sizeof(double), n, tempFile_) != n) {
                writerError_.store(errno != 0 ? errno : EIO, std::memory_order_release);
            }
            continue;
        }
        if (stopping) return;
        std::this_thread::sleep_for(kWriterPause);
    }
}

bool SampleSpool::waitForRoom(std::size_t count) {
    // The ring is full. A producer paced by a sound card's clock cannot be much ahead of real
    // time: its disk has fallen a whole ring behind, and the take is lost rather than the sound
    // held up. A producer that is well ahead of real time is pulled by a sink without a clock
    // (ALSA's null device asks for seconds of sound in milliseconds): waiting for the writer holds
    // up no one's sound there, so it waits, in short sleeps and for a bounded time, and the take
    // is kept whole.
    if (paceRate_ == 0 || count > ring_->capacity()) return false;
    const auto begin = std::chrono::steady_clock::now();
    const double played = std::chrono::duration<double>(begin - firstAppend_).count();
    const double made = static_cast<double>(framesKept_) / static_cast<double>(paceRate_);
    // Half a second, or half the ring where it holds less: a producer that has run that far
    // ahead of the clock in its first ring cannot be paced by one.
    const double ringSeconds = static_cast<double>(ring_->capacity()) / static_cast<double>(paceRate_);
    if (made - played < std::min(kFreeRunningLeadSeconds, 0.5 * ringSeconds)) return false;
    while (ring_->capacity() - ring_->size() < count) {
        if (writerError_.load(std::memory_order_relaxed) != 0) return false;
        if (std::chrono::steady_clock::now() - begin > kLongestRoomWait) return false;
        std::this_thread::sleep_for(kRoomPause);
    }
    return true;
}

void SampleSpool::stopWriterThread() {
    if (!writer_.joinable()) return;
    stopWriter_.store(true, std::memory_order_release);
    writer_.join();
    const int error = writerError_.load(std::memory_order_acquire);
    if (error != 0) noteWriteFailure(error);
}

bool SampleSpool::append(const double* samples, std::size_t count) {
    if (!tempFile_ || (!samples && count > 0) || failed_ || lost_ || limitReached_) return false;
    // A WAV header cannot declare more than its 32-bit sizes hold: the recording stops there.
    const std::uint64_t room = framesKept_ < frameLimit_ ? frameLimit_ - framesKept_ : 0;
    std::size_t allowed = count;
    if (room < count) {
        allowed = static_cast<std::size_t>(room);
        limitReached_ = true;
    }
    const double gain = channelGains_.empty() ? 1.0 : channelGains_.front();
    if (writer_.joinable()) {
        if (writerError_.load(std::memory_order_relaxed) != 0) return false;  // said after the take
        if (paceRate_ > 0 && !paceStarted_) {
            // Once a take: the time its sound began, against which its pace is judged.
            paceStarted_ = true;
            firstAppend_ = std::chrono::steady_clock::now();
        }
        if (!ring_->push(samples, allowed, gain) &&
            !(waitForRoom(allowed) && ring_->push(samples, allowed, gain))) {
            lost_ = true;
            lostAtFrame_ = framesKept_;
            return false;
        }
        framesKept_ += allowed;
        return allowed == count;
    }
    // A small block on the stack: the audio thread must not allocate.
    double block[256];
    for (std::size_t done = 0; done < allowed;) {
        const std::size_t n = std::min<std::size_t>(std::size(block), allowed - done);
        for (std::size_t i = 0; i < n; ++i) block[i] = samples[done + i] * gain;
        if (std::fwrite(block, sizeof(double), n, tempFile_) != n) {
            noteWriteFailure(errno);
            return false;
        }
        done += n;
    }
    framesKept_ += allowed;
    return allowed == count;
}

bool SampleSpool::closeTemp() {
    if (!tempFile_) return false;
    stopWriterThread();  // writes what is still in the ring
    // The last buffered block reaches the disk here, so a full disk may first show now.
    errno = 0;
    const bool closed = std::fclose(tempFile_) == 0;
    if (!closed) noteWriteFailure(errno);
    tempFile_ = nullptr;
    return closed;
}

double SampleSpool::scanPeak() {
    if (tempFile_ || tempName_.empty()) return 0.0;
    std::FILE* file = readScratch();
    if (!file) return 0.0;
    std::vector<double> block(64 * 1024);
    double peak = 0.0;
    while (!stopRequested()) {
        const std::size_t n = std::fread(block.data(), sizeof(double), block.size(), file);
        for (std::size_t i = 0; i < n; ++i) {
            const double magnitude = std::fabs(block[i]);
            if (magnitude > peak) peak = magnitude;  // NaN compares false and is passed over
        }
        if (n < block.size()) break;
    }
    std::fclose(file);
    return peak;
}

bool SampleSpool::finalise(std::uint32_t sampleRate) {
    if (tempFile_ || !pendingOutput_) return false;
    pendingOutput_ = false;
    stopped_ = false;

    bool complete = false;
    if (lost_) {
        // A gap in the middle of a take would be heard as a cut: nothing is written.
        char figures[96];
        const double rate = sampleRate > 0 ? static_cast<double>(sampleRate) : 1.0;
        std::snprintf(figures, sizeof figures, "more than %.1f s behind the sound at %.1f s",
                      static_cast<double>(ring_ ? ring_->capacity() : 0) / rate,
                      static_cast<double>(lostAtFrame_) / rate);
        problem_ = std::string("the disk fell ") + figures + " (scratch file in " + scratchDirectory_ +
                   "), and a take with a gap is not kept";
    } else if (failed_) {
        // Part of the samples never reached the scratch file: writing the rest would put a cut
        // take over a good file, so nothing is written and the old file stays.
        problem_ = "the recording could not be kept in " + scratchDirectory_ + " (" +
                   std::strerror(failureError_) + ")";
    } else {
        complete = writeRecording(sampleRate);
    }
    removeScratch();
    return complete;
}

bool SampleSpool::writeRecording(std::uint32_t sampleRate) {
    WaveFormat format;
    format.formatTag = 1;
    format.channels = 1;
    format.sampleRate = sampleRate;
    format.byteRate = 2u * sampleRate;
    format.blockAlign = 2;
    format.bitsPerSample = kOutputBits;
    format.extraSize = 0;

    std::FILE* temp = tempName_.empty() ? nullptr : readScratch();
    if (!temp) {
        if (problem_.empty()) problem_ = "the recorded samples were lost (their scratch file is gone)";
        return false;
    }
    std::uint64_t frames = 0;
    if (std::fseek(temp, 0, SEEK_END) == 0) {
        const long bytes = std::ftell(temp);
        if (bytes > 0) frames = static_cast<std::uint64_t>(bytes) / sizeof(double);
    }
    std::rewind(temp);
    frames = std::min(frames, frameLimit_);

    WaveFile::Header header{};
    if (!WaveFile::encodeHeader(format, frames, header)) {
        std::fclose(temp);
        problem_ = "the recording is too long for a WAV file";
        return false;
    }

    // The loudest sample becomes full scale. A silent recording keeps the gain 0, and so does one
    // with an infinite sample: its peak is infinite and the file is written as silence.
    if (peak_ == 0.0) peak_ = scanPeak();
    if (stopRequested()) {
        std::fclose(temp);
        problem_ = "stopped while the file was being written";
        return false;
    }
    // With a fixed gain, 1.0 after it is full scale and anything beyond it is clipped below.
    const RecordingLevel level = RecordingLevel::of(peak_, fixedGain, frames, fadeOutFrames_);

    AtomicFile out(fileName);
    out.keepIdenticalFile(keepIdenticalFile);
    bool complete = out.open() && out.write(header.data(), header.size());
    // Blocks no larger than the recording: a short table is written without touching megabytes.
    const auto blockSamples = static_cast<std::size_t>(std::min<std::uint64_t>(kBlockSamples, frames));
    std::vector<double> block(blockSamples);
    std::vector<std::uint8_t> pcm(blockSamples * 2);
    std::uint64_t done = 0;
    while (complete && done < frames && !stopRequested()) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(kBlockSamples, frames - done));
        const std::size_t n = std::fread(block.data(), sizeof(double), want, temp);
        for (std::size_t i = 0; i < n; ++i) {
            const double scaled = level.apply(block[i], done + i);
            double value = std::isnan(scaled) ? 0.0 : std::trunc(scaled * kFullScale);
            value = std::clamp(value, -kFullScale, kFullScale);  // guards the last bit of rounding
            const auto sample = static_cast<std::uint16_t>(static_cast<std::int16_t>(value));
            pcm[2 * i] = static_cast<std::uint8_t>(sample & 0xffu);
            pcm[2 * i + 1] = static_cast<std::uint8_t>(sample >> 8);
        }
        complete = out.write(pcm.data(), 2 * n);
        done += n;
        if (n < want) break;
    }
    std::fclose(temp);
    if (stopped_) {
        problem_ = "stopped while the file was being written";
        return false;  // `out` drops its temporary file: the old file stays
    }
    if (complete && done < frames) {
        problem_ = "the recorded samples could not all be read back from " + tempName_;
        return false;
    }
    if (complete && out.commit()) return true;
    problem_ = out.problem();
    return false;
}

bool SampleSpool::openRead() {
    if (reader_ || fileName.empty()) return false;
    frameCount_ = 0;
    auto reader = std::make_unique<WaveReader>();
    const bool opened = reader->open(fileName);
    readStatus_ = reader->status();
    readProblem_ = reader->problem();
    readLayout_ = reader->layout();
    if (!opened) return false;
    readFormat_ = reader->format();
    // A data chunk can hold at most 2^32 - 1 bytes, so the whole frames in it fit 32 bits.
    frameCount_ = static_cast<std::uint32_t>(reader->frameCount());
    frameBuffer_.assign(static_cast<std::size_t>(kReadBlockFrames) * reader->channels(), 0.0);
    reader_ = std::move(reader);
    return true;
}

// Only the channels the reader asked for are heard. Without any gain set, the first channel is
// read at unit gain; a channel beyond the gains set is silent. So a stereo file read the way the
// recorded glottal source reads (one gain of 1.0) gives its left channel at the level of a mono
// file, rather than a louder sum that would upset the balance against the noise.
double SampleSpool::channelGain(std::size_t channel) const {
    if (channel < channelGains_.size()) return channelGains_[channel];
    return channel == 0 && channelGains_.empty() ? 1.0 : 0.0;
}

bool SampleSpool::read(double* samples, std::size_t count) {
    if (!reader_) return false;
    if (count == 0) return true;
    if (!samples) return false;

    const std::size_t channels = reader_->channels();
    for (std::size_t k = 0; k < count;) {
        const std::size_t wanted = std::min<std::size_t>(count - k, kReadBlockFrames);
        const std::size_t got = reader_->readFrames(frameBuffer_.data(), wanted);
        for (std::size_t f = 0; f < got; ++f) {
            double value = 0.0;
            for (std::size_t j = 0; j < channels; ++j)
                value += frameBuffer_[f * channels + j] * channelGain(j);
            samples[k + f] = value;
        }
        // Past the end of the data the reader gets silence.
        for (std::size_t f = got; f < wanted; ++f) samples[k + f] = 0.0;
        k += wanted;
    }
    return true;
}

bool SampleSpool::closeRead() {
    if (!reader_) return false;
    reader_->close();
    reader_.reset();
    frameBuffer_.clear();
    frameBuffer_.shrink_to_fit();
    return true;
}

bool SampleSpool::setChannelGain(std::size_t index, double gain) {
    if (mode_ == Mode::Record || index > kMaxChannelIndex) return false;
    if (channelGains_.size() <= index) channelGains_.resize(index + 1, 1.0);
    channelGains_[index] = gain;
    return true;
}
