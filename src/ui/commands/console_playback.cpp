// The frame player follows the MIDI reading's ticks rather than a clock of its own, so the sound
// stays with the display through tempo changes, the speed keys and a busy machine; the audio
// output's queue is kept a little ahead of the sound card to ride out a late tick.
#include "ui/commands/console_playback.h"

#include "gb/gb_engine.h"
#include "gb/gb_tempo.h"
#include "session/player.h"
#include "session/session_loop.h"
#include "ui/commands/console_sound.h"
#include "ui/commands/sound_choice.h"
#include "ui/model/program.h"

#include <algorithm>
#include <cmath>

namespace vemmo {

namespace {

// How far ahead of the sound card the samples are kept, and how low the queue may run before
// silence is put in to get back there (after an underrun the card has been silent anyway).
constexpr double leadSeconds = 0.05;
constexpr double lowSeconds = 0.005;
// A song that plays out ends with this much of the chip faded to silence, not with a click.
constexpr double endFadeSeconds = 0.01;

constexpr int hardwareChannels = 4;

} // namespace

ConsolePlayback::ConsolePlayback(const GbEngineState& engine, std::unique_ptr<AudioOutput> output,
                                 bool stereo)
    : engine_(engine), output_(std::move(output)), apu_(output_->sampleRate()) {
    framePlayer_.stereo = stereo;
}

void ConsolePlayback::startSong(Player& player) {
    if (!output_) {
        return;
    }
    keepMidiFromSynthesizer(player);
    // The sound initialisation the game makes before a song, at the chip's start: the song's
    // first frame then plays right after the first tick, as the MIDI reading starts its notes.
    initialiseGbFramePlayer(framePlayer_, writes_);
    for (const GbRegisterWrite& write : writes_) {
        writeGbApu(apu_, write.address, write.value);
    }
    // The DACs the initialisation turns on settle first, for its frame and a quarter of a second
    // as in a render: a console that has been on a while does not thump when its song starts.
    runGbApu(apu_, gbCyclesPerFrame + gbClockHz / 4);
    takeGbApuSamples(apu_, samples_);
    samples_.clear();
    std::string problem;
    const auto start = consoleSongStart(player.rom, player.request.songTableOffset,
                                        player.request.songNumber, problem);
    // A song the frame player cannot start plays silently on the chip; the MIDI reading, which
    // found the song playable, still shows it.
    if (start) {
        startGbFrameSong(framePlayer_, player.rom, start->bank, start->headerOffset);
    }
    started_ = true;
}

void ConsolePlayback::afterTick(Player& player) {
    if (!output_ || !started_) {
        return;
    }
    keepMidiFromSynthesizer(player);
    muteDisabledChannels(player);
    const std::int32_t tempoValue = std::max(engine_.song.tempoValue, 1);
    tempoCarry_ += tempoValue;
    const std::int32_t frames = tempoCarry_ / 256;
    tempoCarry_ %= 256;
    // The speed keys change the session's tempo away from the one the song set; the frames then
    // pass faster or slower, at the same pitch.
    const double natural = gbSessionTempo(tempoValue);
    const double tempo = std::max<int>(player.session.tempo, 1);
    const auto cycles = std::max<std::int64_t>(
        1, std::llround(static_cast<double>(gbCyclesPerFrame) * natural / tempo));
    for (std::int32_t i = 0; i < frames; ++i) {
        writes_.clear();
        playGbFrame(framePlayer_, writes_);
        for (const GbRegisterWrite& write : writes_) {
            writeGbApu(apu_, write.address, write.value);
        }
        runGbApu(apu_, cycles);
    }
    takeGbApuSamples(apu_, samples_);
    sendSamples();
}

void ConsolePlayback::silence(Player& player) {
    (void)player;
    // Closing the output drops what it has queued.
    output_.reset();
}

void ConsolePlayback::endSong(Player& player) {
    if (output_ && started_) {
        // The chip runs on a moment, fading, and everything it settled goes out.
        runGbApu(apu_, static_cast<std::int64_t>(endFadeSeconds * gbClockHz));
        takeGbApuSamples(apu_, samples_, true);
        fadeOutStereo(samples_, static_cast<std::size_t>(endFadeSeconds * output_->sampleRate()));
        sendSamples();
        output_->drain();
    }
    output_.reset();
    (void)player;
}

void ConsolePlayback::keepMidiFromSynthesizer(Player& player) {
    MidiOut& out = player.midiOut;
    if (out.device == nullptr || !out.device->isBuiltInSynthesizer()) {
        return;
    }
    // An output chosen while the song plays comes in through the program's device.
    const bool open = out.deviceOpen;
    out.close();
    out.device = &quietMidi_;
    if (open) {
        out.open(-1);
    }
}

void ConsolePlayback::muteDisabledChannels(const Player& player) {
    // A header entry names its hardware channel whatever slot it sits in; the box of that slot's
    // row mutes that channel.
    std::array<bool, hardwareChannels> muted{};
    const std::int32_t announced = std::clamp(engine_.song.channelCount, 0, hardwareChannels);
    for (int slot = 0; slot < announced; ++slot) {
        const int channel = static_cast<int>(engine_.channels[static_cast<std::size_t>(slot)].kind);
        if (!player.display.rows[static_cast<std::size_t>(slot)].enabled) {
            muted[static_cast<std::size_t>(channel)] = true;
        }
    }
    for (int channel = 0; channel < hardwareChannels; ++channel) {
        setGbApuChannelMuted(apu_, channel, muted[static_cast<std::size_t>(channel)]);
    }
}

void ConsolePlayback::sendSamples() {
    const int rate = output_->sampleRate();
    const std::size_t low = static_cast<std::size_t>(lowSeconds * rate);
    const std::size_t queued = output_->queuedFrames();
    if (queued < low) {
        const std::size_t lead = static_cast<std::size_t>(leadSeconds * rate);
        silence_.assign(2 * (lead - queued), 0.0f);
        output_->write(silence_.data(), lead - queued);
    }
    if (!samples_.empty()) {
        for (float& sample : samples_) {
            sample *= consoleOutputGain;
        }
        output_->write(samples_.data(), samples_.size() / 2);
        samples_.clear();
    }
}

SessionEnd runSessionWithSound(Program& program, Engine& engine) {
    auto* gb = dynamic_cast<GbEngine*>(&engine);
    if (soundInUse(program) != SoundChoice::Console || gb == nullptr) {
        return runSession(program, engine);
    }
    std::string reason;
    std::unique_ptr<AudioOutput> output = program.openAudio(consolePlaybackRate, reason);
    if (!output) {
        if (program.shownAudioSilence != reason && program.host != nullptr) {
            program.shownAudioSilence = reason;
            MessageBox box;
            box.text = reason;
            box.icon = MessageIcon::Warning;
            program.host->showMessage(box);
        }
        return runSession(program, engine);
    }
    ConsolePlayback playback(gb->state, std::move(output), program.window.stereo);
    program.tickSound = &playback;
    // The synthesizer is passed over from the set-up on, so that it never opens for the song.
    playback.keepMidiFromSynthesizer(program);
    SessionEnd end = runSession(program, engine);
    program.tickSound = nullptr;
    // The clean-up has closed the device that stood in; the program's own comes back.
    program.midiOut.device = program.midiDevice.get();
    return end;
}

} // namespace vemmo
