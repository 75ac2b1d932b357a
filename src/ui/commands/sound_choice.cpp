/*
 * Decides which sound a song plays with by checking the stored wish against the platform of the
 * loaded engine. The wish itself is never corrected, only overruled while it does not fit, so it
 * takes effect again with a suitable game.
 */
#include "ui/commands/sound_choice.h"

#include "ui/model/catalog_loading.h"

namespace vemmo {

namespace {

const EngineKind* loadedEngine(const Program& program) {
    // Index 0 stands for no loaded game; the null result makes soundAvailable accept every choice.
    if (program.currentCatalogIndex == 0) {
        return nullptr;
    }
    return engineByKeyword(currentCatalogEntry(program).engine);
}

} // namespace

bool soundAvailable(const EngineKind* engine, SoundChoice sound) {
    if (engine == nullptr) {
        return true;
    }
    switch (sound) {
    case SoundChoice::Console:
        // The GBA's mixer is not there yet: only the Game Boy's chip plays.
        return engine->platform == Platform::Gb;
    case SoundChoice::SoundFont:
        return engine->platform == Platform::Gba;
    case SoundChoice::GeneralMidi:
        return true;
    }
    // Reached only by a value that is none of the enumerators.
    return false;
}

bool soundAvailable(const Program& program, SoundChoice sound) {
    return soundAvailable(loadedEngine(program), sound);
}

SoundChoice defaultSound(const EngineKind* engine) {
    return soundAvailable(engine, SoundChoice::Console) ? SoundChoice::Console
                                                        : SoundChoice::GeneralMidi;
}

SoundChoice soundInUse(const Program& program) {
    const EngineKind* engine = loadedEngine(program);
    // With SoundFont chosen and a Game Boy game loaded, the choice is unavailable and the result
    // is Console.
    return soundAvailable(engine, program.window.sound) ? program.window.sound
                                                        : defaultSound(engine);
}

void chooseSound(WindowState& window, SoundChoice sound) {
    window.sound = sound;
}

void toggleStereo(WindowState& window) {
    window.stereo = !window.stereo;
}

} // namespace vemmo
