// The state a playback or export session shares with the track interpreters of both engines and
// with the window's commands; its flags are the only way a command steers a running song.
#pragma once

#include "session/loop_mark.h"

#include <array>
#include <cstdint>
#include <string>

namespace vemmo {

// Real-time play is paced by the cartridge's own frame clock: every frame of 1/59.7275 s gathers
// `tempo` x `gatheredPerTempo`, and a tick is due once `gatheredPerTick` has gathered. The
// engines set the two rates (the GBA engine's are the defaults); the rest is the clock's state.
struct FramePacing {
    double gatheredPerTempo = 2.0;
    double gatheredPerTick = 75.0;
    // Where the clock started (a host clock reading), the frames it has counted since, and what
    // the frames have gathered beyond the ticks they paid for.
    std::uint32_t originMs = 0;
    std::int64_t frames = 0;
    double gathered = 0.0;
};

inline constexpr double cartridgeFramesPerSecond = 59.7275;

struct PlaybackSession {
    std::int16_t tempo = 0;
    std::int32_t tick = 0;
    std::int32_t beat = 0;
    std::uint8_t loopCount = 0;
    // 0 means no limit.
    std::uint8_t loopLimit = 0;
    bool stopRequested = false;
    bool playing = false;
    // Set by user commands; a song that ends while it is set does not advance automatically.
    bool manualStop = false;
    bool quitRequested = false;
    std::uint32_t startTimeMs = 0;
    FramePacing pacing;
    // The song's loop, once the first track has come round to it.
    LoopMark loopMark;
    // Per MIDI channel, the name of the track or channel of the song that plays on it; a file
    // with one track per channel names its tracks so.
    std::array<std::string, 16> channelNames{};

    // What ended the running session early (an unreadable ROM, an unexpected error); the session
    // has shown it. Empty when nothing went wrong.
    std::string failure;

    // The last problems a song set-up reported about the instrument map and the status file, so
    // that a problem that persists from song to song is shown once, not at every song.
    std::string shownMapProblem;
    std::string shownStatusFileProblem;
};

} // namespace vemmo
