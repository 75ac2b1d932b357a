// The per-slot interpreter state of a track, and the length values of the wait and note
// commands. Seventeen records live for the whole program; fields a song start does not reset
// carry over from the previous song.
#pragma once

#include <array>
#include <cstdint>

namespace vemmo {

inline constexpr int trackSlotCount = 17;

struct TrackState {
    std::int32_t position = 0;
    // Wider than a byte so that the Game Boy engine's long note lengths fit too.
    std::int32_t waitTicks = 0;
    std::int32_t gateTicks = 0;
    std::uint8_t voice = 0;
    std::uint8_t noteChannel = 0;
    std::uint8_t chordSize = 0;
    bool sounding = false;
    bool inSubroutine = false;
    std::int32_t returnPosition = 0;
    bool tied = false;
    bool notesPending = false;
    // What a data byte repeats: 0 note key, 4 volume, 5 pitch bend, 6 pan, 0xBD voice change,
    // 0xC4 modulation depth, 0xCD nothing.
    std::uint8_t runningStatus = 4;
    std::uint8_t volume = 127;
    std::int32_t noteTicks = 128;
    std::int16_t keyShift = 0;
    std::uint8_t lastVelocity = 127;
    std::uint8_t lastExtra = 0;
    std::int32_t extraCount = 0;
    bool newTick = false;
    std::uint8_t waitMode = 2;
    // The chord cells' texts of a chord list read with the display shown are written into one
    // of the track's two sets of ChordTexts (Player::chordTexts), the other one being what the
    // cells show.
    std::uint8_t chordTextSet = 0;
    bool chordTextsOpen = false;
    // Where the open set's three texts end.
    std::array<std::uint16_t, 3> chordTextEnds{};
    // Keys are kept unwrapped: a key shifted outside 0-127 is shown but never sent.
    std::array<std::int16_t, 128> chordKeys{};
    std::array<std::int16_t, 128> chordRawKeys{};
    std::array<std::uint8_t, 128> chordVelocities{};
    std::array<std::uint8_t, 128> chordExtras{};
    std::array<std::int16_t, 256> extraKeys{};
};

using TrackStates = std::array<TrackState, trackSlotCount>;

// The texts of the chord cells ("Note", "Velocity", "?") while a chord list is read with the
// display shown: each note's text, always after a "/", is copied in at a fixed size, and the
// cells are given the texts (from the character after the first "/") to copy when they are read.
// A track has two sets: the cells show the last closed one while the other is written. Kept
// apart from TrackState, which is reset at every song of a batch, so that the reset stays small.
struct ChordTexts {
    std::array<char, 1 + 128 * 5 + 8> note{};
    std::array<char, 1 + 128 * 4 + 8> velocity{};
    std::array<char, 1 + 128 * 4 + 8> extra{};
};
using ChordTextSets = std::array<std::array<ChordTexts, 2>, trackSlotCount>;

} // namespace vemmo
