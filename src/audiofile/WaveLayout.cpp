/*
 * Walks a RIFF/WAVE file through a caller's byte reader and fills a WaveLayout. It returns an
 * empty string on success, or the reason for refusing the file in plain words. parseWave checks
 * the 12-byte head, then visits chunks until it holds the first fmt and the first data chunk. It
 * hands each fmt body to readFormat, which decodes and validates the fields and resolves an
 * extensible format to its plain tag.
 */
#include "audiofile/WaveLayout.h"

#include <algorithm>
#include <cstring>

namespace {

// A file of many tiny chunks is walked at most this far: real files have a handful.
constexpr int kMaxChunks = 4096;

// The sub-format GUIDs of WAVE_FORMAT_EXTENSIBLE end in these 14 bytes; the first two are the
// plain format tag (1 for PCM, 3 for IEEE float).
constexpr std::uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                        0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

constexpr std::uint16_t kTagPcm = 1;
constexpr std::uint16_t kTagFloat = 3;
constexpr std::uint16_t kTagExtensible = 0xFFFE;

std::uint16_t u16(const std::uint8_t* at) {
    return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}

std::uint32_t u32(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(at[0]) | (static_cast<std::uint32_t>(at[1]) << 8) |
           (static_cast<std::uint32_t>(at[2]) << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
}

// Names a few compressed tags for the refusal message; any other tag appears as its decimal
// number, e.g. 0xFFFF gives "format 65535".
std::string tagName(std::uint16_t tag) {
    switch (tag) {
        case 2:
            return "ADPCM";
        case 6:
            return "A-law";
        case 7:
            return "mu-law";
        case 0x11:
            return "IMA ADPCM";
        case 0x55:
            return "MP3";
        default:
            return "format " + std::to_string(tag);
    }
}

// Reads the "fmt " chunk body (`size` bytes at `offset`) into `layout`; empty or the reason.
std::string readFormat(const ByteReader& read, std::uint64_t offset, std::uint32_t size, WaveLayout& layout) {
    if (size < 16) return "its format chunk is " + std::to_string(size) + " bytes, too short";
    // At most 40 bytes are read, enough for the extensible layout; a longer chunk's tail is
    // ignored and a 16-byte chunk leaves the rest zero.
    std::uint8_t body[40] = {};
    const std::size_t wanted = std::min<std::size_t>(size, sizeof body);
    if (read(offset, body, wanted) != wanted) return "it ends inside its format chunk";

    WaveFormat& format = layout.format;
    format.formatTag = u16(body);
    format.channels = u16(body + 2);
    format.sampleRate = u32(body + 4);
    format.byteRate = u32(body + 8);
    format.blockAlign = u16(body + 12);
    format.bitsPerSample = u16(body + 14);
    // A plain 16-byte PCM chunk has no extra-size field, so it reads as 0.
    format.extraSize = size >= 18 ? u16(body + 16) : 0;

    std::uint16_t tag = format.formatTag;
    if (tag == kTagExtensible) {
        // The valid-bits field and the sub-format at offsets 24..39 exist only in a 40-byte chunk
        // declaring at least 22 extra bytes.
        if (size < 40 || format.extraSize < 22)
            return "its extensible format chunk is " + std::to_string(size) + " bytes, too short";
        const std::uint16_t validBits = u16(body + 18);
        if (std::memcmp(body + 26, kGuidTail, sizeof kGuidTail) != 0)
            return "its extensible format names a sub-format that is not PCM or floating point";
        // This resolved tag drives the checks below, while format.formatTag keeps 0xFFFE.
        tag = u16(body + 24);
        if (validBits > format.bitsPerSample)
            return "it claims " + std::to_string(validBits) + " valid bits in " +
                   std::to_string(format.bitsPerSample) + "-bit samples";
    }

    const std::uint16_t bits = format.bitsPerSample;
    if (tag == kTagPcm) {
        if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
            return "its samples are " + std::to_string(bits) + "-bit PCM; 8, 16, 24 and 32 bits are read";
        layout.encoding = SampleEncoding::Integer;
    } else if (tag == kTagFloat) {
        if (bits != 32 && bits != 64)
            return "its samples are " + std::to_string(bits) + "-bit floating point; 32 and 64 bits are read";
        layout.encoding = SampleEncoding::Float;
    } else {
        return "its samples are " + tagName(tag) + ", not PCM or floating point";
    }
    layout.sampleBytes = static_cast<std::uint16_t>(bits / 8);

    if (format.channels == 0) return "it declares no channels";
    if (format.channels > kMaxWaveChannels)
        return "it declares " + std::to_string(format.channels) + " channels; at most " +
               std::to_string(kMaxWaveChannels) + " are read";
    // blockAlign must equal channels times sample bytes exactly: 2 channels of 24 bits need 6.
    // Since channels is at least 1 and sample bytes at least 1, a layout that passes has nonzero
    // blockAlign.
    if (format.blockAlign != static_cast<std::uint32_t>(format.channels) * layout.sampleBytes)
        return "its frames of " + std::to_string(format.blockAlign) + " bytes do not fit " +
               std::to_string(format.channels) + " channels of " + std::to_string(bits) + " bits";
    if (format.sampleRate == 0) return "it declares a sample rate of 0 Hz";
    return {};
}

}  // namespace

std::string parseWave(const ByteReader& read, std::uint64_t fileSize, WaveLayout& layout) {
    // Reset on every call; after a refusal it may still hold fields read before the failing check.
    layout = WaveLayout{};
    std::uint8_t head[12];
    if (fileSize < sizeof head || read(0, head, sizeof head) != sizeof head)
        return fileSize == 0 ? "it is empty" : "it is too short to be a WAV file";
    if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0)
        return std::memcmp(head, "RIFX", 4) == 0 ? "it is a big-endian (RIFX) file, which is not read"
                                                 : "it is not a WAV file (no RIFF WAVE header)";

