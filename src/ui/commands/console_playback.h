// GB songs played live with the Game Boy sound chip: the engine's frame player runs beside the
// session's MIDI reading, as many frames after each tick as the tick lasts, and the chip's samples
// go to the audio output. The built-in synthesizer then gets no MIDI; a MIDI port chosen as the
// output still does.
#pragma once

#include "gb/gb_channel_state.h"
#include "gb/gb_frame_player.h"
#include "midi/audio_output.h"
#include "midi/midi_device.h"
#include "session/song_end.h"
#include "session/tick_sound.h"
#include "sound/gb_apu.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vemmo {

class Engine;
struct Program;

// The rate the chip renders at and the audio output is asked for.
inline constexpr int consolePlaybackRate = 48000;

class ConsolePlayback final : public TickSound {
public:
    // `engine` is the GB engine's state, whose tempo value says how long each tick lasts.
    ConsolePlayback(const GbEngineState& engine, std::unique_ptr<AudioOutput> output, bool stereo);

    void startSong(Player& player) override;
    void afterTick(Player& player) override;
    void silence(Player& player) override;
    void endSong(Player& player) override;

    // Puts a device that takes no MIDI in place of the built-in synthesizer, when that is the
    // output; a MIDI port keeps its messages.
    void keepMidiFromSynthesizer(Player& player);

private:
    void muteDisabledChannels(const Player& player);
    void sendSamples();

    const GbEngineState& engine_;
    std::unique_ptr<AudioOutput> output_;
    GbFramePlayer framePlayer_;
    GbApu apu_;
    GbFrameWrites writes_;
    std::vector<float> samples_;
    std::vector<float> silence_;
    // Of the frames the ticks have lasted, the 256ths not yet played.
    std::int32_t tempoCarry_ = 0;
    bool started_ = false;
    // What the MIDI goes to in place of the built-in synthesizer.
    NullMidiDevice quietMidi_;
};

// Runs the session of `engine` on the program's request: with the console's sound when it is the
// sound in use and an audio output can be had, otherwise as the MIDI path alone (the reason for
// no console sound is shown once).
SessionEnd runSessionWithSound(Program& program, Engine& engine);

} // namespace vemmo
