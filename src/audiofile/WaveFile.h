#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "audiofile/WaveFormat.h"

// Reads and writes the 44-byte header of a RIFF/WAVE file over a file stream and moves raw sample
// bytes in and out; it knows nothing of sample values (SampleSpool encodes and decodes them).
// Every operation reports success as a bool and nothing else.
class WaveFile {
public:
    WaveFile() = default;
    virtual ~WaveFile();

    bool open(const std::string& path, bool forWriting);
    // Writes the header for `frames` frames at offset 0 and returns to where the stream stood.
    // Refuses a frame count whose sizes do not fit the header's 32-bit fields.
    bool writeHeader(std::uint32_t frames, const WaveFormat* format = nullptr);
    bool writeBytes(const void* bytes, std::size_t count);
    bool seekToData();
    bool close();
    // Reads the header into `format` (and the frame count into `frames` when given) by walking the
    // file's chunks (parseWave, which also refuses encodings that cannot be decoded). A header may
    // lie: the frame count never exceeds the whole frames present in the file after dataStart.
    // Input files a user supplies are read through WaveReader, which never opens them blocking.
    bool readHeader(WaveFormat* format, std::uint32_t* frames = nullptr);
    bool readBytes(void* buffer, std::size_t count);

    using Header = std::array<std::uint8_t, 44>;
    // The 44-byte PCM header for `frames` frames of `format`; false, and the header untouched,
    // when the data or RIFF size would pass the 32-bit fields (4 GiB) and so wrap.
    static bool encodeHeader(const WaveFormat& format, std::uint64_t frames, Header& header);
    // The most frames of `blockAlign` bytes a header can declare (0 for blockAlign 0).
    static std::uint64_t maxFrames(std::uint16_t blockAlign);

    const WaveFormat& format() const { return format_; }
    std::streamoff dataStart() const { return dataStart_; }
    bool isOpen() const { return stream_ != nullptr; }

private:
    WaveFormat format_;
    std::unique_ptr<std::fstream> stream_;
    bool closable_ = false;
    std::streamoff dataStart_ = 44;
};
