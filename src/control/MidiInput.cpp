#include "control/MidiInput.h"

#include <RtMidi.h>
#include <jack/jack.h>
#include <unistd.h>

#include <algorithm>

#include "control/MidiVoiceControl.h"

namespace {

// Each MIDI system in the order tried: the ALSA sequencer is the desktop's; JACK's MIDI serves
// where there is no sequencer (a container, a JACK-only studio set-up).
std::unique_ptr<RtMidiIn> openSystem(RtMidi::Api api, std::string& reason) {
    try {
        // JACK's client connects lazily: a missing server shows when a port is opened.
        return std::make_unique<RtMidiIn>(api, MidiInput::kName, 256);
    } catch (const RtMidiError& error) {
        if (!reason.empty()) reason += "; ";
        reason += error.getMessage();
        return nullptr;
    }
}

void quiet(const char*) {}

// Whether a JACK server answers, asked without starting one. libjack's complaints about a missing
// server go nowhere instead of onto the terminal.
bool jackServerRunning() {
    jack_set_error_function(quiet);
    jack_set_info_function(quiet);
    jack_status_t status{};
    jack_client_t* probe = jack_client_open("phonarium-probe", JackNoStartServer, &status);
    if (probe == nullptr) return false;
    jack_client_close(probe);
    return true;
}

}  // namespace

MidiInput::MidiInput(MidiVoiceControl& control) : control_(control) {
    std::string reasons;
    std::vector<RtMidi::Api> apis;
    RtMidi::getCompiledApi(apis);
    for (RtMidi::Api api : {RtMidi::LINUX_ALSA, RtMidi::UNIX_JACK}) {
        if (std::find(apis.begin(), apis.end(), api) == apis.end()) continue;
        // Without the sequencer's device (a container, a machine without sound modules) ALSA
        // cannot answer; asking would only print the library's complaints.
        if (api == RtMidi::LINUX_ALSA && ::access("/dev/snd/seq", F_OK) != 0) {
            reasons = "no ALSA sequencer (/dev/snd/seq)";
            continue;
        }
        if (api == RtMidi::UNIX_JACK && !jackServerRunning()) {
            reasons += (reasons.empty() ? "" : ", ") + std::string("no JACK server running");
            continue;
        }
        input_ = openSystem(api, reasons);
        if (input_) break;
    }
    if (!input_)
        reason_ =
            "no MIDI system answers (" + (reasons.empty() ? std::string("none built in") : reasons) + ")";
    if (input_) {
        // Channel messages only: no system-exclusive, timing or active sensing.
        input_->ignoreTypes(true, true, true);
        input_->setCallback(&MidiInput::receive, this);
    }
}

MidiInput::~MidiInput() {
    close();
}

std::string MidiInput::systemName() const {
    if (!input_) return std::string();
    return input_->getCurrentApi() == RtMidi::UNIX_JACK ? "JACK" : "ALSA";
}

void MidiInput::receive(double, std::vector<unsigned char>* message, void* self) {
    if (message == nullptr || message->empty()) return;
    const auto& m = *message;
    auto* input = static_cast<MidiInput*>(self);
    input->control_.handle(m[0], m.size() > 1 ? m[1] : 0, m.size() > 2 ? m[2] : 0);
}

std::vector<std::string> MidiInput::sources() {
    std::vector<std::string> names;
    if (!input_) return names;
    try {
        const unsigned count = input_->getPortCount();
        for (unsigned i = 0; i < count; ++i) names.push_back(input_->getPortName(i));
    } catch (const RtMidiError&) {
    }
    return names;
}

bool MidiInput::prepare(std::string& error) {
    if (!input_) {
        error = reason_;
        return false;
    }
    close();
    return true;
}

bool MidiInput::openSource(int index, std::string& error) {
    if (!prepare(error)) return false;
    const std::vector<std::string> names = sources();
    if (index < 0 || index >= static_cast<int>(names.size())) {
        error = "that MIDI input is gone; refresh the list";
        return false;
    }
    try {
        input_->openPort(static_cast<unsigned>(index), kName);
    } catch (const RtMidiError& e) {
        error = "cannot connect to " + names[static_cast<std::size_t>(index)] + ": " + e.getMessage();
        return false;
    }
    if (!input_->isPortOpen()) {
        error = "cannot connect to " + names[static_cast<std::size_t>(index)];
        return false;
    }
    connection_ = names[static_cast<std::size_t>(index)];
    return true;
}

bool MidiInput::openOwnPort(std::string& error) {
    if (!prepare(error)) return false;
    try {
        // A virtual port counts as open only once someone connects: success is no exception.
        input_->openVirtualPort(kName);
    } catch (const RtMidiError& e) {
        error = "cannot make the MIDI port " + std::string(kName) + ": " + e.getMessage();
        return false;
    }
    connection_ = std::string(kName) + " (own port)";
    return true;
}

void MidiInput::close() {
    if (input_ && !connection_.empty()) {
        input_->closePort();
        // A note held when the input closes must not sing on.
        control_.releaseAll();
    }
    connection_.clear();
}
