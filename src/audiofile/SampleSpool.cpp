#include "audiofile/SampleSpool.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <unordered_set>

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

double scaleForBits(std::uint16_t bits) {
    switch (bits) {
        case 8:
            return 1.0 / 255.0;
        case 16:
            return 1.0 / 65535.0;
        case 24:
            return 1.0 / 16777215.0;
        case 32:
            return 1.0 / 4294967295.0;
        default:
            return 0.0;
    }
}

// One little-endian PCM sample as an integer: 8-bit data is unsigned around 128, wider data is
// two's complement with the sign in its top bit.
std::int64_t decodeSample(const std::uint8_t* bytes, std::size_t size) {
    switch (size) {
        case 1:
            return static_cast<std::int64_t>(bytes[0]) - 128;
        case 2:
            return static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8)));
        case 3: {
            std::int32_t value = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16);
            if (value & 0x800000) value -= 0x1000000;
            return value;
        }
        case 4: {
            const std::uint32_t raw =
                static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
                (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
            return static_cast<std::int32_t>(raw);
        }
        default:
            return 0;
    }
}

std::size_t bytesForBits(std::uint16_t bits) {
    return bits == 8 || bits == 16 || bits == 24 || bits == 32 ? bits / 8u : 0u;
}

// Names of the temporary files already in the working directory.
std::unordered_set<std::string> temporaryNamesPresent() {
    std::unordered_set<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(".", error), end; !error && it != end; it.increment(error)) {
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
    // A recording that was never finalised leaves nothing behind.
    if (tempFile_) std::fclose(tempFile_);
    tempFile_ = nullptr;
    if (!tempName_.empty()) std::remove(tempName_.c_str());
}

std::string SampleSpool::temporaryName(std::uint32_t draw) {
    const float step = 1.0f / 32767.0f;
    const auto number = static_cast<std::uint32_t>(static_cast<double>(draw) * step * 4294967296.0);
    char name[32];
    std::snprintf(name, sizeof name, "WavData_%x.tmp", static_cast<unsigned>(number));
    return name;
}

std::uint32_t SampleSpool::drawTemporaryNumber() {
    std::uniform_int_distribution<std::uint32_t> uniform(0, 32767);
    return uniform(random_);
}

bool SampleSpool::openTemp() {
    if (mode_ != Mode::Record || tempFile_) return false;
    if (!tempName_.empty()) std::remove(tempName_.c_str());
    tempName_.clear();
    peak_ = 0.0;  // a new recording is normalised to its own peak
    pendingOutput_ = true;

    // The listing skips names already taken; creating the file exclusively also refuses a file
    // that appears after the listing, so another recording is never overwritten.
    std::unordered_set<std::string> taken = temporaryNamesPresent();
    for (int attempt = 0; attempt < kMaxNameDraws; ++attempt) {
        std::string name = temporaryName(drawTemporaryNumber());
        if (taken.count(name)) continue;
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST) {
                taken.insert(std::move(name));
                continue;
            }
            return false;
        }
        tempFile_ = ::fdopen(fd, "wb");
        if (!tempFile_) {
            ::close(fd);
            std::remove(name.c_str());
            return false;
        }
        tempName_ = std::move(name);
        if (!tempBuffer_) tempBuffer_ = std::make_unique<char[]>(kTempBufferBytes);
        std::setvbuf(tempFile_, tempBuffer_.get(), _IOFBF, kTempBufferBytes);
        return true;
    }
    return false;
}

bool SampleSpool::append(const double* samples, std::size_t count) {
    if (!tempFile_ || (!samples && count > 0)) return false;
    const double gain = channelGains_.empty() ? 1.0 : channelGains_.front();
    // A small block on the stack: the audio thread must not allocate.
    double block[256];
    bool written = true;
    for (std::size_t done = 0; done < count;) {
        const std::size_t n = std::min<std::size_t>(std::size(block), count - done);
        for (std::size_t i = 0; i < n; ++i) block[i] = samples[done + i] * gain;
        written = std::fwrite(block, sizeof(double), n, tempFile_) == n && written;
        done += n;
    }
    return written;
}

bool SampleSpool::closeTemp() {
    if (!tempFile_) return false;
    const bool closed = std::fclose(tempFile_) == 0;
    tempFile_ = nullptr;
    return closed;
}

