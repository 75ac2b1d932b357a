// Options -> Sound: which of the console's sound, the game's SoundFont and General MIDI a song of
// the loaded engine can play with, and which one Play uses.
#pragma once

#include "ui/model/program.h"

namespace vemmo {

// Whether songs of `engine` can play with `sound`; with no engine (no ROM loaded) nothing is
// lacking yet.
bool soundAvailable(const EngineKind* engine, SoundChoice sound);
bool soundAvailable(const Program& program, SoundChoice sound);

// The engine's own default: the console's sound where the engine has it, else General MIDI.
SoundChoice defaultSound(const EngineKind* engine);

// What Play uses: the user's choice where the loaded engine has it, else the engine's default.
SoundChoice soundInUse(const Program& program);

void chooseSound(WindowState& window, SoundChoice sound);
// "Stereo": the console's sound honours the panning commands.
void toggleStereo(WindowState& window);

} // namespace vemmo
