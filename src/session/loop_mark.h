// Where a song's loop lies, as the engines find it while the song plays: the export marks it in
// the file. The loop is the one the loop limit counts on the first track (GBA) or channel (GB).
#pragma once

#include "session/first_played_log.h"

#include <cstdint>

namespace vemmo {

struct LoopMark {
    bool found = false;
    // The tick at which the first track first played the loop's target.
    std::int32_t startTick = 0;
    // The tick of the first counted loop jump, where the first pass ends.
    std::int32_t endTick = 0;

    // The tick at which the first track first played each command position, kept only until
    // the loop is found: where a jump lands tells where the loop began.
    FirstPlayedLog firstPlayed;

    void reset() {
        found = false;
        startTick = 0;
        endTick = 0;
        firstPlayed.clear();
    }

    // The first track plays the command at `position` in `tick`.
    void notePlayed(std::int32_t position, std::int32_t tick) {
        if (!found) {
            firstPlayed.notePlayed(position, tick);
        }
    }

    // The first pass ends in `tick` with a jump to `target`; the first such jump to code the
    // track has played marks the loop. False when the target was never played.
    bool markJump(std::int32_t target, std::int32_t tick) {
        if (found) {
            return true;
        }
        const std::int32_t* played = firstPlayed.find(target);
        if (played == nullptr) {
            return false;
        }
        mark(*played, tick);
        return true;
    }

    void mark(std::int32_t start, std::int32_t end) {
        if (found) {
            return;
        }
        found = true;
        startTick = start;
        endTick = end;
        firstPlayed.clear();
    }
};

} // namespace vemmo
