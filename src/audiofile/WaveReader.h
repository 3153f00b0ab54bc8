#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "area/InputFile.h"
#include "audiofile/WaveLayout.h"

// Reads the samples of a WAV file a user supplied. The file is opened without blocking and only if
// it is a regular file (InputFile), its chunks are walked (parseWave), and its frames are decoded in
// small blocks straight from the file: nothing is allocated in proportion to what a header claims,
// and the frame count never exceeds the whole frames the file really holds.
//
// Sample values: integers are scaled by 1 / (2^bits - 1), so a full-scale 16-bit sample reads as
// 32767 / 65535, about 0.5 (8-bit data is unsigned around 128). Floating-point samples are scaled by
// one half, so a float file plays at the level of the integer file of the same signal; values that
// are not finite read as 0 and values beyond full scale are held at full scale (+-0.5).
class WaveReader {
public:
    WaveReader() = default;

    // Opens and parses `path`; false with status() and problem() set when the file cannot be used.
    bool open(const std::string& path);
    void close();

    // Decodes up to `frames` frames from the current position into `out` (channels() values a
    // frame, interleaved); returns the frames decoded, fewer only at the end of the data.
    std::size_t readFrames(double* out, std::size_t frames);
    void rewind() { nextFrame_ = 0; }

    bool isOpen() const { return file_.isOpen(); }
    const WaveLayout& layout() const { return layout_; }
    const WaveFormat& format() const { return layout_.format; }
    std::uint16_t channels() const { return layout_.format.channels; }
    std::uint64_t frameCount() const { return layout_.frames; }
    InputFile::Status status() const { return file_.status(); }
    const std::string& problem() const { return file_.problem(); }

    // The value a sample of the given encoding and width is multiplied by.
    static double scaleFor(SampleEncoding encoding, std::uint16_t sampleBytes);

private:
    InputFile file_;
    WaveLayout layout_;
    std::uint64_t nextFrame_ = 0;
    std::vector<std::uint8_t> block_;  // raw bytes of a few thousand frames, allocated once
};
