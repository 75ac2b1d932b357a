// Adding an engine means one row here and an Engine implementation in its own folder.
#include "engines/engine_table.h"

#include "gb/gb_engine.h"
#include "gb/gb_song_setup.h"
#include "gb/gb_song_table_scan.h"
#include "gba/gba_engine.h"
#include "gba/gba_song_table_scan.h"
#include "gba/song_setup.h"

namespace vemmo {

namespace {

// The values are positional and must follow the order of EngineKind's members. Row order counts
// too: engineByPlatform returns the first match, and EngineSet uses a row's index as its slot.
constexpr std::array<EngineKind, engineKindCount> kinds = {{
    {"sapphire", "gba", "", "GBA", Platform::Gba, makeGbaEngine, gbaSongEntrySize,
     gbaEntryHasSongHeader, gbaEntryIsEmpty, scanGbaSongTables,
     "8-byte entries pointing to song headers"},
    {"pkmngbc", "gb", "gbc", "GB", Platform::Gb, makeGbEngine, gbSongEntrySize,
     gbEntryHasSongHeader, gbEntryIsEmpty, scanGbSongTables,
     "3-byte banked pointers to song headers"},
}};

} // namespace

std::span<const EngineKind, engineKindCount> engineKinds() {
    return kinds;
}

const EngineKind* engineByKeyword(std::string_view keyword) {
    for (const EngineKind& kind : kinds) {
        if (kind.keyword == keyword) {
            return &kind;
        }
    }
    return nullptr;
}

const EngineKind* engineByPlatform(Platform platform) {
    for (const EngineKind& kind : kinds) {
        if (kind.platform == platform) {
            return &kind;
        }
    }
    return nullptr;
}

const EngineKind* engineByName(std::string_view name) {
    for (const EngineKind& kind : kinds) {
        // An empty otherName means there is none; without the test, an empty `name` would match
        // such a row.
        if (kind.name == name || (!kind.otherName.empty() && kind.otherName == name)) {
            return &kind;
        }
    }
    return nullptr;
}

Engine& EngineSet::engine(const EngineKind& kind) {
    // The slot is the row's distance from the start of the table, 1 for the second row. `kind`
    // must therefore refer to a row of the table itself; a copy would give a meaningless index.
    auto& slot = engines_[static_cast<std::size_t>(&kind - kinds.data())];
    if (!slot) {
        slot = kind.create();
    }
    return *slot;
}

void EngineSet::forgetCarriedState(Player& player) {
    for (auto& engine : engines_) {
        // An engine not yet made has nothing to forget, and is not made just for this.
        if (engine) {
            engine->forgetCarriedState(player);
        }
    }
}

} // namespace vemmo