double SampleSpool::scanPeak() {
    if (tempFile_ || tempName_.empty()) return 0.0;
    std::FILE* file = std::fopen(tempName_.c_str(), "rb");
    if (!file) return 0.0;
    std::vector<double> block(64 * 1024);
    double peak = 0.0;
    for (;;) {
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

    WaveFormat format;
    format.formatTag = 1;
    format.channels = 1;
    format.sampleRate = sampleRate;
    format.byteRate = 2u * sampleRate;
    format.blockAlign = 2;
    format.bitsPerSample = kOutputBits;
    format.extraSize = 0;

    wave_ = std::make_unique<WaveFile>();
    bool complete = wave_->open(fileName, true);
    complete = wave_->writeHeader(0, &format) && complete;
    complete = wave_->seekToData() && complete;

    // The loudest sample becomes full scale. A silent recording keeps the gain 0, and so does one
    // with an infinite sample: its peak is infinite and the file is written as silence.
    if (peak_ == 0.0) peak_ = scanPeak();
    if (peak_ > 0.0) peak_ = 1.0 / peak_;
    // With a fixed gain, 1.0 after it is full scale and anything beyond it is clipped below.
    const double gain = fixedGain > 0.0 ? fixedGain : peak_;

    std::FILE* temp = tempName_.empty() ? nullptr : std::fopen(tempName_.c_str(), "rb");
    if (temp) {
        std::vector<double> block(kBlockSamples);
        std::vector<std::uint8_t> pcm(kBlockSamples * 2);
        std::uint32_t total = 0;
        std::size_t n = 0;
        do {
            n = std::fread(block.data(), sizeof(double), kBlockSamples, temp);
            for (std::size_t i = 0; i < n; ++i) {
                const double scaled = block[i] * gain;
                double value = std::isnan(scaled) ? 0.0 : std::trunc(scaled * kFullScale);
                value = std::clamp(value, -kFullScale, kFullScale);  // guards the last bit of rounding
                const auto sample = static_cast<std::uint16_t>(static_cast<std::int16_t>(value));
                pcm[2 * i] = static_cast<std::uint8_t>(sample & 0xffu);
                pcm[2 * i + 1] = static_cast<std::uint8_t>(sample >> 8);
            }
            complete = wave_->writeBytes(pcm.data(), 2 * n) && complete;
            total += static_cast<std::uint32_t>(n);
            complete = wave_->writeHeader(total) && complete;
        } while (n == kBlockSamples);
        std::fclose(temp);
    } else {
        complete = false;  // the samples were lost: no temporary file was made or it vanished
    }

    if (!tempName_.empty()) std::remove(tempName_.c_str());
    tempName_.clear();
    complete = wave_->close() && complete;
    wave_.reset();
    return complete;
}

bool SampleSpool::openRead() {
    if (wave_ || fileName.empty()) return false;
    frameCount_ = 0;
    wave_ = std::make_unique<WaveFile>();
    if (!wave_->open(fileName, false) || !wave_->readHeader(&readFormat_, &frameCount_)) {
        frameCount_ = 0;
        wave_.reset();
        return false;
    }
    frameBuffer_.assign(readFormat_.blockAlign, 0);
    readScale_ = scaleForBits(readFormat_.bitsPerSample);
    wave_->seekToData();
    framesRead_ = 0;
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
    if (!wave_) return false;
    if (count == 0) return true;
    if (!samples) return false;

    const std::size_t frameBytes = frameBuffer_.size();
    const std::size_t sampleBytes = bytesForBits(readFormat_.bitsPerSample);
    for (std::size_t k = 0; k < count; ++k) {
        double value = 0.0;
        if (framesRead_ < frameCount_ && wave_->readBytes(frameBuffer_.data(), frameBytes) &&
            sampleBytes > 0) {
            // A header may promise more channels than its frames hold; only whole samples inside
            // the frame are decoded.
            for (std::size_t j = 0; j < readFormat_.channels && (j + 1) * sampleBytes <= frameBytes; ++j) {
                const std::int64_t integer = decodeSample(&frameBuffer_[j * sampleBytes], sampleBytes);
                value += static_cast<double>(integer) * channelGain(j) * readScale_;
            }
        }
        ++framesRead_;
        samples[k] = value;
    }
    return true;
}

bool SampleSpool::closeRead() {
    if (!wave_) return false;
    wave_->close();
    wave_.reset();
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
