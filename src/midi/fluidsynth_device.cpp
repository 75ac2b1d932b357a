// The built-in synthesizer device: FluidSynth, a General MIDI SoundFont and an audio driver.
#include "midi/fluidsynth_device.h"

#include <filesystem>
#include <utility>

namespace vemmo {

namespace {

constexpr double synthGain = 0.4;

void dropLogMessage(int, const char*, void*) {}

// Keeps the last error FluidSynth reports while a driver or SoundFont is being opened, so that the
// failure can be told in one sentence.
void keepLogMessage(int level, const char* message, void* data) {
    // FluidSynth numbers its levels from the most severe upwards, so this lets through panics and
    // errors only. Each message replaces the one before it, which leaves the last.
    if (level <= FLUID_ERR && message != nullptr) {
        *static_cast<std::string*>(data) = message;
    }
}

// Routes FluidSynth's errors into `sink` for as long as it lives.
class FluidLogCapture {
public:
    // FluidSynth keeps one handler per level for the whole process, so two captures must not
    // overlap: the end of either silences both. `sink` must outlive the capture, because the
    // handlers hold its address.
    explicit FluidLogCapture(std::string& sink) {
        fluid_set_log_function(FLUID_PANIC, &keepLogMessage, &sink);
        fluid_set_log_function(FLUID_ERR, &keepLogMessage, &sink);
    }
    ~FluidLogCapture() { silenceFluidSynthLog(); }
    FluidLogCapture(const FluidLogCapture&) = delete;
    FluidLogCapture& operator=(const FluidLogCapture&) = delete;
};

// Drivers worth trying, in order. JACK is left out: asking for it may start a JACK server, and
// a desktop that runs one offers the PulseAudio interface too. ALSA is only tried where sound
// devices exist, since the library prints its own complaints otherwise.
std::vector<std::string> audioDriverCandidates() {
    std::vector<std::string> drivers = {"pulseaudio"};
    // With an error code, exists reports a failed check as false instead of throwing, and ALSA is
    // then simply left out.
    std::error_code error;
    if (std::filesystem::exists("/dev/snd", error)) {
        drivers.emplace_back("alsa");
    }
    return drivers;
}

} // namespace

// Unpacks status, first and second data byte from the low end upwards. For example 0x643C90 gives
// status 0x90, data1 60 and data2 100: a note-on for key 60 at velocity 100 on channel 0. The
// masks with 0x7F keep data bytes within MIDI's 0-127.
void playShortMessage(fluid_synth_t* synth, std::uint32_t packed) {
    const int status = static_cast<int>(packed & 0xFF);
    const int data1 = static_cast<int>((packed >> 8) & 0x7F);
    const int data2 = static_cast<int>((packed >> 16) & 0x7F);
    const int channel = status & 0x0F;
    switch (status & 0xF0) {
    case 0x80:
        fluid_synth_noteoff(synth, channel, data1);
        break;
    case 0x90:
        // MIDI lets a note-on with velocity 0 stand for a note-off.
        if (data2 == 0) {
            fluid_synth_noteoff(synth, channel, data1);
        } else {
            fluid_synth_noteon(synth, channel, data1, data2);
        }
        break;
    case 0xA0:
        fluid_synth_key_pressure(synth, channel, data1, data2);
        break;
    case 0xB0:
        fluid_synth_cc(synth, channel, data1, data2);
        break;
    case 0xC0:
        fluid_synth_program_change(synth, channel, data1);
        break;
    case 0xD0:
        fluid_synth_channel_pressure(synth, channel, data1);
        break;
    case 0xE0:
        // The bend is a 14-bit value with the low seven bits first: data1 0 and data2 64 give 64
        // << 7 = 8192, the centre, which is no bend.
        fluid_synth_pitch_bend(synth, channel, data1 | (data2 << 7));
        break;
    default:
        // Timing clock, start, stop: a synthesizer has no use for them.
        break;
    }
}

void applySynthSettings(fluid_settings_t* settings) {
    fluid_settings_setnum(settings, "synth.sample-rate", 44100.0);
    fluid_settings_setnum(settings, "synth.gain", synthGain);
    fluid_settings_setint(settings, "synth.reverb.active", 1);
    fluid_settings_setint(settings, "synth.chorus.active", 1);
}

void silenceFluidSynthLog() {
    // Each level has its own handler, so all five must be replaced. This also removes the pointer
    // to the sink that a finished capture leaves behind.
    for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG}) {
        fluid_set_log_function(level, &dropLogMessage, nullptr);
    }
}

FluidSynthDevice::FluidSynthDevice(std::string soundFontPath, std::string audioDriver)
    : soundFontPath_(std::move(soundFontPath)), audioDriver_(std::move(audioDriver)) {}

// Tears down in reverse order of creation: the audio driver pulls sound from the synthesizer, and
// the synthesizer refers to the settings, so each must go before what it uses. The null checks
// cover a device that was never opened or failed halfway.
FluidSynthDevice::~FluidSynthDevice() {
    close();
    if (synth_ != nullptr) {
        delete_fluid_synth(synth_);
    }
    if (settings_ != nullptr) {
        delete_fluid_settings(settings_);
    }
}

