// The state a playback or export session shares with the track interpreters of both engines and
// with the window's commands; its flags are the only way a command steers a running song.
#pragma once

#include <cstdint>
#include <string>

namespace vemmo {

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

    // What ended the running session early (an unreadable ROM, an unexpected error); the session
    // has shown it. Empty when nothing went wrong.
    std::string failure;

    // The last problems a song set-up reported about the instrument map and the status file, so
    // that a problem that persists from song to song is shown once, not at every song.
    std::string shownMapProblem;
    std::string shownStatusFileProblem;
};

} // namespace vemmo
