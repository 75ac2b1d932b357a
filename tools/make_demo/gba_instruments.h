// The GBA demo cartridge's own instruments: samples the builder synthesizes, programmable waves,
// the settings of each voice record, a key split's voices and keys, and a drum kit's keys.
#pragma once

#include "make_demo/source_text.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vemmo::demo {

// One 12-byte voice record as the cartridge file describes it; what is not given stays 0.
struct GbaVoiceSource {
    std::uint8_t type = 0;
    // Only a record with settings gets more than its type byte.
    bool hasSettings = false;
    std::uint8_t baseKey = 60;
    std::optional<int> pan;
    int sweep = 0;
    int duty = 0;
    int period = 0;
    std::string sample;
    std::string wave;
    std::string split;
    std::string kit;
    std::array<std::uint8_t, 4> envelope{};
    SourcePlace place;
};

class GbaInstruments {
public:
    // Takes the lines "sample", "wave", "splitvoice", "splitkeys" and "kitvoice"; false for any
    // other line.
    bool takeLine(const SourceLine& line);
    // The settings after "voice NUMBER KIND" (and after the kind of a split or kit voice).
    static GbaVoiceSource readVoice(const SourceLine& line, std::size_t kindWord,
                                    std::uint8_t type);
    void setVoice(int number, GbaVoiceSource voice) { voices_[number] = std::move(voice); }
    // The cartridge's drum names, which a drum kit's lines may use for keys.
    void setDrums(std::map<std::string, int> drums) { drums_ = std::move(drums); }

    // Appends the samples, waves, split and kit tables to the image and fills the voice records
    // of the table at `voiceTable` that have settings.
    void write(std::vector<std::uint8_t>& image, std::size_t voiceTable) const;

private:
    struct Sample {
        std::string sound;
        SourcePlace place;
    };
    struct Split {
        std::map<int, GbaVoiceSource> voices;
        std::vector<std::pair<std::array<int, 2>, int>> keys;
    };
    std::map<std::string, Sample> samples_;
    std::map<std::string, std::array<std::uint8_t, 16>> waves_;
    std::map<std::string, Split> splits_;
    std::map<std::string, std::map<int, GbaVoiceSource>> kits_;
    std::map<int, GbaVoiceSource> voices_;
    std::map<std::string, int> drums_;
};

// The type byte of a kind word ("sampled", "fixed", "keysplit", "drumkit", "square1", "square2",
// "wave", "noise", "sweep") or of a number.
std::uint8_t gbaVoiceType(const SourceLine& line, std::size_t kindWord);

} // namespace vemmo::demo
