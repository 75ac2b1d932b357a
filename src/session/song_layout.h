// Where a song's parts lie in the ROM, as its set-up found them: the song table entry, the song
// header, the voice table and where each track or channel starts. It is what a user who debugs a
// ROM wants to see; the engines fill it and hand it to the host (Host::showSongLayout).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vemmo {

struct SongPartStart {
    // In the user's words: "Track 1", "Channel 2 (square 2)".
    std::string label;
    // -1 when the header's pointer leads nowhere.
    std::int32_t offset = -1;
};

struct SongLayout {
    std::int32_t songNumber = 0;
    std::int32_t songTableOffset = 0;
    std::int32_t songEntryOffset = 0;
    // -1 when the entry holds no pointer to a header.
    std::int32_t headerOffset = -1;
    // How the header counts its parts: "track" (GBA) or "channel" (GB).
    std::string partName = "track";
    int partCount = 0;
    // Only the engines that keep them: the GBA engine's priority byte and voice table.
    std::optional<int> priority;
    std::optional<std::int32_t> voiceTableOffset;
    // The parts the song plays, in header order.
    std::vector<SongPartStart> parts;
};

// The layout as lines of plain words, "&H" hexadecimal for the offsets:
//   Song 0001: entry &H108 of the song table at &H100
//   Song header at &H2000: 2 tracks, priority 5
//   Voice table at &H3000
//   Track 1 starts at &H2100
std::vector<std::string> songLayoutLines(const SongLayout& layout);

// The same lines as one text, one line after another (CR LF between them, as a box's text).
std::string songLayoutText(const SongLayout& layout);

} // namespace vemmo
