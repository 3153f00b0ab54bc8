/*
 * Decodes the little-endian samples of an opened WAV file into doubles. open gives parseWave a
 * reader over the InputFile, which fills the layout. readFrames then pulls whole frames into the
 * fixed block buffer and converts each channel's sample with decodeInteger or decodeFloat, times
 * the factor from scaleFor. The read position nextFrame_ is moved by readFrames and set back to 0
 * by open, close and rewind.
 */
#include "audiofile/WaveReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Raw bytes decoded per file read: 16 KiB, a few thousand frames of any ordinary file.
constexpr std::size_t kBlockBytes = 16 * 1024;

// Turns one little-endian sample of 1 to 4 bytes into a signed integer. 8-bit data is unsigned, so
// 0x80 reads as 0 and 0x00 as -128; any other width reads as 0.
std::int64_t decodeInteger(const std::uint8_t* bytes, std::size_t size) {
    switch (size) {
        case 1:
            return static_cast<std::int64_t>(bytes[0]) - 128;
        case 2:
            return static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8)));
        case 3: {
            // 24-bit values are sign-extended by hand: bytes FF FF FF give 0xFFFFFF, the sign bit
            // 0x800000 is set, and subtracting 0x1000000 gives -1.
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

// The bytes are assembled lowest first into an integer, so the bit pattern comes out the same on
// any host byte order, then memcpy reinterprets it as float or double. NaN and infinity become 0,
// and magnitudes beyond 1 are clamped.
double decodeFloat(const std::uint8_t* bytes, std::size_t size) {
    double value = 0.0;
    if (size == 4) {
        std::uint32_t raw = 0;
        for (int i = 3; i >= 0; --i) raw = (raw << 8) | bytes[i];
        float f = 0.0f;
        std::memcpy(&f, &raw, sizeof f);
        value = f;
    } else if (size == 8) {
        std::uint64_t raw = 0;
        for (int i = 7; i >= 0; --i) raw = (raw << 8) | bytes[i];
        std::memcpy(&value, &raw, sizeof value);
    }
    if (!std::isfinite(value)) return 0.0;
    return std::clamp(value, -1.0, 1.0);
}

}  // namespace

// Integer widths divide by 2^bits - 1, so a 16-bit 32767 times 1/65535 gives about 0.5. Float
// data, already within ±1 after decodeFloat, is halved to match that level.
double WaveReader::scaleFor(SampleEncoding encoding, std::uint16_t sampleBytes) {
    if (encoding == SampleEncoding::Float) return 0.5;
    switch (sampleBytes) {
        case 1:
            return 1.0 / 255.0;
        case 2:
            return 1.0 / 65535.0;
        case 3:
            return 1.0 / 16777215.0;
        case 4:
            return 1.0 / 4294967295.0;
        default:
            return 0.0;
    }
}

bool WaveReader::open(const std::string& path) {
    close();
    if (!file_.open(path)) return false;
    const std::string problem =
        parseWave([this](std::uint64_t offset, void* buffer,
                         std::size_t count) { return file_.readAt(offset, buffer, count); },
                  file_.size(), layout_);
    // Checked before the parse result: a failed read makes the file unreadable, whatever parseWave
    // made of the bytes it did get.
    if (file_.status() != InputFile::Status::Ready) return false;  // a read failed: unreadable
    if (!problem.empty()) {
        file_.refuse(problem);
        layout_ = WaveLayout{};
        return false;
    }
    // At least one whole frame must fit, even when a frame is wider than the usual block.
    block_.assign(std::max<std::size_t>(kBlockBytes, layout_.format.blockAlign), 0);
    nextFrame_ = 0;
    return true;
}

void WaveReader::close() {
    file_.close();
    layout_ = WaveLayout{};
    nextFrame_ = 0;
    block_.clear();
    block_.shrink_to_fit();
}

std::size_t WaveReader::readFrames(double* out, std::size_t frames) {
    if (!file_.isOpen() || !out) return 0;
    const std::size_t frameBytes = layout_.format.blockAlign;
    const std::size_t sampleBytes = layout_.sampleBytes;
    const std::size_t channels = layout_.format.channels;
    const double scale = scaleFor(layout_.encoding, layout_.sampleBytes);
    const bool isFloat = layout_.encoding == SampleEncoding::Float;

    std::size_t done = 0;
    while (done < frames && nextFrame_ < layout_.frames) {
        // Each pass reads no more frames than are asked for, remain in the data and fit in the
        // block, so the block is never overrun.
        const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(
            {frames - done, layout_.frames - nextFrame_, block_.size() / frameBytes}));
        const std::size_t got =
            file_.readAt(layout_.dataStart + nextFrame_ * frameBytes, block_.data(), wanted * frameBytes) /
            frameBytes;
        for (std::size_t f = 0; f < got; ++f) {
            const std::uint8_t* frame = &block_[f * frameBytes];
            double* target = out + (done + f) * channels;
            for (std::size_t c = 0; c < channels; ++c) {
                const std::uint8_t* sample = frame + c * sampleBytes;
                target[c] = isFloat ? decodeFloat(sample, sampleBytes) * scale
                                    : static_cast<double>(decodeInteger(sample, sampleBytes)) * scale;
            }
        }
        done += got;
        nextFrame_ += got;
        if (got < wanted) break;  // the file shrank under us or a read failed
    }
    return done;
}
