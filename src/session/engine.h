// A sound engine as the session drives it: one implementation per engine, each owning the state
// it carries from song to song.
#pragma once

#include <cstdint>

namespace vemmo {

struct Player;

enum class SongStart {
    Playable,
    // No valid header pointer, or no track: the session runs no tick and ends as usual.
    NotPlayable,
    // The ROM file could not be read; the session's failure says why and has been shown.
    Failed,
};

class Engine {
public:
    virtual ~Engine() = default;
    // Sets up the song that the player's request names.
    virtual SongStart setUpSong(Player& player) = 0;
    // Steps every track the song plays, once a tick.
    virtual void stepTracks(Player& player) = 0;
    // For a headless export: passes over the ticks, at most `most`, from the next one on in
    // which no track would do more than count down, leaving the tracks as those steps would;
    // returns how many. Zero for an engine that cannot tell.
    virtual std::int32_t skipIdleTicks(Player& player, std::int32_t most) {
        (void)player;
        (void)most;
        return 0;
    }
    // Forgets whatever the engine keeps from one song to the next, as a fresh program has it.
    virtual void forgetCarriedState(Player& player) = 0;
};

} // namespace vemmo
