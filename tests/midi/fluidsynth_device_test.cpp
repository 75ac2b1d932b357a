/*
 * Checks how a SoundFont is chosen, which device is made when the synthesizer can or cannot start,
 * and how packed short messages become sound. The tests of the choice write small fake files and
 * expect a reason that names the path at fault. Tests that need a real SoundFont skip themselves,
 * wholly or from that point on, when none is installed. The message tests use a bare synthesizer
 * without an audio driver, so its time advances only when a test renders samples.
 */
#include "fixtures/temp_paths.h"
#include "midi/fluidsynth_device.h"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace vemmo {
namespace {

// The status goes in the lowest byte and the data bytes above it: packed(0x90, 60, 100) gives
// 0x643C90. Nothing is masked, so each argument must fit in one byte.
std::uint32_t packed(int status, int data1, int data2) {
    return static_cast<std::uint32_t>(status | (data1 << 8) | (data2 << 16));
}

// The first installed General MIDI SoundFont, or empty.
std::string installedSoundFont() {
    return findSoundFont(std::nullopt, standardSoundFontPaths()).path;
}

// Sets an environment variable for one test and puts the old value back afterwards.
class ScopedEnv {
public:
    // Keeps the pointer to the name, not a copy, so the name must outlive the object; the tests
    // pass literals. The old value is copied before setenv, which may invalidate the pointer
    // getenv returned.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        ::setenv(name, value, 1);
    }
    ~ScopedEnv() {
        // An unset variable is not the same as an empty one, so a variable that did not exist is
        // removed again.
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    // A copy would restore the variable a second time, possibly after another change.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(FindSoundFont, SettingWinsAndAMissingNamedFileIsAProblemNotAFallback) {
    const auto dir = testing_support::testTempDir();
    const std::string missing = (dir / "missing.sf2").string();
    const std::string notSoundFont = (dir / "notes.txt").string();
    std::ofstream(notSoundFont) << "just text";

    // The standard paths are passed as well, so on a machine with a SoundFont a silent fallback
    // would show up as a non-empty path.
    const auto choice = findSoundFont(missing, standardSoundFontPaths());
    EXPECT_EQ(choice.path, "");
    EXPECT_NE(choice.problem.find(missing), std::string::npos) << choice.problem;
    EXPECT_NE(choice.problem.find("VEMMO_SOUNDFONT"), std::string::npos);

    // This file exists, so it is refused for its contents and not for being absent.
    const auto wrong = findSoundFont(notSoundFont, standardSoundFontPaths());
    EXPECT_EQ(wrong.path, "");
    EXPECT_NE(wrong.problem.find(notSoundFont), std::string::npos) << wrong.problem;
}

TEST(FindSoundFont, TakesTheFirstCandidateThatIsASoundFont) {
    const auto dir = testing_support::testTempDir();
    const std::string notSoundFont = (dir / "fake.sf2").string();
    // A SoundFont is a RIFF file too, so looking at the first four bytes alone would accept this
    // one.
    std::ofstream(notSoundFont) << "RIFF but not really";
    const std::string none = (dir / "none.sf2").string();

    const auto nothing = findSoundFont(std::nullopt, {none, notSoundFont});
    EXPECT_EQ(nothing.path, "");
    // With no setting to blame, the problem names the package to install.
    EXPECT_NE(nothing.problem.find("fluid-soundfont-gm"), std::string::npos) << nothing.problem;

    const std::string real = installedSoundFont();
    if (real.empty()) {
        GTEST_SKIP() << "No General MIDI SoundFont is installed (package fluid-soundfont-gm)";
    }
    // Both unusable candidates are passed over without ending the search.
    EXPECT_EQ(findSoundFont(std::nullopt, {none, notSoundFont, real}).path, real);
    // The setting is taken although the candidate list does not contain it.
    EXPECT_EQ(findSoundFont(real, {none}).path, real);
}

TEST(MakeFluidSynthDevice, NamesTheSoundFontOfTheSettingWhenItIsMissing) {
    ScopedEnv setting("VEMMO_SOUNDFONT", "/nowhere/vemmo-test.sf2");
    std::string problem;
    EXPECT_EQ(makeFluidSynthDevice(problem), nullptr);
    EXPECT_NE(problem.find("/nowhere/vemmo-test.sf2"), std::string::npos) << problem;
}

TEST(ChooseDefaultMidiDevice, APortSettingSelectsAPortInsteadOfTheSynthesizer) {
    const auto choice = chooseDefaultMidiDevice(std::string("no such port anywhere"));
    ASSERT_NE(choice.device, nullptr);
    // Whether the machine has ports is unknown here, so the test only rules out the synthesizer
    // and then ties the silent device to its reason.
    EXPECT_EQ(choice.device->name().find("built-in synthesizer"), std::string::npos);
    // Silence is explained, sound is not.
    EXPECT_EQ(choice.device->name() == "none", !choice.silenceReason.empty())
        << choice.device->name() << " / " << choice.silenceReason;
}

TEST(ChooseDefaultMidiDevice, WithoutTheSynthesizerTheReasonIsOneSentenceNamingTheCause) {
    ScopedEnv setting("VEMMO_SOUNDFONT", "/nowhere/vemmo-test.sf2");
    const auto choice = chooseDefaultMidiDevice(std::nullopt);
    ASSERT_NE(choice.device, nullptr);
    // A machine with a usable port gets that port when the synthesizer fails, and then there is no
    // silence to explain.
    if (choice.device->name() != "none") {
        GTEST_SKIP() << "This machine has a MIDI output port: " << choice.device->name();
    }
    const std::string& reason = choice.silenceReason;
    // rfind with position 0 can match only at the very start, which makes this a prefix test.
    EXPECT_EQ(reason.rfind("There is no sound: ", 0), 0u) << reason;
    EXPECT_NE(reason.find("/nowhere/vemmo-test.sf2"), std::string::npos) << reason;
    EXPECT_NE(reason.find("no MIDI output port"), std::string::npos) << reason;
    EXPECT_EQ(reason.back(), '.');
    // The dot inside "vemmo-test.sf2" has no space after it, so the path does not count as a
    // sentence end.
    EXPECT_EQ(reason.find(". "), std::string::npos) << "more than one sentence: " << reason;
}

TEST(FluidSynthDevice, OpensOnAnAudioDriverAgainAfterEveryClose) {
    const std::string soundFont = installedSoundFont();
    if (soundFont.empty()) {
        GTEST_SKIP() << "No General MIDI SoundFont is installed (package fluid-soundfont-gm)";
    }
    // FluidSynth's file driver plays into a file of the working folder: an audio output that
    // every machine has.
    const auto folder = testing_support::testTempDir();
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    {
        // The inner scope destroys both devices before the working folder is put back.
        FluidSynthDevice device(soundFont, "file");
        EXPECT_EQ(device.name(), "built-in synthesizer (" +
                                     std::filesystem::path(soundFont).filename().string() + ")");
        // The second round shows that close() leaves the device able to open again. No note-off is
        // sent, so each close meets a note that was started.
        for (int song = 0; song < 2; ++song) {
            ASSERT_TRUE(device.open()) << device.lastError();
            device.sendShortMessage(packed(0x90, 60, 100));
            device.close();
            // Closed: messages are dropped until the next open.
            device.sendShortMessage(packed(0x90, 64, 100));
        }
        FluidSynthDevice missing(folder.string() + "/none.sf2", "file");
        // A SoundFont that cannot be loaded shows up at open(), through its result and
        // lastError(), not at construction.
        EXPECT_FALSE(missing.open());
        EXPECT_FALSE(missing.lastError().empty());
    }
    std::filesystem::current_path(previous);
    EXPECT_TRUE(std::filesystem::exists(folder / "fluidsynth.wav"));
}

// The message path of the device, on a synthesizer without audio output whose samples the test
// reads itself.
class PlayShortMessageTest : public ::testing::Test {
protected:
    // A skip returns before anything is created, and TearDown still runs afterwards, so both
    // pointers must start as null.
    void SetUp() override {
        const std::string soundFont = installedSoundFont();
        if (soundFont.empty()) {
            GTEST_SKIP() << "No General MIDI SoundFont is installed (package fluid-soundfont-gm)";
        }
        silenceFluidSynthLog();
        settings = new_fluid_settings();
        // The settings are applied first because the synthesizer is created from them.
        applySynthSettings(settings);
        synth = new_fluid_synth(settings);
        // The last argument makes the channels take their presets again, now from the loaded
        // SoundFont.
        ASSERT_NE(fluid_synth_sfload(synth, soundFont.c_str(), 1), FLUID_FAILED);
    }
    // The synthesizer goes first, since it was built on the settings and they must outlive it.
    void TearDown() override {
        if (synth != nullptr) {
            delete_fluid_synth(synth);
        }
        if (settings != nullptr) {
            delete_fluid_settings(settings);
        }
    }
    // The loudest sample of the next tenth of a second.
    int peakOfNextTenth() {
        // Holds 4410 stereo frames, interleaved: left samples start at index 0, right ones at
        // index 1, and both advance by 2.
        std::array<std::int16_t, 4410 * 2> samples{};
        fluid_synth_write_s16(synth, 4410, samples.data(), 0, 2, samples.data(), 1, 2);
        int peak = 0;
        for (auto s : samples) {
            // Widening to int first lets -32768 become 32768, which 16 bits cannot hold.
            peak = std::max(peak, std::abs(static_cast<int>(s)));
        }
        return peak;
    }

    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
};

TEST_F(PlayShortMessageTest, ChannelMessagesReachTheSynthesizer) {
    playShortMessage(synth, packed(0xC3, 40, 0));
    playShortMessage(synth, packed(0xB3, 7, 90));
    // The low seven bits come first, so 0x00 and 0x50 make 0x50 << 7, or 10240, above the centre
    // of 8192.
    playShortMessage(synth, packed(0xE3, 0x00, 0x50));
    int bank = 0, preset = 0, sfont = 0, value = 0;
    fluid_synth_get_program(synth, 3, &sfont, &bank, &preset);
    EXPECT_EQ(preset, 40);
    fluid_synth_get_cc(synth, 3, 7, &value);
    EXPECT_EQ(value, 90);
    fluid_synth_get_pitch_bend(synth, 3, &value);
    EXPECT_EQ(value, 0x50 << 7);
}

TEST_F(PlayShortMessageTest, NoteOnSoundsAndAllSoundOffSilences) {
    // The small limit, instead of zero, leaves room for noise such as dither in the 16-bit output.
    EXPECT_LE(peakOfNextTenth(), 8);
    playShortMessage(synth, 0xF8); // timing clock: ignored
    playShortMessage(synth, packed(0x90, 60, 100));
    EXPECT_GT(peakOfNextTenth(), 500);
    EXPECT_GT(fluid_synth_get_active_voice_count(synth), 0);
    playShortMessage(synth, packed(0xB0, 120, 0));
    // Voices end while audio is rendered, so some must be rendered before they are counted; the
    // peak itself is not needed.
    peakOfNextTenth();
    // Only the reverb still rings.
    EXPECT_EQ(fluid_synth_get_active_voice_count(synth), 0);
}

TEST_F(PlayShortMessageTest, NoteOnWithVelocityZeroEndsTheNote) {
    playShortMessage(synth, packed(0x90, 72, 100));
    EXPECT_GT(fluid_synth_get_active_voice_count(synth), 0);
    playShortMessage(synth, packed(0x90, 72, 0));
    // Forty tenths give the released note four seconds to fade before its voices are counted.
    for (int i = 0; i < 40; ++i) {
        peakOfNextTenth();
    }
    EXPECT_EQ(fluid_synth_get_active_voice_count(synth), 0);
}

} // namespace
} // namespace vemmo
