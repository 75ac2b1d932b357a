// MidiOut: the single path of every MIDI message, to the device or, during an export, into the
// file being written.
#pragma once

#include "midi/midi_device.h"
#include "midi/smf_writer.h"

#include <cstdint>

namespace vemmo {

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
    void send(int status, int data1, int data2);
    void send2(int status, int data1);

    void controlChange(int channel, int controller, int value);
    void setVolume(int channel, int value);
    void setPan(int channel, int value);
    void setBendRange(int channel, int semitones);
    void setNrpn(int channel, int msb, int lsb, int value);
    void pitchBend(int channel, int value);
    void programChange(int channel, int program);
    void noteOn(int channel, int key, int velocity);
    void noteOff(int channel, int key);
    void sendClock();
    void sendStart();
    void sendStop();

    // The tempo events of the track interpreters; they reach the file only during an export.
    void writeTempo(int t);
    void writeTempoMicroseconds(std::int64_t microseconds);
};

} // namespace vemmo
