// The start of a GBA song: from the song table entry to the song header, the instrument table and
// the tracks' start positions, with the per-track state, the MIDI channels, the voice table and
// the status file prepared. The pieces the GB set-up shares are declared here too.
#pragma once

#include "gba/song_header.h"
#include "gba/track_state.h"
#include "midi/midi_out.h"

#include <cstdint>
#include <string>

namespace vemmo {

struct Program;

enum class SongStart {
    Playable,
    // No valid header pointer, or no track: the session runs no tick and ends as usual.
    NotPlayable,
    // The ROM file could not be read; the session's failure says why and has been shown.
    Failed,
};

// Performs the set-up of the GBA song that the window's song table offset and song number name.
SongStart setUpGbaSong(Program& program);

// The length values of the wait and note commands.
void fillLengthTable(LengthTable& lengths);

// The song-start values of a track's state; the fields a song does not reset keep theirs.
void resetTrackForSong(TrackState& track);

// Volume 127, centred bend, bend range 2, centred pan, no modulation and no sustain on `channel`.
void resetSongChannel(MidiOut& midi, int channel);

// The same for the drum channel, whose pan and sustain pedal are left alone.
void resetDrumChannel(MidiOut& midi);

// The start of a song's set-up both engines share: the instrument map back to its defaults, the
// MIDI output opened, the session's loop count, stop request and tick reset, the session playing,
// and the ROM opened (false when it cannot be read; the user has been told).
bool beginSongSetUp(Program& program);

// A song start's reset of the played slot `slot`: its track state, no program selected on the drum
// channel, and (when playing) the slot's channel.
void resetSlotForSong(Program& program, int slot);

// The end of the song start's resets: the beat count, and (when playing) the drum channel.
void finishSongResets(Program& program);

// The song table offset (ttable) and the song number (tstart) of the window, as numbers.
double songTableValue(const Program& program);
double songNumberValue(const Program& program);

// Opens the ROM of the session; a failure is shown in a message box and kept as the session's
// failure.
bool openSessionRom(Program& program);

// The line of the status file vemmo.xtt: track count, priority, header and instrument table.
std::string songStatusLine(const SongHeader& header);

// Writes vemmo.xtt into the base folder, unless the program writes no song status file; a
// failure is shown once until it changes.
void writeSongStatusFile(Program& program);

// Reads the game's instrument map unless "Ignore MIDI MAP" is checked or no map file is named; a
// problem with the file is shown once until it changes, and the entries read before it stay.
void loadInstrumentMap(Program& program);

// The voice kinds of the song's instrument table overrule the programs of the instrument map.
void applyVoiceKinds(Program& program);

} // namespace vemmo
