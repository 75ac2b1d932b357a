// The set-up of a Game Boy Color song. Every pointer of the song resolves in the bank of its
// header, which the banked song table pointer leaves in the ROM image's lastBank.
#include "gb/gb_song_setup.h"

#include "gb/gb_tempo.h"
#include "gba/voice_mapping.h"
#include "program.h"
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

SongStart setUpGbSong(Program& program) {
    SongHeader& header = program.songHeader;
    SongDisplay& display = program.window.song;
    PlaybackSession& session = program.session;
    MidiOut& midi = program.midiOut;
    RomImage& rom = program.rom;

    header.songEntryOffset =
        roundHalfEven(songTableValue(program) + gbEntrySize * songNumberValue(program));
    display.def = hexText(header.songEntryOffset);
    if (!beginSongSetUp(program)) {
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
    program.gbSong.channelCount = channels;
    program.gbSong.tempoValue = gbStartTempoValue;

    for (int slot = 0; slot < gbHeaderChannels; ++slot) {
        resetSlotForSong(program, slot);
        TrackState& track = program.tracks[static_cast<std::size_t>(slot)];
        track.runningStatus = 0;
        // A channel the header does not announce never runs.
        track.position = noPointer;
        resetGbChannelForSong(program.gbChannels[static_cast<std::size_t>(slot)]);
    }
    finishSongResets(program);
    header.voiceTableOffset = 0;
    display.inst = "---";
    writeSongStatusFile(program);
    loadInstrumentMap(program);

    for (int slot = 0; slot < channels; ++slot) {
        const std::int32_t start = readGbNearPointer(rom, header.headerOffset + 1 + 3 * slot);
        program.tracks[static_cast<std::size_t>(slot)].position = start;
        if (program.host != nullptr) {
            MessageBox box;
            box.text = hexText(start);
            program.host->showMessage(box);
        }
    }
    session.tempo = gbSessionTempo(gbStartTempoValue);
    // The file's first event gives the tempo every song starts with.
    program.smfWriter.eventTick = session.tick;
    midi.writeTempoMicroseconds(gbTempoMicroseconds(gbStartTempoValue));
    return SongStart::Playable;
}

} // namespace vemmo
