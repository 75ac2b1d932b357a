// The song set-up runs once at the start of every playback or export session, always from
// scratch: nothing of the previous song survives in the voice table or the slots of the new
// song's tracks.
#include "gba/song_setup.h"

#include "gba/voice_mapping.h"
#include "session/player.h"
#include "session/setup_steps.h"
#include "util/number_text.h"

namespace vemmo {

void fillLengthTable(LengthTable& lengths) {
    lengths = gbaLengths;
}

void applyVoiceKinds(Player& player) {
    const std::int32_t table = player.songHeader.voiceTableOffset;
    for (int v = 0; v < 128; ++v) {
        const int type = readByte(player.rom, static_cast<std::int64_t>(table) + 12 * v);
        std::uint8_t& kind = player.instrumentMap.voiceTable[static_cast<std::size_t>(v)].program;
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
    }
}

bool gbaEntryHasSongHeader(RomImage& rom, std::int32_t entryOffset) {
    const std::int32_t header = readGbaPointer(rom, entryOffset);
    return header != noPointer && readByte(rom, header) != 0;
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

    header.priority = readByte(rom, static_cast<std::int64_t>(header.songEntryOffset) + 4);
    display.priority = std::to_string(header.priority);
    header.headerOffset = readGbaPointer(rom, header.songEntryOffset);
    if (header.headerOffset == noPointer) {
        return SongStart::NotPlayable;
    }
    display.loc = hexText(header.headerOffset);
    header.trackCount = readByte(rom, header.headerOffset);
    if (header.trackCount == 0) {
        return SongStart::NotPlayable;
    }

    const int tracks = playedTrackCount(header);
    for (int i = 0; i < tracks; ++i) {
        resetSlotForSong(player, trackSlot(i));
    }
    finishSongResets(player);
    header.voiceTableOffset = readGbaPointer(rom, header.headerOffset + 4);
    display.inst = hexText(header.voiceTableOffset);
    writeSongStatusFile(player);
    loadInstrumentMap(player);
    applyVoiceKinds(player);
    for (int i = 0; i < tracks; ++i) {
        player.tracks[static_cast<std::size_t>(trackSlot(i))].position =
            readGbaPointer(rom, header.headerOffset + 8 + 4 * i);
    }
    session.tempo = 70;
    return SongStart::Playable;
}

} // namespace vemmo
