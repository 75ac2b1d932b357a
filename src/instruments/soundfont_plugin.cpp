// The one entry of the SoundFont library: its table of the builder's functions.
#include "instruments/soundfont_library.h"
#include "util/version.h"

namespace {

vemmo::GameSoundFont build(const vemmo::RomImage& rom,
                           const std::vector<vemmo::SongVoiceTable>& tables,
                           const vemmo::SoundFontOptions& options) {
    return vemmo::buildGameSoundFont(rom, tables, options);
}

} // namespace

extern "C" __attribute__((visibility("default"))) const vemmo::SoundFontTable*
vemmo_soundfont_table() {
    static const vemmo::SoundFontTable table = {vemmo::soundFontTableVersion, vemmo::buildCommit,
                                                build, vemmo::writeGameSoundFont};
    return &table;
}
