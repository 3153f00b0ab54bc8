// Fuzz target: the standard MIDI file reader. The input is a whole file. MidiFile::parse must
// either refuse it with a reason or give channel messages in time order, at finite times no later
// than the file's length, with data bytes below 128: whatever the chunk sizes, variable-length
// numbers, running status, tempo changes or SMPTE divisions claim.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "control/MidiFile.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    MidiFile file;
    std::string error;
    if (!MidiFile::parse(bytes, file, error)) {
        check(!error.empty());
        check(error.find('\n') == std::string::npos);
        return 0;
    }
    double last = 0.0;
    for (const MidiMessage& m : file.messages()) {
        check(std::isfinite(m.seconds) && m.seconds >= last);
        check(m.status >= 0x80 && m.status < 0xF0);
        check(m.data1 < 0x80 && m.data2 < 0x80);
        last = m.seconds;
    }
    check(std::isfinite(file.lengthSeconds()) && file.lengthSeconds() >= last);
    return 0;
}
