// A loaded GBA game for the command tests: a small ROM written from a readable description, its
// catalogue entry made current and a song list of its songs, as a successful ROM load leaves them.
#pragma once

#include "command_fixture.h"
#include "fixtures/gba_rom_builder.h"
#include "ui/commands/playback_commands.h"
#include "util/number_text.h"
#include "util/text_file.h"

#include <string>
#include <vector>

namespace vemmo::testing_support {

// Voice 0, volume 100, one note C5 held 15 ticks, a wait of 24 ticks, then the song's end.
inline TrackBytes shortTrack(int key = 60) {
    return {0xBD, 0, 0xBE, 100, 0xD7, key, 100, 0x8C, 0xB1};
}

// One note per pass and a jump back: a loop limit of L ends the song in its L-th jump.
inline TrackBytes loopingTrack(const std::string& name) {
    return {label(name), 0xD7, 64, 100, 0x8C, 0xB2, pointerTo(name)};
}

// A song of one track.
inline GbaSongPlan songWith(TrackBytes track) {
    GbaSongPlan song;
    song.tracks.push_back(std::move(track));
    return song;
}

struct GameFixture : CommandFixture {
    // Songs 0..n-1 of `songs`, listed in the song selector in that order with these titles.
    explicit GameFixture(std::vector<GbaSongPlan> songs, std::vector<std::string> titles = {}) {
        GbaRomPlan plan;
        plan.songs = std::move(songs);
        romPath = (std::filesystem::path(program.programFolder) / "game.gba").string();
        writeGbaRom(plan, romPath);

        RomCatalogEntry& entry = program.catalog.entries[1];
        entry.code = "TEST";
        entry.name = "Game";
        entry.engine = "sapphire";
        entry.songTable = plan.songTableOffset;
        program.catalog.catalogCount = 1;
        program.currentCatalogIndex = 1;

        WindowState& window = program.window;
        window.tFile = romPath;
        window.gameName = "Game";
        window.ttable = "&H" + hexText(plan.songTableOffset);
        for (std::size_t i = 0; i < titles.size(); ++i) {
            const auto number = static_cast<std::int32_t>(i);
            program.songList.songTitles[number] = titles[i];
            program.songList.songListIndex[number] = number;
            const std::string digits = hexText(number);
            window.listSongs.entries.push_back(std::string(4 - digits.size(), '0') + digits + " " +
                                               titles[i]);
        }
        window.listSongs.index = titles.empty() ? -1 : 0;
        window.tstart = "&H0";
    }

    std::string statusFile() const {
        std::string error;
        return readWholeFile(program.programFolder + "vemmo.stt", error).value_or("(none)");
    }

    // The note-ons the device received, as "channel:key".
    std::vector<std::string> noteOns() const {
        std::vector<std::string> notes;
        for (std::uint32_t m : device->messages) {
            if ((m & 0xF0) == 0x90 && ((m >> 16) & 0xFF) != 0) {
                notes.push_back(std::to_string(m & 0x0F) + ":" + std::to_string((m >> 8) & 0xFF));
            }
        }
        return notes;
    }

    std::string romPath;
};

} // namespace vemmo::testing_support
