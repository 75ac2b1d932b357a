// A small SoundFont 2 reader of the tests' own, so that what the builder wrote is checked against
// the file format itself and not against the library that wrote it.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vemmo::testing_support {

// One sample header with its data points already cut out of the sample chunk, so that a test can
// compare it with the cartridge without knowing where the builder put it.
struct Sf2Sample {
    std::string name;
    std::vector<std::int16_t> data;
    std::uint32_t rate = 0;
    // Relative to the sample's first data point.
    std::uint32_t loopStart = 0;
    // Relative in the same way, and one past the loop's last point: a loop that runs to the end of
    // the sample has loopEnd equal to data.size().
    std::uint32_t loopEnd = 0;
    int rootKey = 0;
    // In cents and signed.
    int pitchCorrection = 0;
};

// The first three 16-bit fields of a ten-byte modulator record; the amount source and the
// transform that follow are not kept.
struct Sf2Modulator {
    int source = 0;
    int destination = 0;
    int amount = 0;
};

struct Sf2Zone {
    // Generator number to its raw 16-bit amount.
    std::map<int, std::uint16_t> generators;
    // These defaults hold for a zone without a key range generator: such a zone covers the whole
    // keyboard.
    int lowKey = 0;
    int highKey = 127;
    // The sample of an instrument zone, the instrument of a preset zone; -1 for a global zone.
    int link = -1;
    std::vector<Sf2Modulator> modulators;

    // The amount as a signed number, so 0xFF38 gives -200. An empty result means that the zone
    // does not set the generator, which differs from a stored 0. The key range packs two bytes
    // into its amount; read lowKey and highKey for it instead.
    std::optional<int> value(int generator) const {
        const auto found = generators.find(generator);
        if (found == generators.end()) {
            return std::nullopt;
        }
        return static_cast<std::int16_t>(found->second);
    }
};

struct Sf2Instrument {
    std::string name;
    // The zones that play a sample; a global zone (the first, without a sample) apart.
    std::vector<Sf2Zone> zones;
    std::optional<Sf2Zone> global;
};

struct Sf2Preset {
    std::string name;
    int bank = 0;
    int program = 0;
    std::vector<Sf2Zone> zones;
};

struct Sf2File {
    std::string name;
    std::string comment;
    std::vector<Sf2Sample> samples;
    std::vector<Sf2Instrument> instruments;
    std::vector<Sf2Preset> presets;
    // The whole sample chunk, for the check of the zeros after each sample.
    std::vector<std::int16_t> sampleChunk;
    // Indexed like `samples`, as positions in sampleChunk; the end is one past the last point.
    std::vector<std::uint32_t> sampleStarts;
    std::vector<std::uint32_t> sampleEnds;
};

