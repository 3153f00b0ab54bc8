#pragma once

// Builds small standard MIDI files byte by byte for tests: a header, tracks of timed events with
// variable-length delta times, and the helpers for the usual messages.

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace midibytes {

using Bytes = std::vector<std::uint8_t>;

inline void append(Bytes& out, const Bytes& more) {
    out.insert(out.end(), more.begin(), more.end());
}

inline Bytes be(std::uint32_t value, int bytes) {
    Bytes out;
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    return out;
}

inline Bytes variable(std::uint32_t value) {
    Bytes out{static_cast<std::uint8_t>(value & 0x7F)};
    while (value >>= 7) out.insert(out.begin(), static_cast<std::uint8_t>(0x80 | (value & 0x7F)));
    return out;
}

inline Bytes header(int format, int tracks, int division) {
    Bytes out{'M', 'T', 'h', 'd'};
    append(out, be(6, 4));
    append(out, be(static_cast<std::uint32_t>(format), 2));
    append(out, be(static_cast<std::uint32_t>(tracks), 2));
    append(out, be(static_cast<std::uint32_t>(division), 2));
    return out;
}

// A track chunk around `events` (each already delta time + event bytes), with end of track.
inline Bytes track(const Bytes& events, bool endOfTrack = true) {
    Bytes body = events;
    if (endOfTrack) append(body, {0x00, 0xFF, 0x2F, 0x00});
    Bytes out{'M', 'T', 'r', 'k'};
    append(out, be(static_cast<std::uint32_t>(body.size()), 4));
    append(out, body);
    return out;
}

inline Bytes event(std::uint32_t delta, const Bytes& message) {
    Bytes out = variable(delta);
    append(out, message);
    return out;
}

inline Bytes tempo(std::uint32_t microsecondsPerQuarter) {
    return {0xFF,
            0x51,
            0x03,
            static_cast<std::uint8_t>(microsecondsPerQuarter >> 16),
            static_cast<std::uint8_t>(microsecondsPerQuarter >> 8),
            static_cast<std::uint8_t>(microsecondsPerQuarter)};
}

inline void write(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace midibytes
