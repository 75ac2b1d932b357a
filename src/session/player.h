// Everything one playback or export session works on: what to play, the session's flags, the
// per-slot track state, the ROM, the MIDI path and the display it fills. It lives as long as the
// program that owns it (the window's Program, a batch worker, a test), so that what a song leaves
// carries over to the next where the engines want it to.
#pragma once

#include "catalog/instrument_map.h"
#include "midi/midi_device.h"
#include "midi/midi_out.h"
#include "midi/smf_writer.h"
#include "rom/rom_image.h"
#include "session/display.h"
#include "session/host.h"
#include "session/instrument_map_memo.h"
#include "session/playback_session.h"
#include "session/song_header.h"
#include "session/song_request.h"
#include "session/tick_sound.h"
#include "session/track_state.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vemmo {

struct Player {
    Player() { connect(); }
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // The front end's platform edge; set before any session runs.
    Host* host = nullptr;
    // The song the next or running session plays.
    SongRequest request;

    PlaybackSession session;
    SongHeader songHeader;
    TrackStates tracks{};
    // Bit N set: a song's set-up has reset slot N since the bit was last cleared. A song changes
    // no other slot's record, so a batch makes only these fresh again.
    std::uint32_t slotsSetUp = 0;
    ChordTextSets chordTexts{};
    // The player last selected on the drum channel; survives from song to song.
    int drumChannelProgram = 0;
    InstrumentMap instrumentMap;
    // Set for the workers of a batch export: the lines of the game's instrument map, read once
    // for the batch and read from by each song's set-up while its path is the map's.
    std::shared_ptr<const InstrumentMapText> instrumentMapText;
    // The last reading of those lines, which the next set-up over the same tables takes as it is.
    InstrumentMapMemo instrumentMapMemo;

    // A track that runs this many commands in one tick without starting to wait ends the song
    // after that tick, so that a stream looping on itself cannot hang the session.
    std::int32_t commandsPerTickLimit = 100000;
    // An export stops after this many ticks, so that every export ends.
    std::int32_t exportTickLimit = 2000000;
    // ... and once its track holds this many bytes, so that the file stays valid.
    std::int32_t exportByteLimit = 1 << 30;

    RomImage rom;
    // The bytes of the last file laid out before its write, kept so that their memory serves the
    // next song.
    std::string laidOutFile;
    std::unique_ptr<MidiDevice> midiDevice = std::make_unique<NullMidiDevice>();
    MidiOut midiOut;
    SmfWriter smfWriter;
    // A sound kept in step with the ticks of a song that plays (not of an export), set by the
    // front end for the song's session; null: the MIDI path alone sounds.
    TickSound* tickSound = nullptr;

    SessionDisplay display;
    // False when nothing shows the track and song display, as in a headless export: the engines
    // then neither format nor write the cells they update at every tick and event.
    bool displayShown = true;
    // False for the workers of a batch export: a batch plays no song, and hundreds of writes of
    // the song status file at once would only cost time (each is a rename in one folder).
    bool songStatusFileWritten = true;

    // Replaces the output device; the old one is closed first if it is open.
    void setMidiDevice(std::unique_ptr<MidiDevice> device) {
        midiOut.close();
        midiDevice = std::move(device);
        midiOut.device = midiDevice.get();
    }

private:
    void connect() {
        midiOut.device = midiDevice.get();
        midiOut.writer = &smfWriter;
        resetTrackDisplay(display);
    }
};

} // namespace vemmo
