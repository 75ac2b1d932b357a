// Reads back and lays out an exported file. The file is small beside the memory of any machine
// that plays it, so it is read whole, rearranged as a list of events and written whole.
#include "midi/smf_layout.h"

#include "util/text_file.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <map>

namespace vemmo {

namespace {

std::uint8_t byteAt(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint8_t>(bytes[at]);
}

std::uint32_t bigEndian(std::string_view bytes, std::size_t at, int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
        value = (value << 8) | byteAt(bytes, at + static_cast<std::size_t>(i));
    }
    return value;
}

// A variable-length quantity at `at` (moved past it); nothing when the bytes end inside it.
std::optional<std::uint32_t> readQuantity(std::string_view bytes, std::size_t& at,
                                          std::size_t end) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        if (at >= end) {
            return std::nullopt;
        }
        const std::uint8_t b = byteAt(bytes, at++);
        value = (value << 7) | (b & 0x7F);
        if ((b & 0x80) == 0) {
            return value;
        }
    }
    return std::nullopt;
}

void putQuantity(std::string& out, std::uint32_t value) {
    value &= 0x0FFFFFFF;
    if (value < 0x80) {
        // Most deltas of an export.
        out += static_cast<char>(value);
        return;
    }
    char groups[4];
    int count = 0;
    do {
        groups[count++] = static_cast<char>(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    for (int i = count - 1; i >= 0; --i) {
        out += static_cast<char>(groups[i] | (i > 0 ? 0x80 : 0));
    }
}

void putBigEndian(std::string& out, std::uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

void putMetaEvent(std::string& out, int type, std::string_view data) {
    out += '\xFF';
    out += static_cast<char>(type);
    putQuantity(out, static_cast<std::uint32_t>(data.size()));
    out += data;
}

std::string metaEvent(int type, std::string_view data) {
    std::string bytes;
    putMetaEvent(bytes, type, data);
    return bytes;
}

int channelDataBytes(int status) {
    const int kind = status & 0xF0;
    return kind == 0xC0 || kind == 0xD0 ? 1 : 2;
}

std::optional<SmfTrack> parseTrack(std::string_view bytes, std::size_t at, std::size_t end,
                                   std::string& error) {
    SmfTrack track;
    // Most events of an export are three-byte channel messages after a one-byte delta.
    track.events.reserve((end - at) / 4 + 1);
    std::int64_t tick = 0;
    int runningStatus = 0;
    while (at < end) {
        const auto delta = readQuantity(bytes, at, end);
        if (!delta || at >= end) {
            error = "a track ends inside an event";
            return std::nullopt;
        }
        tick += *delta;
        SmfEvent event;
        event.tick = static_cast<std::int32_t>(std::min<std::int64_t>(tick, INT32_MAX));
        const std::size_t begin = at;
        int status = byteAt(bytes, at);
        if (status == 0xFF || status == 0xF0 || status == 0xF7) {
            at += status == 0xFF ? 2 : 1;
            const auto length = at <= end ? readQuantity(bytes, at, end) : std::nullopt;
            if (!length || *length > end - at) {
                error = "a track ends inside an event";
                return std::nullopt;
            }
            at += *length;
            if (status == 0xFF && byteAt(bytes, begin + 1) == 0x2F) {
                track.endTick = event.tick;
                return track;
            }
            event.bytes.assign(bytes.substr(begin, at - begin));
        } else {
            if (status < 0x80) {
                if (runningStatus == 0) {
                    error = "a data byte comes without a status";
                    return std::nullopt;
                }
                status = runningStatus;
            } else {
                runningStatus = status;
                ++at;
            }
            const auto count = static_cast<std::size_t>(channelDataBytes(status));
            if (count > end - at) {
                error = "a track ends inside an event";
                return std::nullopt;
            }
            event.bytes = static_cast<char>(status);
            event.bytes.append(bytes.substr(at, count));
            at += count;
        }
        track.events.push_back(std::move(event));
    }
    error = "a track has no end";
    return std::nullopt;
}

void putTrack(std::string& out, const SmfTrack& track) {
    std::string body;
    body.reserve(track.events.size() * 5 + 16);
    std::int32_t last = 0;
    for (const SmfEvent& event : track.events) {
        putQuantity(body, static_cast<std::uint32_t>(std::max(event.tick - last, 0)));
        last = std::max(event.tick, last);
        body += event.bytes;
    }
    putQuantity(body, static_cast<std::uint32_t>(std::max(track.endTick - last, 0)));
    body += "\xFF\x2F";
    body += '\0';
    out += "MTrk";
    putBigEndian(out, static_cast<std::uint32_t>(body.size()), 4);
    out += body;
}

bool isTrackName(const SmfEvent& event) {
    return event.isMeta() && event.bytes.size() > 1 && event.bytes[1] == '\x03';
}

// Where events at `tick` go after the ones that close what came before: the track name and the
// note-offs at that tick.
std::size_t placeAt(const std::vector<SmfEvent>& events, std::int32_t tick) {
    std::size_t i = 0;
    while (i < events.size() &&
           (events[i].tick < tick ||
            (events[i].tick == tick && (events[i].isNoteOff() || isTrackName(events[i]))))) {
        ++i;
    }
    return i;
}

// The text of the marker event at a loop's start (`atStart`) or end in a style of markers.
std::string_view markerText(LoopMarkerStyle style, bool atStart) {
    if (style == LoopMarkerStyle::Brackets) {
        return atStart ? "[" : "]";
    }
    return atStart ? "loopStart" : "loopEnd";
}

// Controller 111, value 0, on `channel`.
std::string loopController(int channel) {
    return std::string{static_cast<char>(0xB0 + channel), '\x6F', '\0'};
}

// The events that mark a loop's start and end in `style`; controller 111 goes to every channel
// in `channels`.
std::pair<std::vector<std::string>, std::vector<std::string>>
loopMarkerEvents(LoopMarkerStyle style, const std::vector<int>& channels) {
    std::vector<std::string> atStart;
    std::vector<std::string> atEnd;
    switch (style) {
    case LoopMarkerStyle::LoopStart:
    case LoopMarkerStyle::Brackets:
        atStart.push_back(metaEvent(0x06, markerText(style, true)));
        atEnd.push_back(metaEvent(0x06, markerText(style, false)));
        break;
    case LoopMarkerStyle::Controller111:
        for (const int channel : channels) {
            atStart.push_back(loopController(channel));
        }
        break;
    case LoopMarkerStyle::None:
        break;
    }
    return {std::move(atStart), std::move(atEnd)};
}

// The events of loopMarkerEvents for the loop's start (`atStart`) or end, each after its delta,
// put straight into `out`: the first `markerTick` - `lastTick` ticks on (none when that is
// negative), the others at the same tick. `lastTick` moves on to the markers' tick.
void putLoopMarkers(std::string& out, LoopMarkerStyle style, bool atStart, std::uint16_t channels,
                    std::int32_t markerTick, std::int32_t& lastTick) {
    auto putDelta = [&] {
        putQuantity(out, static_cast<std::uint32_t>(std::max(markerTick - lastTick, 0)));
        lastTick = std::max(markerTick, lastTick);
    };
    switch (style) {
    case LoopMarkerStyle::LoopStart:
    case LoopMarkerStyle::Brackets:
        putDelta();
        putMetaEvent(out, 0x06, markerText(style, atStart));
        break;
    case LoopMarkerStyle::Controller111:
        for (int channel = 0; atStart && channel < 16; ++channel) {
            if ((channels >> channel) & 1) {
                putDelta();
                out += loopController(channel);
            }
        }
        break;
    case LoopMarkerStyle::None:
        break;
    }
}

std::vector<int> channelsInUse(const SmfTrack& track) {
    std::array<bool, 16> used{};
    for (const SmfEvent& event : track.events) {
        if (event.channel() >= 0) {
            used[static_cast<std::size_t>(event.channel())] = true;
        }
    }
    std::vector<int> channels;
    for (int channel = 0; channel < 16; ++channel) {
        if (used[static_cast<std::size_t>(channel)]) {
            channels.push_back(channel);
        }
    }
    return channels;
}

// Where an event of a track starts (its delta) and where its status byte is, and its tick.
struct EventPlace {
    std::size_t deltaAt = 0;
    std::size_t eventAt = 0;
    std::int32_t tick = 0;
    // The tick of the event before it; 0 for the first.
    std::int32_t tickBefore = 0;
};

// The track of a file with the header serializeSmf writes for one track: where its events begin
// and end; nothing for any other file.
std::optional<std::pair<std::size_t, std::size_t>> oneTrackBody(std::string_view bytes) {
    if (bytes.size() < 22 || bytes.substr(0, 4) != "MThd" || bigEndian(bytes, 4, 4) != 6 ||
        bigEndian(bytes, 8, 2) != 0 || bigEndian(bytes, 10, 2) != 1 ||
        bytes.substr(14, 4) != "MTrk") {
        return std::nullopt;
    }
    const std::size_t begin = 22;
    const std::size_t length = bigEndian(bytes, 18, 4);
    if (length > bytes.size() - begin) {
        return std::nullopt;
    }
    return std::pair{begin, begin + length};
}

// The file with the markers put in at the two places: the events between are copied as they
// stand, and only the deltas next to a marker are written anew, as putTrack counts them.
void putMarkedFile(std::string_view bytes, std::size_t begin, std::size_t end,
                   const EventPlace& startPlace, const EventPlace& stopPlace, const SmfLoop& loop,
                   LoopMarkerStyle style, std::uint16_t channels, std::string& out) {
    out.clear();
    out.reserve(end + 64);
    out.append(bytes.substr(0, 18));
    out.append(4, '\0');
    std::size_t copied = begin;
    std::int32_t lastTick = 0;
    // Copies the events before `place`, puts the markers, then the delta of the event there.
    auto insert = [&](const EventPlace& place, std::int32_t markerTick, bool atStart,
                      bool eventFollows) {
        if (place.deltaAt >= copied) {
            out.append(bytes.substr(copied, place.deltaAt - copied));
            lastTick = std::max(lastTick, place.tickBefore);
            copied = place.deltaAt;
        }
        putLoopMarkers(out, style, atStart, channels, markerTick, lastTick);
        if (eventFollows) {
            putQuantity(out, static_cast<std::uint32_t>(std::max(place.tick - lastTick, 0)));
            lastTick = std::max(place.tick, lastTick);
            copied = place.eventAt;
        }
    };
    const bool sameEvent = startPlace.deltaAt == stopPlace.deltaAt;
    if (startPlace.deltaAt <= stopPlace.deltaAt) {
        insert(startPlace, loop.startTick, true, !sameEvent);
        insert(stopPlace, loop.endTick, false, true);
    } else {
        // A loop that ends before it starts: the end's markers come first, as in markLoop.
        insert(stopPlace, loop.endTick, false, true);
        insert(startPlace, loop.startTick, true, true);
    }
    out.append(bytes.substr(copied, end - copied));
    const auto length = static_cast<std::uint32_t>(out.size() - 22);
    for (int i = 0; i < 4; ++i) {
        out[18 + static_cast<std::size_t>(i)] = static_cast<char>((length >> (8 * (3 - i))) & 0xFF);
    }
}

// One event of a file written as serializeSmf writes, read from `at` (moved past it): its tick
// (`tick` moved on by its delta), whether it closes what came before (a note-off, the track
// name) and whether it is the end of track. False for bytes serializeSmf would not write.
struct ReadEvent {
    std::size_t deltaAt = 0;
    std::size_t eventAt = 0;
    bool closes = false;
    bool endOfTrack = false;
    // The channel of a channel message; -1 for any other event.
    int channel = -1;
};

bool readCanonicalEvent(std::string_view bytes, std::size_t& at, std::size_t end,
                        std::int64_t& tick, ReadEvent& event) {
    if (at >= end) {
        return false;
    }
    event.deltaAt = at;
    const std::uint8_t first = byteAt(bytes, at);
    if (first < 0x80) {
        // Most deltas of an export are one byte.
        tick += first;
        ++at;
    } else {
        if (first == 0x80) {
            return false; // a delta longer than it needs to be
        }
        const auto delta = readQuantity(bytes, at, end);
        if (!delta) {
            return false;
        }
        tick += *delta;
    }
    if (at >= end || tick > INT32_MAX) {
        return false;
    }
    event.eventAt = at;
    event.closes = false;
    event.endOfTrack = false;
    event.channel = -1;
    const int status = byteAt(bytes, at);
    if (status == 0xFF || status == 0xF0 || status == 0xF7) {
        at += status == 0xFF ? 2 : 1;
        const auto size = at <= end ? readQuantity(bytes, at, end) : std::nullopt;
        if (!size || *size > end - at) {
            return false;
        }
        at += *size;
        if (status == 0xFF && byteAt(bytes, event.eventAt + 1) == 0x2F) {
            // The end of track, last.
            event.endOfTrack = true;
            return at - event.eventAt == 3 && at == end;
        }
        event.closes = status == 0xFF && byteAt(bytes, event.eventAt + 1) == 0x03;
        return true;
    }
    if (status < 0x80) {
        return false; // running status
    }
    const auto count = static_cast<std::size_t>(channelDataBytes(status));
    if (count + 1 > end - at) {
        return false;
    }
    const int kind = status & 0xF0;
    event.closes = count == 2 && (kind == 0x80 || (kind == 0x90 && byteAt(bytes, at + 2) == 0));
    event.channel = status & 0x0F;
    at += count + 1;
    return true;
}

// Whether markers at `tick` go before `event` at `eventTick`: they go after everything earlier
// and after what closes the tick before them.
bool markerGoesBefore(std::int32_t eventTick, bool closes, std::int32_t tick) {
    return !(eventTick < tick || (eventTick == tick && closes));
}

// The loop of a one-track file marked as markLoop and serializeSmf would mark and write it, but
// by copying the bytes between the markers: the file is read once, and no event is built. Only
// for a file written as serializeSmf writes (shortest deltas, no running status, a header of six
// bytes, the end of track last); false for any other, which the list of events then handles.
bool markLoopInFile(std::string_view bytes, const SmfLoop& loop, LoopMarkerStyle style,
                    std::string& out) {
    const auto body = oneTrackBody(bytes);
    if (!body) {
        return false;
    }
    const auto [begin, end] = *body;
    std::optional<EventPlace> start;
    std::optional<EventPlace> stop;
    std::uint16_t channels = 0;
    std::int64_t tick = 0;
    std::int32_t tickBefore = 0;
    std::size_t at = begin;
    ReadEvent event;
    while (true) {
        if (!readCanonicalEvent(bytes, at, end, tick, event)) {
            return false;
        }
        if (event.endOfTrack) {
            break;
        }
        if (event.channel >= 0) {
            channels = static_cast<std::uint16_t>(channels | (1u << event.channel));
        }
        const auto eventTick = static_cast<std::int32_t>(tick);
        const EventPlace place{event.deltaAt, event.eventAt, eventTick, tickBefore};
        if (!start && markerGoesBefore(eventTick, event.closes, loop.startTick)) {
            start = place;
        }
        if (!stop && markerGoesBefore(eventTick, event.closes, loop.endTick)) {
            stop = place;
        }
        tickBefore = eventTick;
    }
    const auto endTick = static_cast<std::int32_t>(tick);
    // The end of track stands for the place after the last event.
    const EventPlace last{event.deltaAt, event.eventAt, std::max(endTick, loop.endTick),
                          tickBefore};
    putMarkedFile(bytes, begin, end, start.value_or(last), stop.value_or(last), loop, style,
                  channels, out);
    return true;
}

// The place of the markers at `tick` in a file the writer holds, as markLoopInFile finds it, but
// reading only from where the tick starts: the events before have earlier ticks.
std::optional<EventPlace> heldPlaceAt(std::string_view bytes, std::size_t begin, std::size_t end,
                                      const std::vector<SmfTickStart>& starts, std::int32_t tick,
                                      std::int32_t loopEndTick) {
    const auto next = std::lower_bound(
        starts.begin(), starts.end(), tick,
        [](const SmfTickStart& start, std::int32_t value) { return start.tick < value; });
    std::size_t at = begin;
    std::int32_t tickBefore = 0;
    if (next != starts.begin()) {
        // After the last start, its tick's events lead to the end of track.
        const auto from = next == starts.end() ? next - 1 : next;
        at = from->offset;
        tickBefore = from == starts.begin() ? 0 : (from - 1)->tick;
        if (at < begin || at >= end) {
            return std::nullopt;
        }
    }
    std::int64_t now = tickBefore;
    ReadEvent event;
    while (true) {
        if (!readCanonicalEvent(bytes, at, end, now, event)) {
            return std::nullopt;
        }
        const auto eventTick = static_cast<std::int32_t>(now);
        if (event.endOfTrack) {
            return EventPlace{event.deltaAt, event.eventAt, std::max(eventTick, loopEndTick),
                              tickBefore};
        }
        if (markerGoesBefore(eventTick, event.closes, tick)) {
            return EventPlace{event.deltaAt, event.eventAt, eventTick, tickBefore};
        }
        tickBefore = eventTick;
    }
}

// markLoopInFile for a file the writer still holds: its tick starts lead to the two places and
// it noted the channels, so that only the events of the loop's two ticks are read.
bool markLoopInHeldFile(std::string_view bytes, const std::vector<SmfTickStart>& starts,
                        std::uint16_t channels, const SmfLoop& loop, LoopMarkerStyle style,
                        std::string& out) {
    const auto body = oneTrackBody(bytes);
    if (!body) {
        return false;
    }
    const auto [begin, end] = *body;
    const auto start = heldPlaceAt(bytes, begin, end, starts, loop.startTick, loop.endTick);
    const auto stop = heldPlaceAt(bytes, begin, end, starts, loop.endTick, loop.endTick);
    if (!start || !stop) {
        return false;
    }
    putMarkedFile(bytes, begin, end, *start, *stop, loop, style, channels, out);
    return true;
}

// The file laid out as `layout` asks, into `out`; the problem, naming the file at `path`, when
// its bytes are not what an export writes.
std::optional<std::string> layOutBytes(std::string_view bytes,
                                       const std::vector<SmfTickStart>* tickStarts,
                                       std::uint16_t channels, const std::string& path,
                                       const SmfLayout& layout, std::string& out) {
    if (layout.format == 0 && layout.loop && layout.markers != LoopMarkerStyle::None) {
        // The common case, a loop to mark in the one track, needs no list of events.
        if (tickStarts != nullptr &&
            markLoopInHeldFile(bytes, *tickStarts, channels, *layout.loop, layout.markers, out)) {
            return std::nullopt;
        }
        if (markLoopInFile(bytes, *layout.loop, layout.markers, out)) {
            return std::nullopt;
        }
    }
    std::string error;
    auto file = parseSmf(bytes, error);
    if (!file || file->format != 0 || file->tracks.size() != 1) {
        return "The MIDI file could not be read back: " + path + ": " +
               (file ? std::string("not one track") : error);
    }
    SmfTrack& track = file->tracks[0];
    if (layout.loop && layout.markers != LoopMarkerStyle::None) {
        markLoop(track, *layout.loop, layout.markers);
    }
    if (layout.format == 1) {
        *file = splitByChannel(track, file->division, layout.channelNames);
    }
    out = serializeSmf(*file);
    return std::nullopt;
}

} // namespace

std::optional<LoopMarkerStyle> loopMarkerStyleNamed(std::string_view name) {
    if (name == "loopstart") {
        return LoopMarkerStyle::LoopStart;
    }
    if (name == "brackets") {
        return LoopMarkerStyle::Brackets;
    }
    if (name == "cc111") {
        return LoopMarkerStyle::Controller111;
    }
    if (name == "none") {
        return LoopMarkerStyle::None;
    }
    return std::nullopt;
}

int SmfEvent::channel() const {
    if (bytes.empty()) {
        return -1;
    }
    const int status = static_cast<unsigned char>(bytes[0]);
    return status >= 0x80 && status < 0xF0 ? (status & 0x0F) : -1;
}

bool SmfEvent::isNoteOff() const {
    if (bytes.size() < 3) {
        return false;
    }
    const int kind = static_cast<unsigned char>(bytes[0]) & 0xF0;
    return kind == 0x80 || (kind == 0x90 && bytes[2] == 0);
}

std::optional<SmfFile> parseSmf(std::string_view bytes, std::string& error) {
    if (bytes.size() < 14 || bytes.substr(0, 4) != "MThd" || bigEndian(bytes, 4, 4) < 6) {
        error = "no Standard MIDI File header";
        return std::nullopt;
    }
    SmfFile file;
    file.format = static_cast<int>(bigEndian(bytes, 8, 2));
    const auto trackCount = bigEndian(bytes, 10, 2);
    file.division = static_cast<int>(bigEndian(bytes, 12, 2));
    std::size_t at = 8 + bigEndian(bytes, 4, 4);
    for (std::uint32_t i = 0; i < trackCount; ++i) {
        if (at + 8 > bytes.size() || bytes.substr(at, 4) != "MTrk") {
            error = "track " + std::to_string(i + 1) + " is missing";
            return std::nullopt;
        }
        const std::size_t length = bigEndian(bytes, at + 4, 4);
        at += 8;
        if (length > bytes.size() - at) {
            error = "track " + std::to_string(i + 1) + " is cut short";
            return std::nullopt;
        }
        auto track = parseTrack(bytes, at, at + length, error);
        if (!track) {
            return std::nullopt;
        }
        file.tracks.push_back(std::move(*track));
        at += length;
    }
    return file;
}

std::string serializeSmf(const SmfFile& file) {
    std::string out = "MThd";
    putBigEndian(out, 6, 4);
    putBigEndian(out, static_cast<std::uint32_t>(file.format), 2);
    putBigEndian(out, static_cast<std::uint32_t>(file.tracks.size()), 2);
    putBigEndian(out, static_cast<std::uint32_t>(file.division), 2);
    for (const SmfTrack& track : file.tracks) {
        putTrack(out, track);
    }
    return out;
}

double smfSecondsAt(const SmfFile& file, std::int32_t tick) {
    std::map<std::int32_t, std::uint32_t> tempos;
    for (const SmfTrack& track : file.tracks) {
        for (const SmfEvent& event : track.events) {
            if (event.isMeta() && event.bytes.size() == 6 && event.bytes[1] == '\x51') {
                // A later event of the same tick wins, as a player would leave it.
                tempos[event.tick] = bigEndian(event.bytes, 3, 3);
            }
        }
    }
    const double division = file.division > 0 ? file.division : 48;
    double seconds = 0.0;
    std::int32_t at = 0;
    std::uint32_t microseconds = 500000;
    for (const auto& [when, tempo] : tempos) {
        if (when >= tick) {
            break;
        }
        seconds += (when - at) * microseconds / 1e6 / division;
        at = when;
        microseconds = tempo;
    }
    return seconds + (tick - at) * microseconds / 1e6 / division;
}

bool needsLayout(const SmfLayout& layout) {
    return (layout.loop && layout.markers != LoopMarkerStyle::None) || layout.format == 1;
}

void markLoop(SmfTrack& track, const SmfLoop& loop, LoopMarkerStyle style) {
    if (style == LoopMarkerStyle::None) {
        return;
    }
    auto [atStart, atEnd] = loopMarkerEvents(style, channelsInUse(track));
    // One pass into a new list: the events are moved, never shifted.
    const std::size_t startAt = placeAt(track.events, loop.startTick);
    const std::size_t endAt = placeAt(track.events, loop.endTick);
    std::vector<SmfEvent> events;
    events.reserve(track.events.size() + atStart.size() + atEnd.size());
    auto put = [&](std::int32_t tick, std::vector<std::string>& bytes) {
        for (std::string& b : bytes) {
            events.push_back(SmfEvent{tick, std::move(b)});
        }
    };
    for (std::size_t i = 0; i <= track.events.size(); ++i) {
        if (i == startAt) {
            put(loop.startTick, atStart);
        }
        if (i == endAt) {
            put(loop.endTick, atEnd);
        }
        if (i < track.events.size()) {
            events.push_back(std::move(track.events[i]));
        }
    }
    track.events = std::move(events);
    track.endTick = std::max(track.endTick, loop.endTick);
}

SmfFile splitByChannel(const SmfTrack& track, int division,
                       const std::array<std::string, 16>& channelNames) {
    SmfFile file;
    file.format = 1;
    file.division = division;
    SmfTrack& tempoTrack = file.tracks.emplace_back();
    tempoTrack.endTick = track.endTick;
    const std::vector<int> channels = channelsInUse(track);
    std::array<std::size_t, 16> trackOf{};
    for (const int channel : channels) {
        trackOf[static_cast<std::size_t>(channel)] = file.tracks.size();
        SmfTrack& channelTrack = file.tracks.emplace_back();
        channelTrack.endTick = track.endTick;
        const std::string& name = channelNames[static_cast<std::size_t>(channel)];
        channelTrack.events.push_back(SmfEvent{
            0, metaEvent(0x03, name.empty() ? "Channel " + std::to_string(channel + 1) : name)});
    }
    for (const SmfEvent& event : track.events) {
        const int channel = event.channel();
        SmfTrack& to =
            channel < 0 ? file.tracks[0] : file.tracks[trackOf[static_cast<std::size_t>(channel)]];
        to.events.push_back(event);
    }
    return file;
}

std::optional<std::string> layOutSmfFile(const std::string& path, const SmfLayout& layout) {
    std::string error;
    const auto bytes = readWholeFile(path, error);
    if (!bytes) {
        return "The MIDI file could not be read back: " + error;
    }
    std::string out;
    if (auto problem = layOutBytes(*bytes, nullptr, 0, path, layout, out)) {
        return problem;
    }
    if (!writeWholeFile(path, out, error)) {
        return "The MIDI file could not be written: " + error;
    }
    return std::nullopt;
}

std::optional<std::string> layOutHeldSmfFile(const SmfHeldFile& held, const std::string& path,
                                             const SmfLayout& layout, std::string& out) {
    return layOutBytes(held.bytes, held.tickStarts, held.channels, path, layout, out);
}

} // namespace vemmo
