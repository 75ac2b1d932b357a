// SmfWriter keeps the bytes of the file in order and patches the track length at the end. Bytes
// are gathered in a small buffer and handed to the file in blocks; every failure is kept with the
// path and the reason so that the export can say why its file is incomplete.
#include "midi/smf_writer.h"

#include "util/number_text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vemmo {

namespace {

constexpr std::int64_t largestTempo = 0xFFFFFF;

} // namespace

// Only closes the handle. Bytes still in the buffer are not written, so closeFile or closeFileWith
// has to run first for a held file to reach the disk.
SmfWriter::~SmfWriter() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

bool SmfWriter::beginFile(const std::string& path, int format, int division, int trackCount) {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
    // The path and the cleared failure state come before fopen, because fail builds its message
    // from path_ and ignores every call while failed_ is set.
    path_ = path;
    used_ = 0;
    flushed_ = 0;
    failed_ = false;
    error_.clear();
    fileTick_ = 0;
    tickStarts_.clear();
    tickStartsKept_ = true;
    channelUsed_.fill(0);
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) {
        // With no room, the inline paths of the header turn down every message and fall back to
        // writeEventAnyDelta, where reserve returns null and only the counters move.
        room_ = 0;
        fail(errno);
        return false;
    }
    room_ = bufferSize;
    // The writer has its own buffer: each flush is one write of the system.
    std::setvbuf(file_, nullptr, _IONBF, 0);
    for (char c : std::string_view("MThd")) {
        putByte(static_cast<std::uint8_t>(c));
    }
    for (std::uint8_t b : {0, 0, 0, 6}) {
        putByte(b);
    }
    // Sixteen bits each, high byte first: a division of 480 goes out as 0x01 0xE0.
    for (int value : {format, trackCount, division}) {
        putByte(static_cast<std::uint8_t>((value >> 8) & 0xFF));
        putByte(static_cast<std::uint8_t>(value & 0xFF));
    }
    return true;
}

void SmfWriter::beginTrack(std::string_view name) {
    for (char c : std::string_view("MTrk")) {
        putByte(static_cast<std::uint8_t>(c));
    }
    // An offset in the file, not in the buffer, so it stays right after a flush. endTrack fills
    // the four zero bytes in.
    lengthFieldPosition = static_cast<std::int32_t>(flushed_ + static_cast<std::int64_t>(used_));
    for (int i = 0; i < 4; ++i) {
        putByte(0);
    }
    if (name.empty()) {
        return;
    }
    putByte(0);
    putByte(0xFF);
    putByte(0x03);
    // The length as a variable-length quantity, as the delta times are.
    const auto length = static_cast<std::uint32_t>(name.size()) & 0x0FFFFFFF;
    std::uint8_t groups[4];
    int count = 0;
    std::uint32_t rest = length;
    // Groups come out lowest first and are written in reverse, with the high bit set on all but
    // the last: a length of 200 becomes 0x81 0x48.
    do {
        groups[count++] = static_cast<std::uint8_t>(rest & 0x7F);
        rest >>= 7;
    } while (rest != 0 && count < 4);
    for (int i = count - 1; i >= 0; --i) {
        putByte(static_cast<std::uint8_t>(groups[i] | (i > 0 ? 0x80 : 0)));
    }
    // The name in pieces that fit the buffer, not a byte at a time.
    for (std::size_t at = 0; at < name.size();) {
        // No piece is larger than the buffer, so after the flush in reserve it always fits.
        const std::size_t piece = std::min(name.size() - at, bufferSize);
        std::uint8_t* out = reserve(piece);
        if (out == nullptr) {
            break;
        }
        std::memcpy(out, name.data() + at, piece);
        used_ += piece;
        at += piece;
    }
    // The 3 covers the zero delta, 0xFF and 0x03; putByte does not count towards trackLength, so
    // its callers do.
    trackLength += 3 + count + static_cast<std::int32_t>(name.size());
}

