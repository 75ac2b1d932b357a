// The Standard MIDI File writer of an export: format 0, one track, events stamped with the
// session tick.
#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vemmo {

// Where the events of a tick begin in the file: the delta of the first event written after the
// tick moved on.
struct SmfTickStart {
    std::int32_t tick = 0;
    std::uint32_t offset = 0;
};

// A file the writer still holds whole in its buffer, with what it noted while writing it, so
// that the loop markers can be put in without the file being read back or its events parsed.
struct SmfHeldFile {
    std::string_view bytes;
    // In file order; null when the file's ticks went back or past what an int32 counts.
    const std::vector<SmfTickStart>* tickStarts = nullptr;
    // Bit N set: channel N has a message in the file.
    std::uint16_t channels = 0;
};

class SmfWriter {
public:
    SmfWriter() = default;
    SmfWriter(const SmfWriter&) = delete;
    SmfWriter& operator=(const SmfWriter&) = delete;
    ~SmfWriter();

    // Session tick of the event being written; the session sets it after every tick.
    std::int32_t eventTick = 0;
    std::int32_t lastEventTick = 0;
    // Bytes written after the track's length field.
    std::int32_t trackLength = 0;
    std::int32_t lengthFieldPosition = 0;

    // Creates (or empties) the file and writes the 14-byte header. False when it cannot be
    // created; error() then names the path and the reason.
    bool beginFile(const std::string& path, int format, int division, int trackCount);
    void beginTrack(std::string_view name);
    // A channel message of three or two bytes after its delta time. Inline: every note of an
    // export comes through here, most of them in the tick of the event before or the next one.
    [[gnu::always_inline]] void writeEvent(int status, int data1, int data2) {
        channelUsed_[status & 15] = 1;
        // Most events share the tick of the one before.
        if (eventTick == lastEventTick && used_ + 4 <= room_) {
            std::uint8_t* out = buffer_.data() + used_;
            out[0] = 0;
            out[1] = static_cast<std::uint8_t>(status);
            out[2] = static_cast<std::uint8_t>(data1);
            out[3] = static_cast<std::uint8_t>(data2);
            used_ += 4;
            trackLength += 4;
            return;
        }
        if (std::uint8_t* out = shortDeltaPlace(4)) {
            out[1] = static_cast<std::uint8_t>(status);
            out[2] = static_cast<std::uint8_t>(data1);
            out[3] = static_cast<std::uint8_t>(data2);
            return;
        }
        writeEventAnyDelta(status, data1, data2, 3);
    }
    // Room for `bytes` bytes of channel messages of three bytes, each after a delta of 0, in the
    // tick of the event before: null when the tick moved on or the buffer lacks the room. The
    // caller writes the messages there and counts them with commitSameTick.
    [[gnu::always_inline]] std::uint8_t* sameTickRoom(std::size_t bytes) {
        if (eventTick != lastEventTick || used_ + bytes > room_) {
            return nullptr;
        }
        return buffer_.data() + used_;
    }
    // Counts `bytes` bytes written at sameTickRoom, messages of channel `channel`.
    [[gnu::always_inline]] void commitSameTick(int channel, std::size_t bytes) {
        if (bytes == 0) {
            return;
        }
        channelUsed_[channel & 15] = 1;
        used_ += bytes;
        trackLength += static_cast<std::int32_t>(bytes);
    }
    void writeEvent2(int status, int data1) {
        channelUsed_[status & 15] = 1;
        if (std::uint8_t* out = shortDeltaPlace(3)) {
            out[1] = static_cast<std::uint8_t>(status);
            out[2] = static_cast<std::uint8_t>(data1);
            return;
        }
        writeEventAnyDelta(status, data1, 0, 2);
    }
    // Tempo value t of the song's tempo command: 60,000,000 / (2 t) microseconds per quarter
    // note. 0 writes nothing; a value whose microseconds do not fit three bytes writes 0xFFFFFF.
    void writeTempo(int t);
    // A tempo event of the given microseconds per quarter note, limited to 1 to 0xFFFFFF.
    void writeTempoMicroseconds(std::int64_t microseconds);
    // Writes the end of track and the track's length. A file that fits the buffer stays held
    // there until it is closed.
    void endTrack();
    // The whole file, after endTrack, when it is still held in the buffer and no write failed.
    std::optional<SmfHeldFile> heldFile() const;
    // Closes the file. False when any write since beginFile failed; error() says why.
    bool closeFile();
    // Closes a held file with `bytes` written in place of the bytes held.
    bool closeFileWith(std::string_view bytes);
    // Closes and deletes a file that is not to be kept, such as one whose writes failed.
    void discardFile();

