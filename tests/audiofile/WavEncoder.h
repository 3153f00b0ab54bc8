#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "audiofile/WavBytes.h"

// Writes valid WAV files in every encoding a reader may meet, independently of the program's WAV
// code, and says which sample values a reader must get from them. Samples are given as integers
// for PCM (within the depth's range) or as doubles for floating point.
struct WavEncoding {
    enum class Kind { Pcm, Float };
    Kind kind = Kind::Pcm;
    std::uint16_t bits = 16;
    bool extensible = false;      // WAVE_FORMAT_EXTENSIBLE, 40-byte format chunk
    std::uint16_t fmtSize = 16;   // 16 or 18 for the plain tags (ignored when extensible)
    std::uint16_t validBits = 0;  // extensible only; 0: all bits
    bool fmtAfterData = false;
    bool oddListBefore = false;  // a LIST chunk of odd size (with its pad byte) before the samples
    bool trailingChunk = false;  // an odd-sized chunk after the data
};

class WavEncoder {
public:
    WavEncoder(WavEncoding encoding, std::uint16_t channels, std::uint32_t rate)
        : encoding_(encoding), channels_(channels), rate_(rate) {}

    // Appends one sample (PCM: an integer in the depth's range; float: any double).
    void pcm(std::int64_t value) {
        const std::size_t bytes = encoding_.bits / 8u;
        // 8-bit PCM is unsigned around 128; wider PCM is two's complement.
        const std::uint64_t raw =
            encoding_.bits == 8 ? static_cast<std::uint64_t>(value + 128) : static_cast<std::uint64_t>(value);
        for (std::size_t i = 0; i < bytes; ++i)
            data_.push_back(static_cast<std::uint8_t>((raw >> (8 * i)) & 0xff));
        const double full = std::ldexp(1.0, encoding_.bits) - 1.0;
        expected_.push_back(static_cast<double>(value) * (1.0 / full));
    }
    void real(double value) {
        std::uint64_t raw = 0;
        double decoded = value;
        if (encoding_.bits == 32) {
            const float f = static_cast<float>(value);
            std::uint32_t r = 0;
            std::memcpy(&r, &f, 4);
            raw = r;
            decoded = f;
        } else {
            std::memcpy(&raw, &value, 8);
        }
        for (std::size_t i = 0; i < encoding_.bits / 8u; ++i)
            data_.push_back(static_cast<std::uint8_t>((raw >> (8 * i)) & 0xff));
        // Floats read at half scale, so they play at the level of the integer file of the signal.
        expected_.push_back(0.5 * decoded);
    }

    // The values a reader must give, interleaved, in the reader's scale.
    const std::vector<double>& expected() const { return expected_; }

    WavBytes file() const {
        const std::uint16_t sampleBytes = static_cast<std::uint16_t>(encoding_.bits / 8);
        const std::uint16_t blockAlign = static_cast<std::uint16_t>(channels_ * sampleBytes);
        const std::uint16_t tag = encoding_.kind == WavEncoding::Kind::Pcm ? 1 : 3;

        WavBytes fmt;
        const std::uint32_t fmtSize = encoding_.extensible ? 40u : encoding_.fmtSize;
        fmt.tag("fmt ").u32(fmtSize);
        fmt.u16(encoding_.extensible ? 0xFFFE : tag).u16(channels_).u32(rate_).u32(rate_ * blockAlign);
        fmt.u16(blockAlign).u16(encoding_.bits);
        if (encoding_.extensible) {
            fmt.u16(22)
                .u16(encoding_.validBits ? encoding_.validBits : encoding_.bits)
                .u32(channels_ == 1 ? 4 : 3);
            fmt.u16(tag).raw(
                {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71});
        } else if (fmtSize >= 18) {
            fmt.u16(0);
            for (std::uint32_t i = 18; i < fmtSize; ++i) fmt.bytes.push_back(0);
        }

        WavBytes data;
        data.tag("data").u32(static_cast<std::uint32_t>(data_.size())).raw(data_);
        if (data_.size() % 2) data.bytes.push_back(0);

        WavBytes body;
        body.tag("WAVE");
        if (encoding_.oddListBefore) body.tag("LIST").u32(5).tag("INFO").raw({'x', 0});
        if (encoding_.fmtAfterData)
            body.raw(data.bytes).raw(fmt.bytes);
        else
            body.raw(fmt.bytes).raw(data.bytes);
        if (encoding_.trailingChunk) body.tag("junk").u32(3).raw({1, 2, 3, 0});

        WavBytes wav;
        wav.tag("RIFF").u32(static_cast<std::uint32_t>(body.bytes.size())).raw(body.bytes);
        return wav;
    }

private:
    WavEncoding encoding_;
    std::uint16_t channels_;
    std::uint32_t rate_;
    std::vector<std::uint8_t> data_;
    std::vector<double> expected_;
};
