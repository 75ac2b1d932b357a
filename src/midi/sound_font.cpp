// Finds the SoundFont of the built-in synthesizer without loading the synthesizer itself.
#include "midi/sound_font.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace vemmo {

namespace {

// A SoundFont is a RIFF file of form "sfbk". This is the whole of FluidSynth's own check
// (fluid_is_soundfont), done here so that finding one needs no sound library.
bool isReadableSoundFont(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return false;
    }
    std::ifstream file(path, std::ios::binary);
    char header[12] = {};
    return file.read(header, sizeof header) && std::memcmp(header, "RIFF", 4) == 0 &&
           std::memcmp(header + 8, "sfbk", 4) == 0;
}

} // namespace

std::vector<std::string> standardSoundFontPaths() {
    return {"/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/sounds/sf2/TimGM6mb.sf2",
            "/usr/share/sounds/sf2/default-GM.sf2"};
}

std::optional<std::string> soundFontSetting() {
    const char* value = std::getenv("VEMMO_SOUNDFONT");
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return std::string(value);
}

SoundFontChoice findSoundFont(const std::optional<std::string>& setting,
                              const std::vector<std::string>& candidates,
                              const std::string& settingName) {
    if (setting) {
        std::error_code error;
        if (!std::filesystem::exists(*setting, error)) {
            return {"",
                    "the SoundFont " + *setting + " named by " + settingName + " does not exist"};
        }
        if (!isReadableSoundFont(*setting)) {
            return {"", "the file " + *setting + " named by " + settingName + " is no SoundFont"};
        }
        return {*setting, ""};
    }
    for (const auto& candidate : candidates) {
        if (isReadableSoundFont(candidate)) {
            return {candidate, ""};
        }
    }
    return {"", "no General MIDI SoundFont was found in /usr/share/sounds/sf2 (install "
                "fluid-soundfont-gm, or name one with VEMMO_SOUNDFONT)"};
}

} // namespace vemmo
