// What both cartridge formats do alike with a song: its byte streams (one per track, one per
// shared subroutine), song-wide labels resolved once the song's place in the image is known, and
// the check that every track keeps time: bar lines on bar boundaries, and all tracks looping (or
// ending) together.
#pragma once

#include "make_demo/source_text.h"

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace vemmo::demo {

// One step of a stream as far as time is concerned.
struct TimeItem {
    enum class Kind {
        Units,   // a wait of `value` length units
        Scale,   // the rule that turns units into ticks changes to `value`
        Label,   // `label` is defined here
        Call,    // the subroutine at `label` runs here
        Return,  // a subroutine returns
        Jump,    // the stream goes on at `label`, for ever
        Repeat,  // the stream goes back to `label` until the part has run `value` times
        End,     // the song ends
        BarLine, // a bar begins here
    };
    Kind kind = Kind::Units;
    int value = 0;
    std::string label;
    SourcePlace place;
};

// A pointer to a label, written into the stream's bytes once the song is placed.
struct Fixup {
    std::size_t at = 0;
    std::string label;
    SourcePlace place;
};

struct Stream {
    std::string name;
    bool isSubroutine = false;
    SourcePlace place;
    std::vector<std::uint8_t> bytes;
    std::vector<Fixup> fixups;
    std::vector<TimeItem> items;
};

struct LabelPlace {
    std::size_t stream = 0;
    std::size_t byteOffset = 0;
    std::size_t item = 0;
    SourcePlace place;
};

struct SongCode {
    std::string title;
    SourcePlace place;
    // Tracks first, in header order, then the subroutine blocks.
    std::vector<Stream> streams;
    std::map<std::string, LabelPlace> labels;
    // Ticks of one bar; 0 when the song states no meter.
    int barTicks = 0;
    // The kinds of command the song's streams use, named by the writer ("tie", "repeat pan").
    std::set<std::string> features;

    // Defines `name` at the current end of stream `stream`.
    void defineLabel(std::size_t stream, const std::string& name, const SourcePlace& place);
    // Offset of each stream's first byte within the song's code, streams laid end to end.
    std::vector<std::size_t> streamOffsets() const;
    std::size_t codeSize() const;
};

// How one stream's waits become ticks.
struct TickRule {
    // The scale in force at the start of every track.
    int initialScale = 0;
    // Ticks of a wait of `units` at `scale`; throws, naming the place, when they have none.
    std::function<int(int units, int scale, const SourcePlace& place)> ticks;
};

// Where a track's time leads: for ever round a loop, or to the end of the song.
struct TrackTiming {
    bool loops = false;
    // Ticks at which the loop goes back (or the song ends), and where the loop starts again.
    long long endTick = 0;
    long long loopStartTick = 0;
};

// A block of a song file: a track (in header order) or a subroutine shared by the tracks.
struct SongBlock {
    bool isSubroutine = false;
    std::string name;
    SourcePlace place;
    std::vector<SourceLine> lines;
};

struct SongSource {
    std::string title;
    SourcePlace place;
    int barTicks = 0;
    // The format's own song settings, by their first word.
    std::map<std::string, SourceLine> settings;
    // The tracks in file order, then the subroutines.
    std::vector<SongBlock> blocks;
};

// Splits a song file into its settings (the lines before the first block: "song", "meter" and
// the words in `settingWords`) and its "track" and "sub" blocks.
SongSource readSongSource(const std::vector<SourceLine>& lines,
                          const std::vector<std::string>& settingWords);

// A new song code with stream i for block i; a subroutine's name is the label of its start.
SongCode startSongCode(const SongSource& source);

// A line "name:" defines a label.
bool isLabelLine(const SourceLine& line);

// Walks every track through its calls, checks the bar lines, and checks that all tracks share
// one timing; the first fault is thrown with its place.
std::vector<TrackTiming> checkSongTiming(const SongCode& song, const TickRule& rule);

// The song's code with every label pointer filled in: `pointer(offset, place)` gives the bytes of
// a pointer to the given offset within the code.
std::vector<std::uint8_t>
linkSong(const SongCode& song,
         const std::function<std::vector<std::uint8_t>(std::size_t offset, const SourcePlace&)>&
             pointer);

// "bar 3, beat 2" for a tick, for messages about timing.
std::string musicalTime(long long tick, int barTicks);

} // namespace vemmo::demo