    bool isOpen() const { return file_ != nullptr; }
    bool failed() const { return failed_; }
    const std::string& error() const { return error_; }
    const std::string& path() const { return path_; }

private:
    static constexpr int maxDeltaBytes = 4;
    static constexpr std::size_t bufferSize = 64 * 1024;

    // The place of a channel message of `size` bytes with its delta when the delta fits one byte
    // and the buffer has room: the delta is written and every counter moved on, the message's
    // bytes after it are the caller's. Null otherwise, with nothing changed.
    [[gnu::always_inline]] std::uint8_t* shortDeltaPlace(std::size_t size) {
        const std::int64_t delta = static_cast<std::int64_t>(eventTick) - lastEventTick;
        if (static_cast<std::uint64_t>(delta) >= 0x80 || used_ + size > room_) {
            return nullptr;
        }
        if (delta != 0) {
            noteTickStart(static_cast<std::uint32_t>(delta));
        }
        lastEventTick = eventTick;
        std::uint8_t* out = buffer_.data() + used_;
        out[0] = static_cast<std::uint8_t>(delta);
        used_ += size;
        trackLength += static_cast<std::int32_t>(size);
        return out;
    }
    void writeEventAnyDelta(int status, int data1, int data2, int count);
    // Room for `count` bytes at the end of the buffer, handing the buffer to the file first when
    // it is too full; null when no file is open (the counters still count).
    std::uint8_t* reserve(std::size_t count) {
        if (file_ == nullptr) {
            return nullptr;
        }
        if (used_ + count > bufferSize) {
            flush();
        }
        return buffer_.data() + used_;
    }
    // The delta time since the last event as a variable-length quantity at `out` (when not
    // null); returns its length. Moves lastEventTick on.
    int writeDelta(std::uint8_t* out) {
        std::int64_t delta = static_cast<std::int64_t>(eventTick) - lastEventTick;
        lastEventTick = eventTick;
        if (delta <= 0) {
            if (delta < 0) {
                tickStartsKept_ = false;
            }
            delta = 0;
        }
        const auto value = static_cast<std::uint32_t>(delta) & 0x0FFFFFFF;
        if (value != 0 && out != nullptr) {
            noteTickStart(value);
        }
        if (value < 0x80) {
            if (out != nullptr) {
                out[0] = static_cast<std::uint8_t>(value);
            }
            return 1;
        }
        return writeLongDelta(out, value);
    }
    void noteTickStart(std::uint32_t delta) {
        fileTick_ += delta;
        if (fileTick_ > INT32_MAX) {
            tickStartsKept_ = false;
        }
        tickStarts_.push_back(
            SmfTickStart{static_cast<std::int32_t>(fileTick_), static_cast<std::uint32_t>(used_)});
    }
    int writeLongDelta(std::uint8_t* out, std::uint32_t value);
    void writeDelta();
    void putByte(std::uint8_t byte);
    void flush();
    void fail(int errorNumber);

    std::FILE* file_ = nullptr;
    std::string path_;
    std::vector<std::uint8_t> buffer_ = std::vector<std::uint8_t>(bufferSize);
    // Bytes of the buffer in use, and bytes handed to the file before them.
    std::size_t used_ = 0;
    std::int64_t flushed_ = 0;
    bool failed_ = false;
    std::string error_;
    // The buffer's size while a file is open, 0 without one: one comparison tells both.
    std::size_t room_ = 0;
    // The file's tick (the deltas' sum) and where each tick's events begin in the buffer, which
    // is where they are in the file while the file is held whole.
    std::int64_t fileTick_ = 0;
    std::vector<SmfTickStart> tickStarts_;
    bool tickStartsKept_ = true;
    // Channels with a message in the file, a byte each: a store per message, where a bit mask
    // would take a read, a shift and a write.
    std::array<std::uint8_t, 16> channelUsed_{};
};

} // namespace vemmo
