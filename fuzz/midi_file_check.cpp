/*
 * Walks the bytes of a MIDI file once, front to back, and returns the first thing that is wrong,
 * or nothing. The fixed header and the track length are checked first, because the event loop
 * relies on the track ending exactly where the file ends. The loop then reads a delta time and one
 * event per turn, with the running status carried from turn to turn. It succeeds only at an empty
 * end event on the last byte; faults in events are reported by the offset where the event's delta
 * time starts.
 */
#include "midi_file_check.h"

#include <cstdint>

namespace vemmo::fuzzing {
namespace {

// next() and bigEndian() check no bounds, so a caller first proves that the bytes are there, with
// left() or by comparing `at` with the end. left() subtracts unsigned values, so `at` must never
// pass data.size().
struct Bytes {
    std::string_view data;
    std::size_t at = 0;

    bool left(std::size_t count) const { return data.size() - at >= count; }
    std::uint8_t next() { return static_cast<std::uint8_t>(data[at++]); }
    std::uint32_t bigEndian(int count) {
        std::uint32_t value = 0;
        for (int i = 0; i < count; ++i) {
            value = value << 8 | next();
        }
        return value;
    }
};

// A variable-length quantity of at most 4 bytes, as delta times and lengths are written.
std::optional<std::uint32_t> quantity(Bytes& in, std::size_t end) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        if (in.at >= end) {
            return std::nullopt;
        }
        const std::uint8_t byte = in.next();
        // Each byte adds its low 7 bits, high group first: 81 48 gives 1 * 128 + 72 = 200.
        value = value << 7 | (byte & 0x7F);
        if ((byte & 0x80) == 0) {
            return value;
        }
    }
    return std::nullopt;
}

std::string at(std::size_t offset, const std::string& what) {
    return "byte " + std::to_string(offset) + ": " + what;
}

} // namespace

std::optional<std::string> midiFileProblem(std::string_view data) {
    Bytes in{data};
    if (!in.left(14) || data.substr(0, 4) != "MThd") {
        return "no header chunk";
    }
    in.at = 4;
    // The reads move the position on, so their order is the header's field order: length, format,
    // track count, division.
    if (in.bigEndian(4) != 6 || in.bigEndian(2) != 0 || in.bigEndian(2) != 1 ||
        in.bigEndian(2) != 48) {
        return "the header is not format 0, one track, 48 ticks to the quarter note";
    }
    if (!in.left(8) || data.substr(14, 4) != "MTrk") {
        return "no track chunk after the header";
    }
    in.at = 18;
    const std::uint32_t length = in.bigEndian(4);
    // 22 is the 14-byte header plus the 8 bytes of the track chunk's tag and length; left(8) above
    // keeps the subtraction from wrapping.
    if (data.size() - 22 != length) {
        return "the track length " + std::to_string(length) + " does not match the " +
               std::to_string(data.size() - 22) + " bytes after it";
    }
    const std::size_t end = data.size();
    int runningStatus = 0;
    while (true) {
        if (in.at >= end) {
            return "the track ends without its end event";
        }
        const std::size_t eventStart = in.at;
        if (!quantity(in, end)) {
            return at(eventStart, "a broken delta time");
        }
        if (in.at >= end) {
            return at(eventStart, "a delta time without an event");
        }
        // Only looked at, not taken: under running status this byte is already the event's first
        // data byte and must stay for the loop below.
        int status = static_cast<std::uint8_t>(data[in.at]);
        if (status >= 0x80) {
            ++in.at;
        } else if (runningStatus == 0) {
            return at(eventStart, "a data byte without a status");
        } else {
            status = runningStatus;
        }
        if (status == 0xFF) {
            if (in.at >= end) {
                return at(eventStart, "a meta event without a type");
            }
            const std::uint8_t type = in.next();
            const auto size = quantity(in, end);
            if (!size || end - in.at < *size) {
                return at(eventStart, "a meta event longer than the track");
            }
            if (type == 0x51 && *size != 3) {
                return at(eventStart, "a tempo event that is not 3 bytes");
            }
            // The payload is skipped before the end test, so in.at == end means that nothing
            // follows the end event.
            in.at += *size;
            if (type == 0x2F) {
                return *size == 0 && in.at == end
                           ? std::nullopt
                           : std::optional<std::string>(at(eventStart, "a misplaced end event"));
            }
            // Meta and system exclusive events cancel running status, so the next event must bring
            // its own status byte.
            runningStatus = 0;
        } else if (status == 0xF0 || status == 0xF7) {
            const auto size = quantity(in, end);
            if (!size || end - in.at < *size) {
                return at(eventStart, "a system exclusive event longer than the track");
            }
            in.at += *size;
            runningStatus = 0;
        } else if (status > 0xF0) {
            return at(eventStart, "a status byte that a file cannot hold");
        } else {
            const int kind = status & 0xF0;
            // Program change (0xC0) and channel pressure (0xD0) carry one data byte, the other
            // channel events two.
            const std::size_t dataBytes = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
            if (end - in.at < dataBytes) {
                return at(eventStart, "a channel event cut off by the end of the track");
            }
            for (std::size_t i = 0; i < dataBytes; ++i) {
                if (in.next() >= 0x80) {
                    return at(eventStart, "a data byte of 0x80 or more");
                }
            }
            runningStatus = status;
        }
    }
}

} // namespace vemmo::fuzzing
