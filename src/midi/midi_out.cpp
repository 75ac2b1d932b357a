// MidiOut routes each message by the export flag and the status byte: real-time messages never
// enter the file.
#include "midi/midi_out.h"

#include <cstring>

namespace vemmo {

namespace {

std::uint32_t packMessage(int status, int data1, int data2) {
    return (static_cast<std::uint32_t>(status) & 0xFF) |
           ((static_cast<std::uint32_t>(data1) & 0xFF) << 8) |
           ((static_cast<std::uint32_t>(data2) & 0xFF) << 16);
}

} // namespace

void MidiOut::open(std::int16_t deviceId) {
    // The only device id the program knows is -1, the default output.
    (void)deviceId;
    if (deviceOpen || exporting) {
        return;
    }
    if (device != nullptr) {
        device->open();
    }
    deviceOpen = true;
}

void MidiOut::close() {
    if (!deviceOpen || exporting) {
        return;
    }
    for (int channel = 0; channel < 16; ++channel) {
        controlChange(channel, 120, 0);
        controlChange(channel, 121, 0);
        controlChange(channel, 123, 0);
    }
    forgetSoundingNotes();
    if (device != nullptr) {
        device->close();
    }
    deviceOpen = false;
}

void MidiOut::releaseSoundingNotes() {
    // Most counts are 0 at a song's end: they are passed over sixteen at a time.
    constexpr std::size_t perBlock = 4 * sizeof(std::uint64_t) / sizeof(std::uint16_t);
    static_assert(soundingNoteCount % perBlock == 0);
    for (std::size_t at = 0; at < soundingNotes.size(); at += perBlock) {
        std::uint64_t words[4];
        std::memcpy(words, soundingNotes.data() + at, sizeof words);
        if ((words[0] | words[1] | words[2] | words[3]) == 0) {
            continue;
        }
        // Within the block, four counts at a time as well.
        constexpr std::size_t perWord = sizeof(std::uint64_t) / sizeof(std::uint16_t);
        for (std::size_t w = 0; w < 4; ++w) {
            if (words[w] == 0) {
                continue;
            }
            for (std::size_t i = at + w * perWord; i < at + (w + 1) * perWord; ++i) {
                const auto channel = static_cast<int>(i >> 7);
                const auto key = static_cast<int>(i & 127);
                while (soundingNotes[i] > 0) {
                    noteOff(channel, key);
                }
            }
        }
    }
}

void MidiOut::sendToDevice(int status, int data1, int data2) {
    // A device that is not open takes nothing, as a closed handle rejects every message.
    if (device != nullptr && deviceOpen) {
        device->sendShortMessage(packMessage(status, data1, data2));
    }
}

void MidiOut::send2(int status, int data1) {
    if (!exporting || status >= realTimeStatus) {
        send(status, data1, 0);
        return;
    }
    if (writer != nullptr) {
        writer->writeEvent2(status, data1);
    }
}

void MidiOut::programChange(int channel, int program) {
    send2(0xC0 + channel, program);
}

void MidiOut::sendStart() {
    send(0xFA, 0, 0);
}

void MidiOut::sendStop() {
    send(0xFC, 0, 0);
}

void MidiOut::writeTempo(int t) {
    if (exporting && writer != nullptr) {
        writer->writeTempo(t);
    }
}

void MidiOut::writeTempoMicroseconds(std::int64_t microseconds) {
    if (exporting && writer != nullptr) {
        writer->writeTempoMicroseconds(microseconds);
    }
}

} // namespace vemmo
