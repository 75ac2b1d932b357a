// The Standard MIDI File writer of an export: format 0, one track, events stamped with the
// session tick.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace vemmo {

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
    // export comes through here.
    void writeEvent(int status, int data1, int data2) {
        std::uint8_t* out = reserve(maxDeltaBytes + 3);
        const int count = writeDelta(out);
        if (out != nullptr) {
            out[count] = static_cast<std::uint8_t>(status);
            out[count + 1] = static_cast<std::uint8_t>(data1);
            out[count + 2] = static_cast<std::uint8_t>(data2);
            used_ += static_cast<std::size_t>(count) + 3;
        }
        trackLength += count + 3;
    }
    void writeEvent2(int status, int data1) {
        std::uint8_t* out = reserve(maxDeltaBytes + 2);
        const int count = writeDelta(out);
        if (out != nullptr) {
            out[count] = static_cast<std::uint8_t>(status);
            out[count + 1] = static_cast<std::uint8_t>(data1);
            used_ += static_cast<std::size_t>(count) + 2;
        }
        trackLength += count + 2;
    }
    // Tempo value t of the song's tempo command: 60,000,000 / (2 t) microseconds per quarter
    // note. 0 writes nothing; a value whose microseconds do not fit three bytes writes 0xFFFFFF.
    void writeTempo(int t);
    // A tempo event of the given microseconds per quarter note, limited to 1 to 0xFFFFFF.
    void writeTempoMicroseconds(std::int64_t microseconds);
    void endTrack();
    // Closes the file. False when any write since beginFile failed; error() says why.
    bool closeFile();
    // Closes and deletes a file that is not to be kept, such as one whose writes failed.
    void discardFile();

    bool isOpen() const { return file_ != nullptr; }
    bool failed() const { return failed_; }
    const std::string& error() const { return error_; }
    const std::string& path() const { return path_; }

private:
    static constexpr int maxDeltaBytes = 4;
    static constexpr std::size_t bufferSize = 64 * 1024;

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
        if (delta < 0) {
            delta = 0;
        }
        const auto value = static_cast<std::uint32_t>(delta) & 0x0FFFFFFF;
        if (value < 0x80) {
            if (out != nullptr) {
                out[0] = static_cast<std::uint8_t>(value);
            }
            return 1;
        }
        return writeLongDelta(out, value);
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
};

} // namespace vemmo
