/*
 * Builds standard MIDI files byte by byte with the midibytes helpers and checks what
 * MidiFile::parse and MidiFile::read make of them: messages timed in seconds through a tempo map
 * shared by all tracks, SMPTE time division, unknown chunks, and damaged or unsuitable files
 * refused with a one-line reason. Each test checks the parsed MidiFile only through messages() and
 * lengthSeconds(), and the error string only by a substring.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "control/MidiFile.h"
#include "support/MidiBytes.h"
#include "support/ScratchDirectory.h"

using namespace midibytes;

namespace {

// Format 1, 96 ticks a beat. Track 1 (the conductor): 120 bpm, after two beats 60 bpm. Track 2:
// note 60 for a beat, note 64 from beat 1.5, a pitch bend and a controller at beat 1.75, a
// system-exclusive message, then at beat 3 a note on of velocity 0 (the end of note 64) and, in
// running status, note 67. A `damaged` song leans on running status right after the
// system-exclusive message, which cancels it.
Bytes song(bool damaged) {
    Bytes conductor;
    append(conductor, event(0, tempo(500000)));
    // Tick 192 is two beats at 0.5 s each, so the new tempo starts at 1.0 s on the shared map; it
    // also governs the notes track.
    append(conductor, event(192, tempo(1000000)));
    Bytes notes;
    append(notes, event(0, {0x90, 60, 100}));
    append(notes, event(96, {0x80, 60, 0}));
    append(notes, event(48, {0x90, 64, 90}));
    append(notes, event(24, {0xE0, 0x00, 0x60}));  // (0x60 << 7) - 8192 = +4096: a semitone up
    append(notes, event(0, {0xB0, 1, 127}));
    append(notes, event(0, {0xF0, 0x03, 0x7E, 0x7F, 0xF7}));
    if (damaged) {
        // After the system-exclusive message no running status remains, so a bare 64 must be
        // refused as a data byte.
        append(notes, event(120, {64, 0}));
    } else {
        // Expected as 0x80 64 0 at 2.0 s: 96 ticks past the tempo change at one second a beat, and
        // a velocity-0 note on becomes a note off.
        append(notes, event(120, {0x90, 64, 0}));
    }
    // Running status continues 0x90 here, giving note 67 on at the same 2.0 s.
    append(notes, event(0, {67, 80}));
    Bytes file = header(1, 2, 96);
    append(file, track(conductor));
    append(file, track(notes));
    return file;
}

}  // namespace

TEST(MidiFileTest, TicksBecomeSecondsThroughTheTempoMapOfAllTracks) {
    MidiFile file;
    std::string error;
    // The refused parse comes first into the same MidiFile, so the later checks also show that a
    // failure leaves nothing that spoils the next parse.
    EXPECT_FALSE(MidiFile::parse(song(true), file, error));
    EXPECT_NE(error.find("data byte where an event should start"), std::string::npos) << error;
    ASSERT_TRUE(MidiFile::parse(song(false), file, error)) << error;

    const struct {
        double seconds;
        std::uint8_t status, data1, data2;
    } expected[] = {
        {0.0, 0x90, 60, 100},  {0.5, 0x80, 60, 0}, {0.75, 0x90, 64, 90}, {0.875, 0xE0, 0x00, 0x60},
        {0.875, 0xB0, 1, 127}, {2.0, 0x80, 64, 0}, {2.0, 0x90, 67, 80},
    };
    // Seven messages: the tempo events and the system-exclusive message are not among them.
    ASSERT_EQ(file.messages().size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE("message " + std::to_string(i));
        const MidiMessage& m = file.messages()[i];
        EXPECT_NEAR(m.seconds, expected[i].seconds, 1e-12);
        EXPECT_EQ(m.status, expected[i].status);
        EXPECT_EQ(m.data1, expected[i].data1);
        EXPECT_EQ(m.data2, expected[i].data2);
    }
    EXPECT_NEAR(file.lengthSeconds(), 2.0, 1e-12);
}

TEST(MidiFileTest, SmpteTimeAndUnknownChunksAreHandled) {
    // 25 frames a second, 40 ticks a frame: a tick is a millisecond. An unknown chunk before the
    // track is skipped.
    Bytes notes;
    // With 25 × 40 = 1000 ticks a second, 250 ticks is 0.25 s and the next event, 500 ticks later,
    // is 0.75 s.
    append(notes, event(250, {0x91, 69, 64}));
    append(notes, event(500, {0x81, 69, 64}));
    Bytes file = header(0, 1, (0xE7 << 8) | 40);  // -25 in the upper byte
    // A chunk with a four-letter name and a big-endian length of 2, followed by exactly its two
    // bytes.
    append(file, {'X', 'y', 'z', 'w', 0, 0, 0, 2, 0xAB, 0xCD});
    append(file, track(notes));
    MidiFile midi;
    std::string error;
    ASSERT_TRUE(MidiFile::parse(file, midi, error)) << error;
    ASSERT_EQ(midi.messages().size(), 2u);
    EXPECT_NEAR(midi.messages()[0].seconds, 0.25, 1e-12);
    EXPECT_NEAR(midi.messages()[1].seconds, 0.75, 1e-12);
    EXPECT_EQ(midi.messages()[1].status, 0x81);
}

TEST(MidiFileTest, DamagedFilesAreRefusedWithAReason) {
    Bytes oneNote;
    append(oneNote, event(0, {0x90, 60, 100}));
    Bytes cutTrack = header(0, 1, 96);
    Bytes chunk = track(oneNote);
    chunk.resize(chunk.size() - 3);  // the chunk claims more bytes than there are
    append(cutTrack, chunk);
    Bytes badVariable = header(0, 1, 96);
    // Four 0xFF continuation bytes before the final 0x7F make the event time longer than the
    // length form allows.
    append(badVariable, track({0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, false));
    Bytes badMeta = header(0, 1, 96);
    // A text meta event that claims 0x40 bytes while only one follows.
    append(badMeta, track({0x00, 0xFF, 0x01, 0x40, 'a'}, false));
    Bytes highData = header(0, 1, 96);
    // 0x80 where a note-on data byte belongs has its top bit set.
    append(highData, track({0x00, 0x90, 0x80, 0x10}, false));
    Bytes format3 = header(3, 1, 96);
    append(format3, track(oneNote));
    Bytes noTrack = header(0, 0, 96);
    Bytes zeroDivision = header(0, 1, 0);
    append(zeroDivision, track(oneNote));

    const struct {
        const char* name;
        Bytes bytes;
        const char* reason;
    } cases[] = {
        {"empty", {}, "not a standard MIDI file"},
        {"text", {'h', 'e', 'l', 'l', 'o'}, "not a standard MIDI file"},
        {"cut", cutTrack, "cut short"},
        {"varlen", badVariable, "event time"},
        {"meta", badMeta, "meta event"},
        {"data", highData, "above 127"},
        {"format", format3, "format 3"},
        {"notrack", noTrack, "no track"},
        {"division", zeroDivision, "zero ticks"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MidiFile file;
        std::string error;
        EXPECT_FALSE(MidiFile::parse(c.bytes, file, error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        // Reasons must stay on one line.
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
}

TEST(MidiFileTest, ReadsOnlyRegularFilesOfBoundedSize) {
    ScratchDirectory scratch;
    Bytes notes;
    append(notes, event(0, {0x90, 60, 100}));
    append(notes, event(96, {0x80, 60, 0}));
    Bytes song = header(0, 1, 96);
    append(song, track(notes));
    write("song.mid", song);
    MidiFile file;
    std::string error;
    ASSERT_TRUE(MidiFile::read("song.mid", file, error)) << error;
    EXPECT_EQ(file.messages().size(), 2u);

    ASSERT_EQ(::mkfifo("pipe.mid", 0600), 0);
    // The pipe has no writer, so this only returns if read checks the file type before opening for
    // reading.
    EXPECT_FALSE(MidiFile::read("pipe.mid", file, error)) << "a pipe with no writer must not block";
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
    EXPECT_FALSE(MidiFile::read(".", file, error));
    EXPECT_FALSE(MidiFile::read("missing.mid", file, error));
    EXPECT_NE(error.find("missing.mid"), std::string::npos) << error;
    // Growing the valid song by one byte past the limit makes size alone the reason for refusal.
    std::filesystem::resize_file("song.mid", MidiFile::kMaxFileBytes + 1);
    EXPECT_FALSE(MidiFile::read("song.mid", file, error));
    EXPECT_NE(error.find("larger than 16 MB"), std::string::npos) << error;
}
