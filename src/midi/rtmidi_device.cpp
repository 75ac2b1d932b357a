// MIDI output ports through RtMidi: the ALSA sequencer's and a running JACK server's. Part of
// the device library.
#include "midi/rtmidi_device.h"

#include <chrono>
#include <cstdlib>
#include <exception>
#include <jack/jack.h>
#include <rtmidi/RtMidi.h>
#include <thread>

#ifdef __linux__
#include <unistd.h>
#endif

namespace vemmo {

namespace {

// Bytes of a short message, known from its status byte.
std::size_t shortMessageLength(std::uint8_t status) {
    if (status >= 0xF8) {
        return 1;
    }
    switch (status & 0xF0) {
    case 0xC0:
    case 0xD0:
        return 2;
    default:
        return 3;
    }
}

// Errors of the MIDI service are never shown: without a port, playback runs silently.
void ignoreMidiError(RtMidiError::Type, const std::string&, void*) {}

// The JACK library's own messages (a missing server is no error here).
void ignoreJackMessage(const char*) {}

// Several periods of a JACK server at its usual sizes (1024 frames at 48 kHz is 21 ms).
constexpr std::chrono::milliseconds jackDrainTime{150};

bool rtMidiHasApi(RtMidi::Api api) {
    std::vector<RtMidi::Api> apis;
    RtMidi::getCompiledApi(apis);
    for (const RtMidi::Api compiled : apis) {
        if (compiled == api) {
            return true;
        }
    }
    return false;
}

// JACK2 names a client's socket after the client alone, not after its server: two clients of one
// name on two servers at once (test runs side by side) fail to connect. A client of a named server
// carries the server's name too.
std::string jackClientName() {
    std::string name = "Vemmo";
    const char* server = std::getenv("JACK_DEFAULT_SERVER");
    if (server != nullptr && *server != '\0' && std::string(server) != "default") {
        name += "-" + std::string(server).substr(0, 32);
    }
    return name;
}

// RtMidi prints its warning before an error callback can be set when its JACK client finds no
// server; a silent client of our own asks first. It never starts a server, and neither does a
// later client of this process.
bool jackServerRunning() {
    ::setenv("JACK_NO_START_SERVER", "1", 0);
    jack_set_error_function(&ignoreJackMessage);
    jack_set_info_function(&ignoreJackMessage);
    jack_status_t status{};
    jack_client_t* client = jack_client_open(jackClientName().c_str(), JackNoStartServer, &status);
    if (client == nullptr) {
        return false;
    }
    jack_client_close(client);
    return true;
}

std::unique_ptr<RtMidiOut> makeRtMidiOut(MidiPortApi api) {
    RtMidi::Api rtApi = RtMidi::UNSPECIFIED;
    std::string clientName = "Vemmo";
    if (api == MidiPortApi::Jack) {
        if (!rtMidiHasApi(RtMidi::UNIX_JACK) || !jackServerRunning()) {
            return nullptr;
        }
        rtApi = RtMidi::UNIX_JACK;
        clientName = jackClientName();
    } else {
#ifdef __linux__
        // Without the ALSA sequencer there are no ports; asking RtMidi would only print its
        // errors. Naming ALSA keeps RtMidi from moving on to JACK by itself.
        if (::access("/dev/snd/seq", F_OK) != 0 || !rtMidiHasApi(RtMidi::LINUX_ALSA)) {
            return nullptr;
        }
        rtApi = RtMidi::LINUX_ALSA;
#endif
    }
    try {
        auto out = std::make_unique<RtMidiOut>(rtApi, clientName);
        out->setErrorCallback(&ignoreMidiError, nullptr);
        return out;
    } catch (const std::exception&) {
        return nullptr;
    }
}

} // namespace

void appendRtMidiPorts(std::vector<MidiPortInfo>& ports, MidiPortApi api) {
    auto out = makeRtMidiOut(api);
    if (out == nullptr) {
        return;
    }
    try {
        const unsigned count = out->getPortCount();
        for (unsigned i = 0; i < count; ++i) {
            ports.push_back(
                MidiPortInfo{static_cast<unsigned>(ports.size()), out->getPortName(i), false, api});
        }
    } catch (const std::exception&) {
    }
}

namespace {

class RtMidiDevice final : public MidiDevice {
public:
    explicit RtMidiDevice(MidiPortInfo port) : port_(std::move(port)) {}

    bool open() override {
        if (out_ == nullptr) {
            out_ = makeRtMidiOut(port_.api);
        }
        if (out_ == nullptr) {
            return false;
        }
        try {
            // The port numbers may have moved since the list was read: find the name again.
            const unsigned count = out_->getPortCount();
            for (unsigned i = 0; i < count; ++i) {
                if (out_->getPortName(i) == port_.name) {
                    out_->openPort(i, "Vemmo");
                    return out_->isPortOpen();
                }
            }
        } catch (const std::exception&) {
        }
        return false;
    }

    void sendShortMessage(std::uint32_t packed) override {
        if (out_ == nullptr || !out_->isPortOpen()) {
            return;
        }
        const unsigned char bytes[3] = {static_cast<unsigned char>(packed & 0xFF),
                                        static_cast<unsigned char>((packed >> 8) & 0xFF),
                                        static_cast<unsigned char>((packed >> 16) & 0xFF)};
        try {
            out_->sendMessage(bytes, shortMessageLength(bytes[0]));
        } catch (const std::exception&) {
        }
    }

    void close() override {
        if (out_ != nullptr) {
            try {
                // A JACK port hands its messages over in the server's next process cycles; closed
                // at once, it drops the silencing that MidiOut::close has just sent.
                if (port_.api == MidiPortApi::Jack && out_->isPortOpen()) {
                    std::this_thread::sleep_for(jackDrainTime);
                }
                out_->closePort();
            } catch (const std::exception&) {
            }
        }
    }

    std::string name() const override { return port_.name; }

private:
    MidiPortInfo port_;
    std::unique_ptr<RtMidiOut> out_;
};

} // namespace

std::unique_ptr<MidiDevice> makeRtMidiDevice(const MidiPortInfo& port) {
    return std::make_unique<RtMidiDevice>(port);
}

} // namespace vemmo
