// The set-up of a Game Boy Color song. Every pointer of the song resolves in the bank of its
// header, which the banked song table pointer leaves in the ROM image's lastBank.
#include "gb/gb_song_setup.h"

#include "gb/gb_chord.h"
#include "gb/gb_drum_kits.h"
#include "gb/gb_tempo.h"
#include "session/display_cells.h"
#include "session/player.h"
#include "session/setup_steps.h"
#include "util/number_text.h"

#include <array>

namespace vemmo {

namespace {

constexpr int gbHeaderChannels = 4;
// A channel entry of the song header: the channel byte and the channel's near pointer.
constexpr int gbChannelEntrySize = 3;

// Every channel the header announces, numbered from 1 in header order with the sound channel its
// entry names: the slot and the hardware channel differ in a song on channels 2-4.
SongLayout gbSongLayout(const Player& player, const GbEngineState& gb) {
    SongLayout layout = songLayoutStart(player);
    layout.partName = "channel";
    layout.partCount = gb.song.channelCount;
    for (int slot = 0; slot < gb.song.channelCount; ++slot) {
        const auto index = static_cast<std::size_t>(slot);
        layout.parts.push_back(
            {"Channel " + std::to_string(slot + 1) + " (" +
                 gbChannelKindNames[static_cast<std::size_t>(gb.channels[index].kind)] + ")",
             player.tracks[index].position});
    }
    return layout;
}

} // namespace

bool gbEntryHasSongHeader(RomImage& rom, std::int32_t entryOffset) {
    return readGbBankedPointer(rom, entryOffset) != noPointer;
}

int gbChannelCount(std::uint8_t firstEntryByte) {
    return (firstEntryByte >> 6) + 1;
}

bool gbEntryIsEmpty(RomImage& rom, std::int32_t entryOffset) {
    const std::int32_t header = readGbBankedPointer(rom, entryOffset);
    // A header or channel past the end of a cut image is no placeholder: its song is lost.
    const auto inside = [&rom](std::int32_t offset) {
        return offset != noPointer && static_cast<std::size_t>(offset) < rom.view.size();
    };
    if (!inside(header)) {
        return false;
    }
    constexpr int endCommand = 0xFF;
    const int channels = gbChannelCount(static_cast<std::uint8_t>(readByte(rom, header)));
    for (int i = 0; i < channels; ++i) {
        const std::int32_t start = readGbNearPointer(rom, header + 1 + gbChannelEntrySize * i);
        if (!inside(start) || readByte(rom, start) != endCommand) {
            return false;
        }
    }
    return true;
}

GbChannelKind gbChannelKind(std::uint8_t entryByte) {
    // The low two bits name one of the four sound channels.
    return static_cast<GbChannelKind>(entryByte & 3);
}

SongStart setUpGbSong(Player& player, GbEngineState& gb) {
    SongHeader& header = player.songHeader;
    SongDisplay& display = player.display.song;
    PlaybackSession& session = player.session;
    MidiOut& midi = player.midiOut;
    RomImage& rom = player.rom;

    header.songEntryOffset = roundHalfEven(player.request.songTableOffset +
                                           1.0 * gbSongEntrySize * player.request.songNumber);
    display.def = hexText(header.songEntryOffset);
    if (!beginSongSetUp(player)) {
        return SongStart::Failed;
    }
    // The engine's kits sound as their General MIDI drums unless the game's map says otherwise.
    setGbDefaultDrumKeys(player.instrumentMap);
    header.priority = 0;
    display.priority = "---";
    // The entry, the header's channel entries and every channel's start must lie in the file: a
    // pointer into what a cut image lost would play zeros.
    if (failsPastRomEnd(player, header.songEntryOffset, gbSongEntrySize)) {
        return SongStart::Failed;
    }
    header.headerOffset = readGbBankedPointer(rom, header.songEntryOffset);
    if (header.headerOffset == noPointer) {
        showSongLayout(player, songLayoutStart(player));
        return SongStart::NotPlayable;
    }
    display.loc = hexText(header.headerOffset);
    if (failsPastRomEnd(player, header.headerOffset, 1)) {
        return SongStart::Failed;
    }
    const int channels = gbChannelCount(readByte(rom, header.headerOffset));
    if (failsPastRomEnd(player, header.headerOffset, gbChannelEntrySize * channels)) {
        return SongStart::Failed;
    }
    std::array<std::int32_t, gbHeaderChannels> starts{};
    for (int slot = 0; slot < channels; ++slot) {
        const std::int32_t start =
            readGbNearPointer(rom, header.headerOffset + 1 + gbChannelEntrySize * slot);
        if (start != noPointer && failsPastRomEnd(player, start, 1)) {
            return SongStart::Failed;
        }
        starts[static_cast<std::size_t>(slot)] = start;
    }
    header.trackCount = static_cast<std::uint8_t>(channels);
    gb.song.channelCount = channels;
    gb.song.tempoValue = gbStartTempoValue;

    for (int slot = 0; slot < gbHeaderChannels; ++slot) {
        resetSlotForSong(player, slot);
        TrackState& track = player.tracks[static_cast<std::size_t>(slot)];
        // A channel the header does not announce never runs.
        track.position = noPointer;
        GbChannelState& channel = gb.channels[static_cast<std::size_t>(slot)];
        channel = GbChannelState{};
        channel.kind =
            slot < channels
                ? gbChannelKind(readByte(rom, header.headerOffset + gbChannelEntrySize * slot))
                : static_cast<GbChannelKind>(slot);
    }
    finishSongResets(player);
    resetGbChannelFlows(gb.flows);
    header.voiceTableOffset = 0;
    display.inst = "---";
    writeSongStatusFile(player);
    loadInstrumentMap(player);

    for (int slot = 0; slot < channels; ++slot) {
        // A channel is named before any voice command, which the noise channel seldom has.
        showTextCell(player, slot, TrackCell::Chan,
                     gbChannelText(gb.channels[static_cast<std::size_t>(slot)].kind));
        player.tracks[static_cast<std::size_t>(slot)].position =
            starts[static_cast<std::size_t>(slot)];
    }
    if (songLayoutWanted(player)) {
        showSongLayout(player, gbSongLayout(player, gb));
    }
    setGbSessionTempo(session, gbStartTempoValue);
    // The file's first event gives the tempo every song starts with.
    player.smfWriter.eventTick = session.tick;
    midi.writeTempoMicroseconds(gbTempoMicroseconds(gbStartTempoValue));
    return SongStart::Playable;
}

} // namespace vemmo
