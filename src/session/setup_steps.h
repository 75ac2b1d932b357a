// The steps of a song's set-up that both engines take, in the order their set-ups call them.
#pragma once

#include "midi/midi_out.h"
#include "session/song_header.h"
#include "session/song_layout.h"
#include "session/track_state.h"

#include <cstdint>
#include <string>

namespace vemmo {

struct Player;

// The song-start values of a track's state; the fields a song does not reset keep theirs.
void resetTrackForSong(TrackState& track);

// Volume 127, centred bend, bend range 2, centred pan, no modulation and no sustain on `channel`.
void resetSongChannel(MidiOut& midi, int channel);

// The same for the drum channel, whose pan and sustain pedal are left alone.
void resetDrumChannel(MidiOut& midi);

// The start of a song's set-up both engines share: the instrument map back to its defaults, the
// MIDI output opened, the session's loop count, loop mark, pacing, stop request and tick reset
// (no note counted as sounding), the session playing,
// and the ROM opened (false when it cannot be read; the user has been told).
bool beginSongSetUp(Player& player);

// A song start's reset of the played slot `slot`: its track state, no program selected on the drum
// channel, and (when playing) the slot's channel.
void resetSlotForSong(Player& player, int slot);

// The end of the song start's resets: the beat count, and (when playing) the drum channel.
void finishSongResets(Player& player);

// Opens the ROM of the session; a failure is shown in a message box and kept as the session's
// failure.
bool openSessionRom(Player& player);

// Keeps `text` as the session's failure and shows it in a critical message box.
void failSession(Player& player, std::string text);

// What a song that reads at `offset`, past the end of the file, fails with.
std::string readPastEndFailure(std::int64_t offset);

// Whether the file lacks any of the `length` bytes at `offset` that the set-up needs; if so, the
// session fails with the first offset it lacks. An image cut short has pointers into what it
// lost: what a song reads there would be zeros, and the song would play on in them.
bool failsPastRomEnd(Player& player, std::int64_t offset, std::int64_t length);

// The line of the status file vemmo.xtt: track count, priority, header and instrument table.
std::string songStatusLine(const SongHeader& header);

// Writes vemmo.xtt into the request's status folder, unless the player writes no song status
// file; a failure is shown once until it changes.
void writeSongStatusFile(Player& player);

// Reads the request's instrument map unless it is ignored or none is named; a problem with the
// file is shown once until it changes, and the entries read before it stay.
void loadInstrumentMap(Player& player);

// Whether the set-up shows the song's layout: the request asks for it and a host is there to
// show it. The layout is built only then, so that a batch of exports pays nothing for it.
bool songLayoutWanted(const Player& player);

// What both engines put first in a layout: the song, its table, its entry and its header as the
// song header holds them so far.
SongLayout songLayoutStart(const Player& player);

// Shows the layout through the host, when it is wanted.
void showSongLayout(Player& player, const SongLayout& layout);

} // namespace vemmo
