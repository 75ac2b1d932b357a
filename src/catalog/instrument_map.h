// The instrument map: how a game's voices become General MIDI programs, shifted and doubled
// keys, held notes and drum keys; its defaults and the reader of its map file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vemmo {

struct VoiceEntry {
    // Below 128 a General MIDI program; 128 drum kit, 129 noise, 252/253 square waves, 254 wave.
    std::uint8_t program = 0;
    std::int16_t keyOffset = 0;
    std::int16_t interval1 = 0;
    std::int16_t interval2 = 0;
    std::uint8_t spare1 = 0;
    std::uint8_t spare2 = 0;
    bool hold = false;

    bool operator==(const VoiceEntry&) const = default;
};

using VoiceTable = std::array<VoiceEntry, 128>;

struct EnvelopePoint {
    std::int32_t firstValue = 0;
    std::int32_t secondValue = 0;

    bool operator==(const EnvelopePoint&) const = default;
};

using Envelope = std::array<EnvelopePoint, 64>;

// Voice 0's first two points after a reset of the map; every other point has no default.
inline constexpr std::array<EnvelopePoint, 2> envelopeStartDefaults{{{0, 0}, {-1, 999}}};

// The 256 envelopes of one kind. Few maps have any, so the 128 KiB of points are asked of the
// system only at the first write, as zeroed memory it hands out page by page. Until then, and in
// the pages never written, voice 0's first two points read as their defaults
// (envelopeStartDefaults) and every other point as zero: a reset of a table never written costs
// nothing.
class EnvelopeTable {
public:
    static constexpr std::size_t envelopes = 256;

    EnvelopeTable() = default;
    EnvelopeTable(const EnvelopeTable& other);
    EnvelopeTable& operator=(const EnvelopeTable& other);
    EnvelopeTable(EnvelopeTable&&) noexcept = default;
    EnvelopeTable& operator=(EnvelopeTable&&) noexcept = default;

    std::size_t size() const { return envelopes; }
    const Envelope& operator[](std::size_t voice) const;
    Envelope& operator[](std::size_t voice);
    // Point by point: a table never written equals one holding the defaults and zeros.
    bool operator==(const EnvelopeTable& other) const;
    // Voice 0's first two points back to their defaults.
    void resetStart();

private:
    // The points, made at the first call with the defaults and zeros.
    Envelope* storage();

    struct Release {
        void operator()(Envelope* points) const;
    };
    std::unique_ptr<Envelope[], Release> points_;
};

struct InstrumentMap {
    VoiceTable voiceTable{};
    std::array<std::uint8_t, 128> drumKeyMap{};
    std::array<std::uint8_t, 128> drumProgramMap{};
    std::array<std::uint8_t, 128> noiseKeyMap{};
    std::array<std::uint8_t, 128> noiseProgramMap{};
    std::array<std::uint8_t, 256> pitchEnvelopeSetting{};
    EnvelopeTable pitchEnvelopes;
    EnvelopeTable volumeEnvelopes;
    // Full path of the current map file; empty until a ROM is selected.
    std::string instrumentMapPath;
};

void resetInstrumentMap(InstrumentMap& map);

// Sets instrumentMapPath to baseFolder (ending with "/") + "data/" + name, where name is the
// catalogue entry's map name followed by ".map".
void setInstrumentMapFile(InstrumentMap& map, const std::string& baseFolder,
                          const std::string& name);

// Reads the file at instrumentMapPath over the current contents. Returns nothing when the file
// was read up to the line that ends it (the first non-keyword in keyword position), else one
// message naming the file, the line and what was wrong, such as
// "Instrument map <path>: Line 12: voice 130 is outside 0-127". It shows nothing itself. What was
// stored before the faulty line stays in effect; a record is stored once all its lines are read,
// except that an envelope stores its setting and each point pair as it goes.
std::optional<std::string> readInstrumentMap(InstrumentMap& map);

// The lines of an instrument map file read once, or why it could not be read: a batch export
// hands them to every song's set-up instead of reading the file again for each song.
struct InstrumentMapText {
    std::string path;
    std::optional<std::vector<std::string>> lines;
    std::string readError;
};

// Reads the file at `path` into an InstrumentMapText.
InstrumentMapText readInstrumentMapText(const std::string& path);

// readInstrumentMap on lines already read from the file at instrumentMapPath.
std::optional<std::string> readInstrumentMap(InstrumentMap& map, const InstrumentMapText& text);

// Note name such as "C#4" or "c 5" to its key (12 x octave + semitone, rounded half to even);
// sharps only, the octave read as a number line (blanks around, "&H", fractions). Nothing when
// the text is no note name or its key leaves 0-255.
std::optional<int> parseNoteName(std::string_view text);

// The voice table has 128 entries; a voice number above them uses the entry of its low 7 bits.
inline const VoiceEntry& voiceEntryOf(const InstrumentMap& map, int voice) {
    return map.voiceTable[static_cast<std::size_t>(voice) & 0x7F];
}

} // namespace vemmo
