// The last step of an export: the file the session wrote (format 0, one track, events in the
// order they were produced) read back and laid out as asked: the song's loop marked, and one
// track per MIDI channel for format 1.
#pragma once

#include "midi/smf_writer.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vemmo {

// How a loop is marked in an exported file.
enum class LoopMarkerStyle {
    // "loopStart" and "loopEnd" marker events.
    LoopStart,
    // "[" and "]" marker events.
    Brackets,
    // Controller 111, value 0, at the loop's start on every channel in use.
    Controller111,
    None,
};

// The command-line names: "loopstart", "brackets", "cc111", "none".
std::optional<LoopMarkerStyle> loopMarkerStyleNamed(std::string_view name);

struct SmfEvent {
    std::int32_t tick = 0;
    // The event after its delta time: a channel message, or FF type length data, or F0/F7
    // length data.
    std::string bytes;

    bool isMeta() const { return !bytes.empty() && static_cast<unsigned char>(bytes[0]) == 0xFF; }
    // The channel of a channel message; -1 for any other event.
    int channel() const;
    bool isNoteOff() const;
};

struct SmfTrack {
    // In file order; the end of track is not among them.
    std::vector<SmfEvent> events;
    std::int32_t endTick = 0;
};

struct SmfFile {
    int format = 0;
    int division = 48;
    std::vector<SmfTrack> tracks;
};

// Reads the bytes of a Standard MIDI File; nothing, and why in `error`, when they are not one.
std::optional<SmfFile> parseSmf(std::string_view bytes, std::string& error);
std::string serializeSmf(const SmfFile& file);

// Seconds from the start of the file to `tick`, by the tempo events of its tracks (500,000
// microseconds a quarter note before the first).
double smfSecondsAt(const SmfFile& file, std::int32_t tick);

struct SmfLoop {
    std::int32_t startTick = 0;
    std::int32_t endTick = 0;
};

struct SmfLayout {
    std::optional<SmfLoop> loop;
    LoopMarkerStyle markers = LoopMarkerStyle::LoopStart;
    // 0: one track; 1: tempo, markers and the name, then one track per channel in use.
    int format = 0;
    // The name of each channel's track in a format-1 file; "Channel N" where empty.
    std::array<std::string, 16> channelNames{};
};

// Whether the file the session wrote has to be laid out again: a loop to mark, or format 1.
bool needsLayout(const SmfLayout& layout);

// Marks the loop in a one-track file: the marker events (or controllers) at the loop's start and
// end, each after the note-offs of its tick, so that what lies between them is what repeats.
void markLoop(SmfTrack& track, const SmfLoop& loop, LoopMarkerStyle style);

// The one track split into a tempo track (the meta events) and one track per channel in use.
SmfFile splitByChannel(const SmfTrack& track, int division,
                       const std::array<std::string, 16>& channelNames);

// Rewrites the format-0 file at `path` as the layout asks, whole or not at all. The problem,
// naming the file, when it fails.
std::optional<std::string> layOutSmfFile(const std::string& path, const SmfLayout& layout);

// The same for a file the writer still holds: the laid-out bytes go to `out` (whose memory a
// caller may keep from file to file), to be written in place of the held ones. The problem,
// naming `path`, when the bytes are not a file the writer writes.
std::optional<std::string> layOutHeldSmfFile(const SmfHeldFile& held, const std::string& path,
                                             const SmfLayout& layout, std::string& out);

} // namespace vemmo
