// The set-up of a Game Boy Color song. Every pointer of the song resolves in the bank of its
// header, which the banked song table pointer leaves in the ROM image's lastBank.
#include "gb/gb_song_setup.h"

#include "gb/gb_tempo.h"
#include "session/player.h"
#include "session/setup_steps.h"
#include "util/number_text.h"

namespace vemmo {

namespace {

constexpr int gbHeaderChannels = 4;
constexpr int gbEntrySize = 3;

// Song-start values of the engine's own channel state; speed and octave carry over.
void resetGbChannelForSong(GbChannelState& channel) {
    channel.loopCounter = 0;
    channel.noiseOn = false;
    channel.drumKit = 0;
    channel.envelope = GbChannelState{}.envelope;
}

} // namespace

int gbChannelCount(std::uint8_t firstEntryByte) {
    return (firstEntryByte >> 6) + 1;
}

SongStart setUpGbSong(Player& player, GbEngineState& gb) {
    SongHeader& header = player.songHeader;
    SongDisplay& display = player.display.song;
    PlaybackSession& session = player.session;
    MidiOut& midi = player.midiOut;
    RomImage& rom = player.rom;

    header.songEntryOffset = roundHalfEven(player.request.songTableOffset +
                                           1.0 * gbEntrySize * player.request.songNumber);
    display.def = hexText(header.songEntryOffset);
    if (!beginSongSetUp(player)) {
        return SongStart::Failed;
    }
    header.priority = 0;
    display.priority = "---";
    header.headerOffset = readGbBankedPointer(rom, header.songEntryOffset);
    if (header.headerOffset == noPointer) {
        return SongStart::NotPlayable;
    }
    display.loc = hexText(header.headerOffset);
    const int channels = gbChannelCount(readByte(rom, header.headerOffset));
    header.trackCount = static_cast<std::uint8_t>(channels);
    gb.song.channelCount = channels;
    gb.song.tempoValue = gbStartTempoValue;

    for (int slot = 0; slot < gbHeaderChannels; ++slot) {
        resetSlotForSong(player, slot);
        TrackState& track = player.tracks[static_cast<std::size_t>(slot)];
        // A channel the header does not announce never runs.
        track.position = noPointer;
        resetGbChannelForSong(gb.channels[static_cast<std::size_t>(slot)]);
    }
    finishSongResets(player);
    resetGbChannelFlows(gb.flows);
    header.voiceTableOffset = 0;
    display.inst = "---";
    writeSongStatusFile(player);
    loadInstrumentMap(player);

    for (int slot = 0; slot < channels; ++slot) {
        const std::int32_t start = readGbNearPointer(rom, header.headerOffset + 1 + 3 * slot);
        player.tracks[static_cast<std::size_t>(slot)].position = start;
        if (player.host != nullptr) {
            MessageBox box;
            box.text = hexText(start);
            player.host->showMessage(box);
        }
    }
    setGbSessionTempo(session, gbStartTempoValue);
    // The file's first event gives the tempo every song starts with.
    player.smfWriter.eventTick = session.tick;
    midi.writeTempoMicroseconds(gbTempoMicroseconds(gbStartTempoValue));
    return SongStart::Playable;
}

} // namespace vemmo