// Opening an open device changes nothing and succeeds. After close only the driver is made anew,
// because the synthesizer and its SoundFont are still there.
bool FluidSynthDevice::open() {
    if (driver_ != nullptr) {
        return true;
    }
    if (!loadSoundFont()) {
        return false;
    }
    lastError_.clear();
    // Starts only after loadSoundFont has returned, since that method runs a capture of its own
    // whose end would silence this one.
    FluidLogCapture capture(lastError_);
    driver_ = new_fluid_audio_driver(settings_, synth_);
    return driver_ != nullptr;
}

// Can be repeated after a failure: whatever was already made stays in its member and is reused, so
// a second call goes on from the step that failed.
bool FluidSynthDevice::loadSoundFont() {
    if (soundFontLoaded_) {
        return true;
    }
    lastError_.clear();
    FluidLogCapture capture(lastError_);
    if (settings_ == nullptr) {
        settings_ = new_fluid_settings();
        if (settings_ == nullptr) {
            return false;
        }
        // Must come before new_fluid_synth, which takes values such as the sample rate from the
        // settings when it is created.
        applySynthSettings(settings_);
        fluid_settings_setstr(settings_, "audio.driver", audioDriver_.c_str());
    }
    if (synth_ == nullptr) {
        synth_ = new_fluid_synth(settings_);
        if (synth_ == nullptr) {
            return false;
        }
    }
    // Loading a full General MIDI SoundFont takes a moment: once per device, not once per song.
    if (fluid_synth_sfload(synth_, soundFontPath_.c_str(), 1) == FLUID_FAILED) {
        return false;
    }
    soundFontLoaded_ = true;
    return true;
}

void FluidSynthDevice::sendShortMessage(std::uint32_t packed) {
    // Messages to a closed device are dropped. An open driver also implies that synth_ exists,
    // because open makes the driver last.
    if (driver_ != nullptr) {
        playShortMessage(synth_, packed);
    }
}

void FluidSynthDevice::close() {
    if (driver_ == nullptr) {
        return;
    }
    // Channel -1 means all channels. The synthesizer outlives the driver, so notes still sounding
    // here would otherwise be heard again at the next open.
    fluid_synth_all_sounds_off(synth_, -1);
    delete_fluid_audio_driver(driver_);
    driver_ = nullptr;
}

std::string FluidSynthDevice::name() const {
    return "built-in synthesizer (" + std::filesystem::path(soundFontPath_).filename().string() +
           ")";
}

// Tries the candidates with a throwaway synthesizer and closes the one that opens at once; the
// device later opens the same driver by name for itself.
std::string findAudioDriver(std::string& problem) {
    // Declared before the capture so that it is destroyed after it. When several drivers fail, it
    // holds the last error reported.
    std::string lastError;
    FluidLogCapture capture(lastError);
    fluid_settings_t* settings = new_fluid_settings();
    fluid_synth_t* synth = settings != nullptr ? new_fluid_synth(settings) : nullptr;
    std::string found;
    if (synth != nullptr) {
        for (const auto& driver : audioDriverCandidates()) {
            fluid_settings_setstr(settings, "audio.driver", driver.c_str());
            if (fluid_audio_driver_t* opened = new_fluid_audio_driver(settings, synth)) {
                // The driver goes first, as it still draws on the synthesizer that is deleted
                // below.
                delete_fluid_audio_driver(opened);
                found = driver;
                break;
            }
        }
    }
    if (synth != nullptr) {
        delete_fluid_synth(synth);
    }
    if (settings != nullptr) {
        delete_fluid_settings(settings);
    }
    if (found.empty()) {
        problem = "the built-in synthesizer found no audio output to play through";
        if (!lastError.empty()) {
            problem += " (" + lastError + ")";
        }
    }
    return found;
}

std::unique_ptr<MidiDevice> makeFluidSynthDevice(std::string& problem) {
    silenceFluidSynthLog();
    const SoundFontChoice soundFont = findSoundFont(soundFontSetting(), standardSoundFontPaths());
    if (soundFont.path.empty()) {
        problem = soundFont.problem;
        return nullptr;
    }
    // Looked for only once a SoundFont is known, so a missing SoundFont is reported without
    // touching the audio output.
    const std::string driver = findAudioDriver(problem);
    if (driver.empty()) {
        return nullptr;
    }
    // The SoundFont is not loaded yet: a file that FluidSynth rejects shows up only when open
    // fails.
    return std::make_unique<FluidSynthDevice>(soundFont.path, driver);
}

std::unique_ptr<FluidSynthDevice> makeFluidSynthDevice(const std::string& soundFontPath,
                                                       std::string& problem) {
    silenceFluidSynthLog();
    const std::string driver = findAudioDriver(problem);
    if (driver.empty()) {
        return nullptr;
    }
    auto device = std::make_unique<FluidSynthDevice>(soundFontPath, driver);
    // Loads now, unlike the other overload. On failure the message is put together while the
    // device still exists, since lastError refers to a string inside it; the return then destroys
    // the device.
    if (!device->loadSoundFont()) {
        problem = "the built-in synthesizer could not load the SoundFont " + soundFontPath;
        if (!device->lastError().empty()) {
            problem += " (" + device->lastError() + ")";
        }
        return nullptr;
    }
    return device;
}

} // namespace vemmo
