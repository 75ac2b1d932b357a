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
    void writeEvent(int status, int data1, int data2);
    void writeEvent2(int status, int data1);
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
    void writeDelta();
    void putByte(std::uint8_t byte);
    void flush();
    void fail(int errorNumber);

    std::FILE* file_ = nullptr;
    std::string path_;
    std::vector<std::uint8_t> buffer_;
    // Position in the file of the next byte written.
    std::int64_t position_ = 0;
    bool failed_ = false;
    std::string error_;
};

} // namespace vemmo
