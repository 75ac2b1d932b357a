// Where the built-in synthesizer's General MIDI SoundFont comes from. Part of the core: the render
// command checks the SoundFont before it loads any sound library.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vemmo {

// Where Debian's General MIDI SoundFonts are installed, the fullest first.
std::vector<std::string> standardSoundFontPaths();

// The setting VEMMO_SOUNDFONT from the environment, when it is set and not empty.
std::optional<std::string> soundFontSetting();

struct SoundFontChoice {
    // Empty when no usable SoundFont was found.
    std::string path;
    // Why there is none, as a clause that fits into a sentence ("no General MIDI SoundFont ...").
    std::string problem;
};

// The SoundFont named by the setting when it is given (and only that one: a named file that is
// missing is a problem, not a reason to take another), else the first candidate that is one.
// `settingName` says where the setting came from, for the problem's text.
SoundFontChoice findSoundFont(const std::optional<std::string>& setting,
                              const std::vector<std::string>& candidates,
                              const std::string& settingName = "VEMMO_SOUNDFONT");

} // namespace vemmo
