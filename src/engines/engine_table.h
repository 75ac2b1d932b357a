// The one table of the sound engines: each engine's catalogue keyword, its command-line name, its
// console and how to make it. Everything that chooses an engine asks here.
#pragma once

#include "rom/platform_detection.h"
#include "rom/rom_image.h"
#include "rom/song_table_candidate.h"
#include "session/engine.h"

#include <array>
#include <cstddef>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace vemmo {

struct Player;

struct EngineKind {
    // The engine's keyword in the catalogue ("sapphire").
    std::string_view keyword;
    // Its name on the command line ("gba"), and another name it answers to there ("gbc"; empty
    // when none).
    std::string_view name;
    std::string_view otherName;
    // How the catalogue listing shows its console ("GBA").
    std::string_view label;
    Platform platform = Platform::Gba;
    std::unique_ptr<Engine> (*create)() = nullptr;
    // Bytes of one entry of the song table: song n's entry lies at table + n x this.
    std::int32_t songEntrySize = 0;
    // Whether the song table entry at `entryOffset` leads to a song header.
    bool (*entryHasSongHeader)(RomImage& rom, std::int32_t entryOffset) = nullptr;
    // Whether the entry at `entryOffset` is one of the game's placeholders: it keeps its song
    // number but holds nothing to play (engine's own test; false where there is no header).
    bool (*entryIsEmpty)(RomImage& rom, std::int32_t entryOffset) = nullptr;
    // Every stretch of an image that reads as this engine's song table, best first, found from
    // the image's data alone (engines/song_table_detection.h asks each row).
    std::vector<SongTableCandidate> (*findSongTables)(const RomImage& rom) = nullptr;
    // What its song table looks like, for the sentence after "no song table found".
    std::string_view songTableShape;
};

inline constexpr std::size_t engineKindCount = 2;

// Every engine, in a fixed order.
std::span<const EngineKind, engineKindCount> engineKinds();

// The engine of a catalogue keyword; none for a keyword no engine has.
const EngineKind* engineByKeyword(std::string_view keyword);

// The engine of a console, the first row of its platform; none for Platform::Unknown.
const EngineKind* engineByPlatform(Platform platform);

// The engine of a command-line name or its other name; none for a name no engine has.
const EngineKind* engineByName(std::string_view name);

// The engines of one program, each made when it is first asked for, so that each keeps what it
// carries from song to song.
class EngineSet {
public:
    Engine& engine(const EngineKind& kind);
    // Every engine made so far forgets what it carries over, as a batch does before each song.
    void forgetCarriedState(Player& player);

private:
    std::array<std::unique_ptr<Engine>, engineKindCount> engines_{};
};

} // namespace vemmo
