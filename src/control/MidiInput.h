#pragma once

#include <memory>
#include <string>
#include <vector>

class MidiVoiceControl;
class RtMidiIn;

// MIDI from a keyboard or another program, through RtMidi: the ALSA sequencer where the machine
// has one, else JACK's MIDI (a running JACK server; none is started). The program appears under
// its own name, "phonarium": `openOwnPort` makes a port of that name that other programs connect
// to; `openSource` connects to one of theirs. Incoming channel messages go, on RtMidi's own
// thread, to the MidiVoiceControl given at construction, which must outlive this object (or its
// close). Failures come back as one line of plain words.
class MidiInput {
public:
    static constexpr const char* kName = "phonarium";

    explicit MidiInput(MidiVoiceControl& control);
    ~MidiInput();

    MidiInput(const MidiInput&) = delete;
    MidiInput& operator=(const MidiInput&) = delete;

    // True when a MIDI system could be reached; else reason() says why.
    bool available() const { return input_ != nullptr; }
    const std::string& reason() const { return reason_; }
    // "ALSA" or "JACK".
    std::string systemName() const;

    // The other programs' MIDI outputs (keyboards, sequencers), as the MIDI system names them.
    std::vector<std::string> sources();
    bool openSource(int index, std::string& error);
    bool openOwnPort(std::string& error);
    void close();
    // What is open: "" when nothing.
    const std::string& connection() const { return connection_; }

private:
    static void receive(double stamp, std::vector<unsigned char>* message, void* self);
    bool prepare(std::string& error);

    MidiVoiceControl& control_;
    std::unique_ptr<RtMidiIn> input_;
    std::string reason_;
    std::string connection_;
};