// Takes the messages the inline paths turn down: a delta of 0x80 or more, a tick that went back, a
// full buffer or no open file. Space for the longest delta and the message is reserved at once,
// before writeDelta, since a flush between them would move the place and spoil the offset
// noteTickStart takes from used_.
void SmfWriter::writeEventAnyDelta(int status, int data1, int data2, int count) {
    std::uint8_t* out = reserve(maxDeltaBytes + static_cast<std::size_t>(count));
    const int deltaBytes = writeDelta(out);
    if (out != nullptr) {
        out[deltaBytes] = static_cast<std::uint8_t>(status);
        out[deltaBytes + 1] = static_cast<std::uint8_t>(data1);
        if (count == 3) {
            out[deltaBytes + 2] = static_cast<std::uint8_t>(data2);
        }
        used_ += static_cast<std::size_t>(deltaBytes + count);
    }
    trackLength += deltaBytes + count;
}

// Starts at two bytes because writeDelta handles values below 0x80 itself. 20,000 is at least 1 <<
// 14 and takes three: 0x81 0x9C 0x20. The count is returned even without a place to write, so that
// the track length still adds up.
int SmfWriter::writeLongDelta(std::uint8_t* out, std::uint32_t value) {
    int count = 2;
    if (value >= (1u << 21)) {
        count = 4;
    } else if (value >= (1u << 14)) {
        count = 3;
    }
    if (out != nullptr) {
        for (int i = count - 1, at = 0; i >= 0; --i, ++at) {
            const auto group = static_cast<std::uint8_t>((value >> (7 * i)) & 0x7F);
            out[at] = static_cast<std::uint8_t>(group | (i > 0 ? 0x80 : 0));
        }
    }
    return count;
}

void SmfWriter::writeDelta() {
    std::uint8_t* out = reserve(maxDeltaBytes);
    const int count = writeDelta(out);
    if (out != nullptr) {
        used_ += static_cast<std::size_t>(count);
    }
    trackLength += count;
}

void SmfWriter::writeTempo(int t) {
    // Tempo 0 has no tempo at all; the event is left out.
    if (t == 0) {
        return;
    }
    // A t of 60 gives 500,000 microseconds. A t of 1 gives 30,000,000, which is over three bytes
    // and is cut to largestTempo; a negative t ends up as 1.
    const double microseconds = 60000000.0 / (2.0 * t);
    writeTempoMicroseconds(roundHalfEven(microseconds));
}

void SmfWriter::writeTempoMicroseconds(std::int64_t microseconds) {
    if (microseconds < 1) {
        microseconds = 1;
    } else if (microseconds > largestTempo) {
        microseconds = largestTempo;
    }
    writeDelta();
    const auto u = static_cast<std::uint32_t>(microseconds);
    for (std::uint8_t b :
         {std::uint8_t{0xFF}, std::uint8_t{0x51}, std::uint8_t{0x03},
          static_cast<std::uint8_t>((u >> 16) & 0xFF), static_cast<std::uint8_t>((u >> 8) & 0xFF),
          static_cast<std::uint8_t>(u & 0xFF)}) {
        putByte(b);
    }
    // Three bytes of event header and three of data; writeDelta has already counted the delta.
    trackLength += 6;
}