    // The RIFF size is not trusted: streaming writers leave it 0 or 0xFFFFFFFF. The walk ends at
    // the end of the file instead.
    bool haveFormat = false;
    bool haveData = false;
    std::uint64_t at = sizeof head;
    // Stops after kMaxChunks chunks, when no full 8-byte chunk header remains, or as soon as both
    // chunks are found, in either order.
    for (int chunk = 0; chunk < kMaxChunks && at + 8 <= fileSize && !(haveFormat && haveData); ++chunk) {
        std::uint8_t header[8];
        if (read(at, header, sizeof header) != sizeof header) break;
        const std::uint32_t size = u32(header + 4);
        const std::uint64_t body = at + 8;
        if (std::memcmp(header, "fmt ", 4) == 0 && !haveFormat) {
            const std::string problem = readFormat(read, body, size, layout);
            if (!problem.empty()) return problem;
            haveFormat = true;
        } else if (std::memcmp(header, "data", 4) == 0 && !haveData) {
            layout.dataStart = body;
            layout.claimedBytes = size;
            // Capped at what follows the data start: a claimed 1000 bytes with 600 left gives 600.
            // Sizes such as 0xFFFFFFFF shrink the same way.
            layout.presentBytes = std::min<std::uint64_t>(size, fileSize - body);
            haveData = true;
        }
        // Bodies are padded to even length: a 13-byte body advances 8 + 13 + 1. at is 64-bit, so a
        // huge size only jumps past the end and ends the walk.
        at = body + size + (size & 1u);
    }
    if (!haveFormat)
        return haveData ? "it has no format chunk before the end of its data" : "it has no format chunk";
    if (!haveData) return "it has no data chunk";
    // A partial trailing frame is dropped: 1001 bytes at blockAlign 4 give 250 frames.
    layout.frames = layout.presentBytes / layout.format.blockAlign;
    return {};
}
