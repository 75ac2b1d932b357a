// MidiOut: the single path of every MIDI message, to the device or, during an export, into the
// file being written.
#pragma once

#include "midi/midi_device.h"
#include "midi/smf_writer.h"

#include <array>
#include <cstdint>

namespace vemmo {

// Status bytes from here on are real-time messages, which never enter a file.
inline constexpr int realTimeStatus = 0xF0;

struct MidiOut {
    // The output device (owned by the program); never null once the program is set up.
    MidiDevice* device = nullptr;
    // The writer of the export file, read while `exporting` is set.
    SmfWriter* writer = nullptr;
    // True from the first open attempt until close; it does not say that the open succeeded.
    bool deviceOpen = false;
    bool exporting = false;

    // Opens the device unless it is open or an export runs. The only device id is -1, the
    // default output.
    void open(std::int16_t deviceId);
    // Silences every channel (controllers 120, 121, 123 on channels 0-15) and closes the device,
    // only when it is open and no export runs.
    void close();
    // Inline, with the file's path first: an export sends every message through here. Always
    // inline: left to itself the compiler calls a copy of it, which costs a note a third more.
    [[gnu::always_inline]] void send(int status, int data1, int data2) {
        if (exporting && status < realTimeStatus) {
            if (writer != nullptr) {
                writer->writeEvent(status, data1, data2);
            }
            return;
        }
        sendToDevice(status, data1, data2);
    }
    void send2(int status, int data1);
    // The device's path: every message outside an export, and the real-time messages.
    void sendToDevice(int status, int data1, int data2);

    void controlChange(int channel, int controller, int value) {
        send(0xB0 + channel, controller, value);
    }
    // Inline too: the controls of every track go through these.
    void setVolume(int channel, int value) { controlChange(channel, 7, value); }
    void setPan(int channel, int value) { controlChange(channel, 10, value); }
    void setBendRange(int channel, int semitones) {
        controlChange(channel, 100, 0);
        controlChange(channel, 101, 0);
        controlChange(channel, 6, semitones);
        controlChange(channel, 38, 0);
    }
    void setNrpn(int channel, int msb, int lsb, int value) {
        controlChange(channel, 98, lsb);
        controlChange(channel, 99, msb);
        controlChange(channel, 6, value);
    }
    [[gnu::always_inline]] void pitchBend(int channel, int value) {
        send(0xE0 + channel, value % 128, value / 128);
    }
    void programChange(int channel, int program);
    [[gnu::always_inline]] void noteOn(int channel, int key, int velocity) {
        if (countNote(channel, key, velocity > 0)) {
            send(0x90 + channel, key, velocity);
        }
    }
    [[gnu::always_inline]] void noteOff(int channel, int key) {
        if (countNote(channel, key, false)) {
            send(0x80 + channel, key, 0);
        }
    }
    // A run of up to `count` note messages of channel `channel` written straight into the buffer
    // of the export file, as send would write them, when they share the tick of the event before
    // (the usual case of a chord's notes): where the first goes, or null, and the notes then go
    // through noteOn and noteOff. putNoteOn and putNoteOff write one each and move `out` on;
    // endNoteRun counts what was written from `start` to `out`.
    [[gnu::always_inline]] std::uint8_t* noteRunPlace(int channel, int count) {
        // A note's status is below the real-time ones for every channel of 0-15.
        if (!exporting || writer == nullptr || channel < 0 || channel > 15) {
            return nullptr;
        }
        return writer->sameTickRoom(4 * static_cast<std::size_t>(count));
    }
    [[gnu::always_inline]] void putNoteOn(std::uint8_t*& out, int channel, int key, int velocity) {
        if (!countNote(channel, key, velocity > 0)) {
            return;
        }
        out[0] = 0;
        out[1] = static_cast<std::uint8_t>(0x90 + channel);
        out[2] = static_cast<std::uint8_t>(key);
        out[3] = static_cast<std::uint8_t>(velocity);
        out += 4;
    }
    [[gnu::always_inline]] void putNoteOff(std::uint8_t*& out, int channel, int key) {
        if (!countNote(channel, key, false)) {
            return;
        }
        out[0] = 0;
        out[1] = static_cast<std::uint8_t>(0x80 + channel);
        out[2] = static_cast<std::uint8_t>(key);
        out[3] = 0;
        out += 4;
    }
    [[gnu::always_inline]] void endNoteRun(int channel, const std::uint8_t* start,
                                           const std::uint8_t* out) {
        writer->commitSameTick(channel, static_cast<std::size_t>(out - start));
    }
    // Sends a note-off for every note-on that has had none, so that a file ends with no note
    // sounding.
    void releaseSoundingNotes();
    // Forgets the notes counted as sounding, as at the start of a song.
    void forgetSoundingNotes() {
        soundingNotes.fill(0);
        soundingNoteTotal = 0;
    }
    // The bytes releaseSoundingNotes will add to an export's file: a note-off of 4 bytes for
    // each note still sounding (a chord may hold one key 128 times, on every track), plus at most
    // 3 more for the first one's delta. An export's size limit counts them as written.
    std::int64_t releaseBytesOwed() const {
        return 4 * static_cast<std::int64_t>(soundingNoteTotal);
    }
    // A clock message never enters a file: only an open device takes it. Inline, as every other
    // tick sends one.
    void sendClock() {
        if (device != nullptr && deviceOpen) {
            sendToDevice(0xF8, 0, 0);
        }
    }
    void sendStart();
    void sendStop();

    // The tempo events of the track interpreters; they reach the file only during an export.
    void writeTempo(int t);
    void writeTempoMicroseconds(std::int64_t microseconds);

    // Note-ons without their note-off yet, by channel and key.
    static constexpr std::size_t soundingNoteCount = 16 * 128;
    std::array<std::uint16_t, soundingNoteCount> soundingNotes{};
    // The sum of soundingNotes, kept as they change.
    std::uint32_t soundingNoteTotal = 0;

private:
    // Counts a note-on, or a note-off (a note-on of velocity 0 included); false for a note-off of
    // a key that sounds on none of the channel's note-ons, which is not sent: a key released twice
    // (an end of tie and the next chord, say) gets one note-off.
    bool countNote(int channel, int key, bool on) {
        std::uint16_t& count =
            soundingNotes[static_cast<std::size_t>(((channel & 15) << 7) | (key & 127))];
        if (on) {
            ++count;
            ++soundingNoteTotal;
            return true;
        }
        if (count == 0) {
            return false;
        }
        --count;
        --soundingNoteTotal;
        return true;
    }
};

} // namespace vemmo