void SmfWriter::endTrack() {
    writeDelta();
    putByte(0xFF);
    putByte(0x2F);
    putByte(0x00);
    trackLength += 3;
    // Taken only now, as the length includes the end of track event and its delta.
    const std::uint8_t length[4] = {static_cast<std::uint8_t>((trackLength >> 24) & 0xFF),
                                    static_cast<std::uint8_t>((trackLength >> 16) & 0xFF),
                                    static_cast<std::uint8_t>((trackLength >> 8) & 0xFF),
                                    static_cast<std::uint8_t>(trackLength & 0xFF)};
    // Most songs fit the buffer whole: then the length goes in before the one write, and the file
    // is never sought.
    if (file_ != nullptr && lengthFieldPosition >= flushed_ &&
        lengthFieldPosition + 4 <= flushed_ + static_cast<std::int64_t>(used_)) {
        std::copy(length, length + 4,
                  buffer_.begin() + static_cast<std::ptrdiff_t>(lengthFieldPosition - flushed_));
        // Once part of the file has gone out it can't be held whole, so the rest follows.
        // Otherwise the bytes stay in the buffer for heldFile.
        if (flushed_ != 0) {
            flush();
        }
        return;
    }
    // The buffered bytes must land at the end of the file before the position moves back to the
    // length field. The last seek returns to the end, so that later writes append.
    flush();
    if (file_ == nullptr || failed_) {
        return;
    }
    if (std::fseek(file_, lengthFieldPosition, SEEK_SET) != 0 ||
        std::fwrite(length, 1, 4, file_) != 4 || std::fseek(file_, 0, SEEK_END) != 0) {
        fail(errno);
    }
}

bool SmfWriter::closeFile() {
    // Without an open file the earlier result is repeated, so a second call is harmless and a
    // failed beginFile still reports false.
    if (file_ == nullptr) {
        return !failed_;
    }
    flush();
    if (std::fclose(file_) != 0 && !failed_) {
        fail(errno);
    }
    file_ = nullptr;
    room_ = 0;
    return !failed_;
}

// The view and the tick list point into the writer itself: they hold only until the next write,
// beginFile or close.
std::optional<SmfHeldFile> SmfWriter::heldFile() const {
    if (file_ == nullptr || failed_ || flushed_ != 0) {
        return std::nullopt;
    }
    SmfHeldFile held;
    held.bytes = std::string_view(reinterpret_cast<const char*>(buffer_.data()), used_);
    held.tickStarts = tickStartsKept_ ? &tickStarts_ : nullptr;
    for (std::size_t channel = 0; channel < channelUsed_.size(); ++channel) {
        if (channelUsed_[channel] != 0) {
            held.channels = static_cast<std::uint16_t>(held.channels | (1u << channel));
        }
    }
    return held;
}

bool SmfWriter::closeFileWith(std::string_view bytes) {
    if (file_ == nullptr) {
        return !failed_;
    }
    // Drops the held bytes, or the flush in closeFile would write them after the replacement.
    // Nothing may have been flushed before, since `bytes` is written at the current position.
    used_ = 0;
    if (!failed_ && std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
        fail(errno);
    }
    flushed_ += static_cast<std::int64_t>(bytes.size());
    return closeFile();
}

void SmfWriter::discardFile() {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    room_ = 0;
    used_ = 0;
    // path_ outlives closeFile, so a file that is already closed is deleted as well.
    if (!path_.empty()) {
        std::remove(path_.c_str());
    }
}

void SmfWriter::putByte(std::uint8_t byte) {
    std::uint8_t* out = reserve(1);
    if (out != nullptr) {
        *out = byte;
        ++used_;
    }
}

void SmfWriter::flush() {
    if (file_ == nullptr || used_ == 0) {
        used_ = 0;
        return;
    }
    if (!failed_ && std::fwrite(buffer_.data(), 1, used_, file_) != used_) {
        fail(errno);
    }
    // Counted even when the write failed or was skipped, so that offsets go on matching the bytes
    // produced and the buffer can be filled again.
    flushed_ += static_cast<std::int64_t>(used_);
    used_ = 0;
    if (!failed_ && std::fflush(file_) != 0) {
        fail(errno);
    }
}

void SmfWriter::fail(int errorNumber) {
    // The first failure is the one kept; later ones would hide its reason.
    if (failed_) {
        return;
    }
    failed_ = true;
    error_ = path_ + ": " + (errorNumber != 0 ? std::strerror(errorNumber) : "write failed");
}

} // namespace vemmo
