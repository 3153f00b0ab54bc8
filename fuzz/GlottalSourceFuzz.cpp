// Fuzz target: the recorded glottal source's whole loading path, as a model build runs it: the
// file is looked up by its name for the rate, opened without blocking, parsed, checked against the
// run (mono, the run's rate, not cut short, at most RecordedGlottalSource::maxSeconds) and only
// then read into the table. Input: byte 0 picks the rate (of the four), byte 1 stretches the file
// with a hole to 2^(byte 1 % 29) bytes when it is not 0 (so headers that claim millions of frames
// can find them present: large frame counts at no cost in disk), the rest is the file itself.
// Run with a malloc limit (scripts/ci-fuzz.sh gives 256 MB): the largest table the source may
// allocate is 60 s at 176.4 kHz, 85 MB.
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "PrivateDirectory.h"
#include "settings/SynthSettings.h"
#include "sources/RecordedGlottalSource.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

constexpr std::uint32_t kRates[] = {22050, 44100, 88200, 176400};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    PrivateDirectory::enter(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    SynthSettings settings;
    settings.sampleRate = kRates[data[0] % 4];
    const std::string name = RecordedGlottalSource::fileNameFor(settings.sampleRate);
    const std::string path = "InputFiles/Glottal/LFVib750ms" + std::to_string(settings.sampleRate) + ".wav";
    if (!PrivateDirectory::writeFile(path, data + 2, size - 2)) return 0;
    if (data[1] != 0) {
        const std::uint64_t stretched = std::uint64_t{1} << (data[1] % 29);
        if (stretched > size - 2 && ::truncate(path.c_str(), static_cast<off_t>(stretched)) != 0) return 0;
    }

    const RecordedGlottalSource source(name, &settings);
    if (source.fileMissing()) {
        check(source.length() == 0 && source.table().empty());
        check(!source.problem().empty());
        check(source.status() != InputFile::Status::Ready);
        check(!source.usedInstalledCopy());  // the file is there, whatever it holds
        return 0;
    }
    check(source.problem().empty());
    check(source.length() > 0);
    check(static_cast<std::uint64_t>(source.length()) <=
          static_cast<std::uint64_t>(RecordedGlottalSource::maxSeconds) * settings.sampleRate);
    for (std::int32_t i = 0; i < source.length(); ++i) {
        const double value = source.table().get(i);
        check(std::isfinite(value) &&
              std::fabs(value) <= 128.0 / 255.0);  // -128 of 8-bit data is the loudest
    }
    return 0;
}
