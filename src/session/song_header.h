// What a song set-up learns about the song it starts: where its entry and header lie, how many
// tracks it has and where its instrument table is.
#pragma once

#include <cstdint>

namespace vemmo {

// At most this many tracks fit the slots 0-8 and 10-15; a header that lists more plays these.
inline constexpr int maxSongTracks = 15;

struct SongHeader {
    std::int32_t songEntryOffset = 0;
    std::uint8_t priority = 0;
    // -1 when the entry holds no valid pointer.
    std::int32_t headerOffset = -1;
    std::uint8_t trackCount = 0;
    std::int32_t voiceTableOffset = 0;
};

// Track i of a song lives in slot i for i <= 8 and in slot i + 1 above, so slot 9, the drum
// channel, never holds a track.
constexpr int trackSlot(int track) {
    return track <= 8 ? track : track + 1;
}

// How many tracks of the header the session plays.
constexpr int playedTrackCount(const SongHeader& header) {
    return header.trackCount < maxSongTracks ? header.trackCount : maxSongTracks;
}

} // namespace vemmo
