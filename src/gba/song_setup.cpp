// The song set-up runs once at the start of every playback or export session, always from
// scratch: nothing of the previous song survives in the voice table or the slots of the new
// song's tracks.
#include "gba/song_setup.h"

#include "gba/voice_mapping.h"
#include "session/player.h"
#include "session/setup_steps.h"
#include "util/number_text.h"

#include <array>
#include <span>

namespace vemmo {

void fillLengthTable(LengthTable& lengths) {
    lengths = gbaLengths;
}

namespace {

// The voice kind each type byte of the instrument table gives, 0 for a type that leaves the map's
// program as it is.
constexpr std::array<std::uint8_t, 256> makeVoiceKinds() {
    std::array<std::uint8_t, 256> kinds{};
    for (int type = 0; type < 256; ++type) {
        std::uint8_t kind = 0;
        if (type == 0x80) {
            kind = drumKitProgram;
        } else if ((type & 7) == 4) {
            kind = noiseProgram;
        } else if ((type & 3) == 1) {
            kind = squareWave1Program;
        } else if ((type & 3) == 2) {
            kind = squareWave2Program;
        } else if ((type & 3) == 3) {
            kind = waveProgram;
        }
        kinds[static_cast<std::size_t>(type)] = kind;
    }
    return kinds;
}
constexpr std::array<std::uint8_t, 256> voiceKindsOfTypes = makeVoiceKinds();

} // namespace

void applyVoiceKinds(Player& player) {
    const std::int64_t table = player.songHeader.voiceTableOffset;
    const std::span<const std::uint8_t> view = player.rom.view;
    VoiceTable& voices = player.instrumentMap.voiceTable;
    // A table wholly inside the image is read as it stands, in a loop of its own; one that is
    // not, a byte at a time.
    if (table >= 0 && table + 12 * 127 < static_cast<std::int64_t>(view.size())) {
        const std::uint8_t* type = view.data() + table;
        for (VoiceEntry& voice : voices) {
            const std::uint8_t kind = voiceKindsOfTypes[*type];
            if (kind != 0) {
                voice.program = kind;
            }
            type += 12;
        }
        return;
    }
    for (std::size_t v = 0; v < voices.size(); ++v) {
        const int type = readByte(player.rom, table + 12 * static_cast<std::int64_t>(v));
        const std::uint8_t kind = voiceKindsOfTypes[static_cast<std::size_t>(type)];
        if (kind != 0) {
            voices[v].program = kind;
        }
    }
}

namespace {

// The layout as far as the set-up has read it: the tracks only once their starts are set.
SongLayout gbaSongLayout(const Player& player) {
    SongLayout layout = songLayoutStart(player);
    const SongHeader& header = player.songHeader;
    layout.partCount = header.trackCount;
    layout.priority = header.priority;
    if (header.trackCount == 0) {
        return layout;
    }
    layout.voiceTableOffset = header.voiceTableOffset;
    const int tracks = playedTrackCount(header);
    for (int i = 0; i < tracks; ++i) {
        layout.parts.push_back({"Track " + std::to_string(i + 1),
                                player.tracks[static_cast<std::size_t>(trackSlot(i))].position});
    }
    return layout;
}

} // namespace

bool gbaEntryHasSongHeader(RomImage& rom, std::int32_t entryOffset) {
    const std::int32_t header = readGbaPointer(rom, entryOffset);
    return header != noPointer && readByte(rom, header) != 0;
}

bool gbaEntryIsEmpty(RomImage& rom, std::int32_t entryOffset) {
    const std::int32_t header = readGbaPointer(rom, entryOffset);
    // A header past the end of a cut image is no placeholder: its song is lost.
    return header != noPointer && static_cast<std::size_t>(header) < rom.view.size() &&
           readByte(rom, header) == 0;
}

SongStart setUpGbaSong(Player& player) {
    SongHeader& header = player.songHeader;
    SongDisplay& display = player.display.song;
    PlaybackSession& session = player.session;
    RomImage& rom = player.rom;

    header.songEntryOffset = roundHalfEven(player.request.songTableOffset +
                                           1.0 * gbaSongEntrySize * player.request.songNumber);
    display.def = hexText(header.songEntryOffset);
    if (!beginSongSetUp(player)) {
        return SongStart::Failed;
    }

    // Every structure the song starts from must lie in the file: the entry (its pointer and
    // priority), the header with the track pointers it plays, the instrument table's start and
    // every track's start. A structure the file lacks is a cut image, never an empty song.
    if (failsPastRomEnd(player, header.songEntryOffset, 5)) {
        return SongStart::Failed;
    }
    header.priority = readByte(rom, static_cast<std::int64_t>(header.songEntryOffset) + 4);
    display.priority = std::to_string(header.priority);
    header.headerOffset = readGbaPointer(rom, header.songEntryOffset);
    if (header.headerOffset == noPointer) {
        showSongLayout(player, songLayoutStart(player));
        return SongStart::NotPlayable;
    }
    display.loc = hexText(header.headerOffset);
    if (failsPastRomEnd(player, header.headerOffset, 1)) {
        return SongStart::Failed;
    }
    header.trackCount = readByte(rom, header.headerOffset);
    if (header.trackCount == 0) {
        showSongLayout(player, gbaSongLayout(player));
        return SongStart::NotPlayable;
    }

    const int tracks = playedTrackCount(header);
    if (failsPastRomEnd(player, header.headerOffset, 8 + 4 * tracks)) {
        return SongStart::Failed;
    }
    const std::int32_t voiceTable = readGbaPointer(rom, header.headerOffset + 4);
    if (voiceTable != noPointer && failsPastRomEnd(player, voiceTable, 1)) {
        return SongStart::Failed;
    }
    std::array<std::int32_t, trackSlotCount> starts{};
    for (int i = 0; i < tracks; ++i) {
        const std::int32_t start = readGbaPointer(rom, header.headerOffset + 8 + 4 * i);
        if (start != noPointer && failsPastRomEnd(player, start, 1)) {
            return SongStart::Failed;
        }
        starts[static_cast<std::size_t>(i)] = start;
    }

    for (int i = 0; i < tracks; ++i) {
        resetSlotForSong(player, trackSlot(i));
    }
    finishSongResets(player);
    header.voiceTableOffset = voiceTable;
    display.inst = hexText(header.voiceTableOffset);
    writeSongStatusFile(player);
    loadInstrumentMap(player);
    applyVoiceKinds(player);
    for (int i = 0; i < tracks; ++i) {
        player.tracks[static_cast<std::size_t>(trackSlot(i))].position =
            starts[static_cast<std::size_t>(i)];
    }
    if (songLayoutWanted(player)) {
        showSongLayout(player, gbaSongLayout(player));
    }
    session.tempo = 70;
    return SongStart::Playable;
}

} // namespace vemmo