namespace sf2_detail {

inline std::uint32_t u32(const std::vector<std::uint8_t>& b, std::size_t at) {
    if (at + 4 > b.size()) {
        throw std::runtime_error("SF2 read past its end");
    }
    // The top byte is widened before its shift because a byte of 0x80 or more shifted by 24 does
    // not fit in an int.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
inline std::uint16_t u16(const std::vector<std::uint8_t>& b, std::size_t at) {
    if (at + 2 > b.size()) {
        throw std::runtime_error("SF2 read past its end");
    }
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}
inline std::string text(const std::vector<std::uint8_t>& b, std::size_t at, std::size_t size) {
    std::string s(reinterpret_cast<const char*>(b.data() + at), size);
    // Names fill a fixed width with zeros, so the text stops at the first zero; without one, find
    // gives npos and the full width is kept. The range must lie inside `b`.
    return s.substr(0, s.find('\0'));
}

// `at` is the body's offset, past the eight bytes of id and size; `size` counts neither those nor
// a padding byte.
struct Chunk {
    std::string id;
    std::size_t at = 0;
    std::size_t size = 0;
};

// The chunks inside a LIST (or RIFF) body from `at` to `end`.
inline std::vector<Chunk> chunks(const std::vector<std::uint8_t>& b, std::size_t at,
                                 std::size_t end) {
    std::vector<Chunk> list;
    while (at + 8 <= end) {
        Chunk c{text(b, at, 4), at + 8, u32(b, at + 4)};
        if (c.at + c.size > end) {
            throw std::runtime_error("SF2 chunk " + c.id + " runs past its list");
        }
        list.push_back(c);
        // Bodies are padded to an even length and the size leaves the padding out: a body of 5
        // bytes at 20 puts the next chunk at 26.
        at = c.at + c.size + (c.size & 1);
    }
    return list;
}

// Reads the zones of one instrument or preset. A bag holds just the first index of its generators
// and modulators, so each zone ends where the next bag begins; bag `endBag` must therefore exist
// too, if only as the closing record. `linkGenerator` is 53 (sample) for instruments and 41
// (instrument) for presets.
inline std::vector<Sf2Zone> zones(const std::vector<std::uint8_t>& b, const Chunk& bags,
                                  const Chunk& gens, const Chunk& mods, std::size_t firstBag,
                                  std::size_t endBag, int linkGenerator) {
    std::vector<Sf2Zone> result;
    for (std::size_t bag = firstBag; bag < endBag; ++bag) {
        const std::size_t firstGen = u16(b, bags.at + 4 * bag);
        const std::size_t endGen = u16(b, bags.at + 4 * (bag + 1));
        Sf2Zone zone;
        for (std::size_t g = firstGen; g < endGen; ++g) {
            const int oper = u16(b, gens.at + 4 * g);
            const std::uint16_t amount = u16(b, gens.at + 4 * g + 2);
            zone.generators[oper] = amount;
            if (oper == 43) {
                // Generator 43 is the key range, low key in the low byte: 0x3B00 means keys 0 to
                // 59.
                zone.lowKey = amount & 0xFF;
                zone.highKey = amount >> 8;
            } else if (oper == linkGenerator) {
                zone.link = amount;
            }
        }
        for (std::size_t m = u16(b, bags.at + 4 * bag + 2); m < u16(b, bags.at + 4 * (bag + 1) + 2);
             ++m) {
            zone.modulators.push_back({u16(b, mods.at + 10 * m), u16(b, mods.at + 10 * m + 2),
                                       static_cast<std::int16_t>(u16(b, mods.at + 10 * m + 4))});
        }
        result.push_back(zone);
    }
    return result;
}

} // namespace sf2_detail

// Collects the chunks first and decodes them afterwards, since the headers refer to other chunks
// by index. Broken structure throws, and so does a missing header chunk through at(), which makes
// the calling test fail.
inline Sf2File readSf2(const std::vector<std::uint8_t>& b) {
    using namespace sf2_detail;
    if (b.size() < 12 || text(b, 0, 4) != "RIFF" || text(b, 8, 4) != "sfbk") {
        throw std::runtime_error("no SF2 file");
    }
    // The RIFF size does not count the eight bytes of id and size before it.
    if (u32(b, 4) + 8 != b.size()) {
        throw std::runtime_error("the RIFF size is not the file's");
    }
    Sf2File file;
    std::map<std::string, Chunk> pdta;
    Chunk smpl;
    for (const Chunk& list : chunks(b, 12, b.size())) {
        if (list.id != "LIST") {
            continue;
        }
        const std::string kind = text(b, list.at, 4);
        for (const Chunk& c : chunks(b, list.at + 4, list.at + list.size)) {
            if (kind == "INFO" && c.id == "INAM") {
                file.name = text(b, c.at, c.size);
            } else if (kind == "INFO" && c.id == "ICMT") {
                file.comment = text(b, c.at, c.size);
            } else if (kind == "sdta" && c.id == "smpl") {
                smpl = c;
            } else if (kind == "pdta") {
                pdta[c.id] = c;
            }
        }
    }
    for (std::size_t i = 0; i + 1 < smpl.size; i += 2) {
        file.sampleChunk.push_back(static_cast<std::int16_t>(u16(b, smpl.at + i)));
    }
    const Chunk& shdr = pdta.at("shdr");
    // The last 46-byte record only closes the list and is no sample: a chunk of 138 bytes gives
    // two samples.
    for (std::size_t at = shdr.at; at + 46 <= shdr.at + shdr.size - 46; at += 46) {
        Sf2Sample s;
        s.name = text(b, at, 20);
        const std::uint32_t start = u32(b, at + 20);
        const std::uint32_t end = u32(b, at + 24);
        if (start > end || end > file.sampleChunk.size()) {
            throw std::runtime_error("sample " + s.name + " lies outside the sample chunk");
        }
        s.data.assign(file.sampleChunk.begin() + start, file.sampleChunk.begin() + end);
        // The file stores loop points as positions in the whole sample chunk.
        s.loopStart = u32(b, at + 28) - start;
        s.loopEnd = u32(b, at + 32) - start;
        s.rate = u32(b, at + 36);
        s.rootKey = b[at + 40];
        s.pitchCorrection = static_cast<std::int8_t>(b[at + 41]);
        file.samples.push_back(s);
        file.sampleStarts.push_back(start);
        file.sampleEnds.push_back(end);
    }
    const Chunk& inst = pdta.at("inst");
    // The strict comparison leaves out the closing record. Each instrument takes its end bag from
    // the next record's index, at 22 + 20 = 42, and the closing record supplies it for the last
    // one.
    for (std::size_t at = inst.at; at + 22 < inst.at + inst.size; at += 22) {
        Sf2Instrument instrument;
        instrument.name = text(b, at, 20);
        instrument.zones = zones(b, pdta.at("ibag"), pdta.at("igen"), pdta.at("imod"),
                                 u16(b, at + 20), u16(b, at + 42), 53);
        // A zone without a sample is global only in first place; a later one stays in the list
        // with link -1.
        if (!instrument.zones.empty() && instrument.zones.front().link < 0) {
            instrument.global = instrument.zones.front();
            instrument.zones.erase(instrument.zones.begin());
        }
        file.instruments.push_back(instrument);
    }
    const Chunk& phdr = pdta.at("phdr");
    for (std::size_t at = phdr.at; at + 38 < phdr.at + phdr.size; at += 38) {
        Sf2Preset preset;
        preset.name = text(b, at, 20);
        preset.program = u16(b, at + 20);
        preset.bank = u16(b, at + 22);
        // The end bag is again the next record's, at 38 + 24 = 62. A global preset zone is not set
        // apart here, unlike an instrument's.
        preset.zones = zones(b, pdta.at("pbag"), pdta.at("pgen"), pdta.at("pmod"), u16(b, at + 24),
                             u16(b, at + 62), 41);
        file.presets.push_back(preset);
    }
    return file;
}

} // namespace vemmo::testing_support
