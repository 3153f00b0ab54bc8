#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One channel message of a MIDI stream (note on/off, controller, pitch bend, ...) at its time.
struct MidiMessage {
    double seconds = 0.0;
    std::uint8_t status = 0;  // with the channel in the low four bits
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;  // 0 for the one-byte messages (program change, channel pressure)
};

// A standard MIDI file (formats 0, 1 and 2) read into one time-ordered list of channel
// messages. Every track is parsed (running status, meta and system-exclusive events skipped),
// the tempo changes of all tracks form one tempo map (120 beats a minute until the first), and
// the ticks become seconds through it, or through the SMPTE frame rate when the file counts in
// frames. A note on with velocity 0 is returned as the note off it means. Messages at the same
// instant keep the order of the file.
class MidiFile {
public:
    static constexpr std::size_t kMaxFileBytes = 16u << 20;
    static constexpr std::size_t kMaxMessages = 1u << 20;

    // Parses the bytes of a file; false with a one-line reason when they are not a MIDI file.
    static bool parse(const std::vector<std::uint8_t>& bytes, MidiFile& file, std::string& error);
    // Reads a regular file of at most kMaxFileBytes (never blocking on a pipe or device) and
    // parses it.
    static bool read(const std::string& path, MidiFile& file, std::string& error);

    const std::vector<MidiMessage>& messages() const { return messages_; }
    // The time of the last event of any kind (the end of the last track).
    double lengthSeconds() const { return lengthSeconds_; }

private:
    std::vector<MidiMessage> messages_;
    double lengthSeconds_ = 0.0;
};
