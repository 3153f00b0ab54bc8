/*
 * Parses a Standard MIDI File into a list of channel messages stamped in seconds. read loads a
 * regular file of bounded size whole into memory and hands it to parse. parse checks the MThd
 * header and runs parseTrack over each MTrk chunk with a bounds-checked ByteReader. It merges
 * every track's events and tempo changes into one list sorted by tick, then converts ticks to
 * seconds with the tempo map or the SMPTE frame rate. The latest end-of-track tick sets the file's
 * length, so trailing silence counts.
 */
#include "control/MidiFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

constexpr std::uint32_t kDefaultMicrosecondsPerQuarter = 500000;  // 120 beats a minute

// One event of a track before time conversion: either a tempo change (tempo set,
// microsecondsPerQuarter valid) or a channel message.
struct TimedEvent {
    std::uint64_t tick = 0;
    bool tempo = false;
    std::uint32_t microsecondsPerQuarter = 0;
    MidiMessage message;
};

// A cursor over a byte range. Every read checks the remaining size and reports running out as
// false rather than reading past the end.
class ByteReader {
public:
    ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool atEnd() const { return position_ >= size_; }
    std::size_t remaining() const { return size_ - position_; }
    bool byte(std::uint8_t& value) {
        if (position_ >= size_) return false;
        value = data_[position_++];
        return true;
    }
    bool peek(std::uint8_t& value) const {
        if (position_ >= size_) return false;
        value = data_[position_];
        return true;
    }
    bool skip(std::size_t count) {
        if (count > remaining()) return false;
        position_ += count;
        return true;
    }
    // A big-endian integer of 1 to 4 bytes, as the chunk headers store them.
    bool big(int bytes, std::uint32_t& value) {
        value = 0;
        for (int i = 0; i < bytes; ++i) {
            std::uint8_t b = 0;
            if (!byte(b)) return false;
            value = (value << 8) | b;
        }
        return true;
    }
    // A variable-length quantity: at most four bytes of seven bits.
    bool variable(std::uint32_t& value) {
        // Each byte gives seven bits, and a set high bit means more follow, so 0x81 0x00 reads as
        // 128. A fourth byte whose high bit is still set fails.
        value = 0;
        for (int i = 0; i < 4; ++i) {
            std::uint8_t b = 0;
            if (!byte(b)) return false;
            value = (value << 7) | (b & 0x7Fu);
            if (!(b & 0x80u)) return true;
        }
        return false;
    }
    const std::uint8_t* here() const { return data_ + position_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

// Program change (0xC0) and channel pressure (0xD0) carry one data byte; the other channel
// messages carry two.
int dataBytesOf(std::uint8_t status) {
    const std::uint8_t kind = status & 0xF0u;
    return (kind == 0xC0u || kind == 0xD0u) ? 1 : 2;
}

// Appends the track's tempo changes and channel messages to events with absolute ticks, and raises
// endTick to the track's last tick. On malformed data it sets error, naming the track, and returns
// false.
bool parseTrack(ByteReader track, int number, std::vector<TimedEvent>& events, std::uint64_t& endTick,
                std::string& error) {
    const std::string where = "track " + std::to_string(number);
    std::uint64_t tick = 0;
    std::uint8_t running = 0;
    while (!track.atEnd()) {
        std::uint32_t delta = 0;
        if (!track.variable(delta)) {
            error = where + " ends inside an event time";
            return false;
        }
        tick += delta;
        std::uint8_t status = 0;
        if (!track.peek(status)) {
            error = where + " ends after an event time";
            return false;
        }
        // A byte with the high bit set is a new status and is consumed. Otherwise the peeked byte
        // stays unread as the first data byte of the repeated status.
        if (status & 0x80u) {
            track.byte(status);
        } else if (running != 0) {
            status = running;  // running status: the data byte follows at once
        } else {
            error = where + " has a data byte where an event should start";
            return false;
        }
        // Meta events leave running status as it was. Only tempo is kept (type 0x51, three bytes
        // of microseconds per quarter), and a tempo of zero is dropped.
        if (status == 0xFFu) {
            std::uint8_t type = 0;
            std::uint32_t length = 0;
            if (!track.byte(type) || !track.variable(length) || length > track.remaining()) {
                error = where + " has a meta event that runs past its end";
                return false;
            }
            if (type == 0x51u && length == 3) {
                const std::uint8_t* p = track.here();
                TimedEvent e;
                e.tick = tick;
                e.tempo = true;
                e.microsecondsPerQuarter = (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
                if (e.microsecondsPerQuarter > 0) events.push_back(e);
            }
            // Cannot fail, since the length was checked against the remaining bytes above.
            track.skip(length);
            if (type == 0x2Fu) break;  // end of track
            continue;
        }
        if (status == 0xF0u || status == 0xF7u) {
            std::uint32_t length = 0;
            if (!track.variable(length) || !track.skip(length)) {
                error = where + " has a system-exclusive message that runs past its end";
                return false;
            }
            // System-exclusive data cancels running status, so a data byte right after it is an
            // error.
            running = 0;
            continue;
        }
        if (status >= 0xF0u) {
            error = where + " holds a real-time or system-common byte, which a MIDI file cannot";
            return false;
        }
        running = status;
        TimedEvent e;
        e.tick = tick;
        e.message.status = status;
        if (!track.byte(e.message.data1) || (dataBytesOf(status) == 2 && !track.byte(e.message.data2))) {
            error = where + " ends inside a message";
            return false;
        }
        if ((e.message.data1 | e.message.data2) & 0x80u) {
            error = where + " has a message with a data byte above 127";
            return false;
        }
        // A note on of velocity 0 is a note off.
        if ((status & 0xF0u) == 0x90u && e.message.data2 == 0) e.message.status = 0x80u | (status & 0x0Fu);
        events.push_back(e);
        // The limit counts every event kept, tempo changes included.
        if (events.size() > MidiFile::kMaxMessages) {
            error = "the file holds more than a million events";
            return false;
        }
    }
    endTick = std::max(endTick, tick);
    return true;
}

}  // namespace

bool MidiFile::parse(const std::vector<std::uint8_t>& bytes, MidiFile& file, std::string& error) {
    file.messages_.clear();
    file.lengthSeconds_ = 0.0;
    ByteReader reader(bytes.data(), bytes.size());
    std::uint32_t id = 0, length = 0, format = 0, trackCount = 0, division = 0;
    // The header chunk may be longer than its six known bytes; the rest is skipped.
    if (!reader.big(4, id) || id != 0x4D546864u /* MThd */ || !reader.big(4, length) || length < 6 ||
        !reader.big(2, format) || !reader.big(2, trackCount) || !reader.big(2, division) ||
        !reader.skip(length - 6)) {
        error = "not a standard MIDI file (no MThd header)";
        return false;
    }
    if (format > 2) {
        error = "MIDI file format " + std::to_string(format) + " is unknown (0, 1 or 2 expected)";
        return false;
    }
    if (division == 0) {
        error = "the MIDI file gives zero ticks per beat";
        return false;
    }

    std::vector<TimedEvent> events;
    std::uint64_t endTick = 0;
    int tracks = 0;
    // Stops after as many tracks as the header declares, even if more chunks follow. Unknown
    // chunks are skipped and do not count as tracks.
    while (!reader.atEnd() && tracks < static_cast<int>(trackCount)) {
        if (!reader.big(4, id) || !reader.big(4, length) || length > reader.remaining()) {
            error = "the MIDI file is cut short inside a chunk";
            return false;
        }
        const std::uint8_t* start = reader.here();
        reader.skip(length);
        if (id != 0x4D54726Bu /* MTrk */) continue;  // unknown chunks are skipped, as the format asks
        if (!parseTrack(ByteReader(start, length), ++tracks, events, endTick, error)) return false;
    }
    if (tracks == 0) {
        error = "the MIDI file has no track";
        return false;
    }
    // Stable: events at the same tick keep the order of the file.
    std::stable_sort(events.begin(), events.end(),
                     [](const TimedEvent& a, const TimedEvent& b) { return a.tick < b.tick; });

    // Ticks to seconds: SMPTE division counts frames, otherwise the tempo map applies.
    const bool smpte = (division & 0x8000u) != 0;
    double secondsPerTick = 0.0;
    if (smpte) {
        // The high byte of an SMPTE division is the negative frame rate. For 0xE728, high byte
        // 0xE7 is -25 as a signed byte, so 25 frames a second; 0x28 is 40 ticks a frame, giving
        // 1/1000 s a tick.
        const int framesPerSecond = -static_cast<int>(static_cast<std::int8_t>(division >> 8));
        const int ticksPerFrame = static_cast<int>(division & 0xFFu);
        if (framesPerSecond <= 0 || ticksPerFrame <= 0) {
            error = "the MIDI file's SMPTE time division is invalid";
            return false;
        }
        secondsPerTick = 1.0 / (framesPerSecond * ticksPerFrame);
    } else {
        // Until a tempo event, 120 beats a minute applies: at 480 ticks per beat a tick is 0.5 s /
        // 480, about 1.04 ms.
        secondsPerTick = kDefaultMicrosecondsPerQuarter * 1e-6 / division;
    }
    std::uint64_t lastTick = 0;
    double seconds = 0.0;
    // Time is summed gap by gap: each gap in ticks is converted at the tempo in force before the
    // event, so a tempo change affects only the ticks after it. Tempo events are not output.
    for (const TimedEvent& e : events) {
        seconds += static_cast<double>(e.tick - lastTick) * secondsPerTick;
        lastTick = e.tick;
        if (e.tempo) {
            if (!smpte) secondsPerTick = e.microsecondsPerQuarter * 1e-6 / division;
            continue;
        }
        MidiMessage m = e.message;
        m.seconds = seconds;
        file.messages_.push_back(m);
    }
    // The file ends at the latest end-of-track tick, converted at the last tempo, so silence after
    // the last message counts toward the length.
    file.lengthSeconds_ = seconds + static_cast<double>(endTick - lastTick) * secondsPerTick;
    return true;
}

bool MidiFile::read(const std::string& path, MidiFile& file, std::string& error) {
    // O_NONBLOCK keeps open from waiting on a named pipe with no writer; anything that is not a
    // regular file is then refused after fstat.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat info {};
    std::vector<std::uint8_t> bytes;
    bool ok = ::fstat(fd, &info) == 0;
    if (!ok) {
        error = "cannot read " + path + ": " + std::strerror(errno);
    } else if (!S_ISREG(info.st_mode)) {
        error = path + " is not a regular file";
        ok = false;
    } else if (static_cast<std::size_t>(info.st_size) > kMaxFileBytes) {
        error = path + " is larger than 16 MB, too large for a MIDI file";
        ok = false;
    } else {
        bytes.resize(static_cast<std::size_t>(info.st_size));
        std::size_t done = 0;
        while (ok && done < bytes.size()) {
            const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
            // A read interrupted by a signal is retried. Zero bytes before reaching the size fstat
            // gave means the file shrank in the meantime.
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                error = "cannot read " + path +
                        (got < 0 ? ": " + std::string(std::strerror(errno)) : ": it shrank");
                ok = false;
            } else {
                done += static_cast<std::size_t>(got);
            }
        }
    }
    ::close(fd);
    if (!ok) return false;
    if (!parse(bytes, file, error)) {
        // The parse error is prefixed with the path, so the message names the file.
        error = path + ": " + error;
        return false;
    }
    return true;
}
