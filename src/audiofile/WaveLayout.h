#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "audiofile/WaveFormat.h"

// Where the samples of a RIFF/WAVE file lie and how they are encoded, found by walking the file's
// chunks as RIFF defines them: each chunk is a four-letter id, a 32-bit little-endian size and
// that many bytes, plus one pad byte when the size is odd. Only top-level chunks count (a "data"
// inside a LIST chunk is not the file's data); "fmt " may come before or after "data"; every other
// chunk (LIST, fact, cue, ...) is stepped over.
//
// The format tag is honoured: PCM (tag 1) of 8, 16, 24 or 32 bits, IEEE float (tag 3) of 32 or 64
// bits, and WAVE_FORMAT_EXTENSIBLE (0xFFFE) whose sub-format is one of those two. Anything else
// (other tags, 7, 12 or 64-bit PCM, no channels, a frame size that does not fit the channels and
// bits) is refused with the reason, rather than read as noise or silence.
enum class SampleEncoding { Integer, Float };

struct WaveLayout {
    WaveFormat format;  // as the "fmt " chunk gives it (formatTag as written)
    SampleEncoding encoding = SampleEncoding::Integer;
    std::uint16_t sampleBytes = 0;   // bytes of one sample of one channel
    std::uint64_t dataStart = 0;     // offset of the first sample byte
    std::uint64_t claimedBytes = 0;  // the data chunk's size field
    std::uint64_t presentBytes = 0;  // the part of it the file really holds
    std::uint64_t frames = 0;        // whole frames in presentBytes

    // True when the data chunk claims more than the file holds (a file cut short), except for
    // the sizes streaming writers leave when they cannot go back (0xFFFFFFFF).
    bool cutShort() const { return claimedBytes > presentBytes && claimedBytes != 0xFFFFFFFFu; }
};

// Reads `count` bytes at `offset` into `buffer`; returns how many it got (fewer at the end).
using ByteReader = std::function<std::size_t(std::uint64_t offset, void* buffer, std::size_t count)>;

// Largest channel count read: far beyond any glottal recording or surround layout, far below
// the 65535 a header can claim.
constexpr std::uint16_t kMaxWaveChannels = 64;

// Walks the chunks of a file of `fileSize` bytes. Empty on success with `layout` filled; otherwise
// the reason in plain words ("it is not a WAV file", "its samples are 12-bit PCM, which is not read").
std::string parseWave(const ByteReader& read, std::uint64_t fileSize, WaveLayout& layout);
