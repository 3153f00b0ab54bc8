// Fuzz target: the WAV reader. The input is a whole file. WaveFile::readHeader must either reject
// it or give a frame count that the file's bytes can hold; WaveReader must agree with it and
// decode every sample of every channel within full scale, and SampleSpool in Read mode must then
// read every frame (and a few past the end) as finite numbers, whatever the header claims: zero
// or 65535 channels, unknown bit depths or format tags, lying sizes, truncated or nested chunks.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "PrivateDirectory.h"
#include "audiofile/SampleSpool.h"
#include "audiofile/WaveFile.h"
#include "audiofile/WaveReader.h"

namespace {

// Frames read per input at most: enough to pass the end of any file the fuzzer makes (its inputs
// are a few kilobytes) while keeping each run short.
constexpr std::uint32_t kMaxFrames = 1u << 16;

void check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    PrivateDirectory::enter(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!PrivateDirectory::writeFile("input.wav", data, size)) return 0;

    WaveFile wave;
    check(wave.open("input.wav", false));
    WaveFormat format;
    std::uint32_t frames = 0;
    const bool parsed = wave.readHeader(&format, &frames);
    if (parsed) {
        check(format.blockAlign != 0);
        check(wave.dataStart() >= 0 && static_cast<std::size_t>(wave.dataStart()) <= size);
        // Never more frames than the bytes after the header hold.
        check(static_cast<std::uint64_t>(frames) * format.blockAlign <= size - wave.dataStart());
        check(wave.seekToData());
        std::vector<std::uint8_t> frame(format.blockAlign);
        for (std::uint32_t i = 0; i < frames && i < kMaxFrames; ++i)
            check(wave.readBytes(frame.data(), frame.size()));
    }
    wave.close();

    WaveReader reader;
    const bool opened = reader.open("input.wav");
    check(opened == parsed);
    check(opened == reader.problem().empty());
    if (opened) {
        check(reader.frameCount() == frames && reader.channels() >= 1);
        std::vector<double> values(256u * reader.channels());
        std::uint64_t decoded = 0;
        for (std::size_t n = 0; (n = reader.readFrames(values.data(), 256)) > 0 && decoded < kMaxFrames;) {
            for (std::size_t i = 0; i < n * reader.channels(); ++i)
                check(std::isfinite(values[i]) && std::fabs(values[i]) <= 128.0 / 255.0);
            decoded += n;
        }
        check(frames > kMaxFrames ? decoded >= kMaxFrames : decoded == frames);
    }

    // The way the recorded glottal source reads its file, plus a second channel gain so that
    // multi-channel mixing is exercised too.
    SampleSpool spool(SampleSpool::Mode::Read);
    spool.fileName = "input.wav";
    spool.setChannelGain(0, 1.0);
    spool.setChannelGain(1, 0.5);
    if (!spool.openRead()) {
        check(spool.frameCount() == 0);
        return 0;
    }
    check(spool.frameCount() == frames);
    const std::uint32_t count = std::min(spool.frameCount(), kMaxFrames) + 3;
    std::vector<double> samples(count, -9.0);
    check(spool.read(samples.data(), samples.size()));
    for (double sample : samples) check(std::isfinite(sample) && std::fabs(sample) <= 1.5);
    // Past the last frame the reader hears silence.
    if (spool.frameCount() < kMaxFrames) check(samples.back() == 0.0);
    check(spool.closeRead());
    return 0;
}
