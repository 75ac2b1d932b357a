// The shipped demo cartridges: they build from their sources, use what they are meant to show,
// and agree with the catalogue, song lists and instrument maps in data/.
#include "make_demo/cartridge.h"
#include "util/text.h"
#include "util/text_file.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>

namespace vemmo::demo {
namespace {

const std::string sourceDir = VEMMO_SOURCE_DIR;

std::vector<std::string> dataLines(const std::string& name) {
    const std::string path = sourceDir + "/data/" + name;
    std::string error;
    const auto text = readWholeFile(path, error);
    EXPECT_TRUE(text) << error;
    if (!text) {
        return {};
    }
    // Every line ends with CR LF, the last one included.
    std::size_t lineEnds = 0;
    for (std::size_t at = 0; at < text->size(); ++at) {
        if ((*text)[at] == '\n') {
            EXPECT_TRUE(at > 0 && (*text)[at - 1] == '\r') << path << ": a line ends without CR";
            ++lineEnds;
        }
    }
    EXPECT_TRUE(text->size() >= 2 && text->compare(text->size() - 2, 2, "\r\n") == 0) << path;
    EXPECT_GT(lineEnds, 0u);
    return splitLines(*text);
}

struct CatalogRecord {
    std::vector<std::string> items;
};

// The records of the catalogue up to ENDFILE, one per line, items trimmed and unquoted.
std::map<std::string, CatalogRecord> catalogRecords() {
    std::map<std::string, CatalogRecord> records;
    for (const std::string& line : dataLines("vemmo.lst")) {
        if (upperAscii(trimBlanks(line)) == "ENDFILE") {
            break;
        }
        CatalogRecord record;
        std::size_t start = 0;
        while (start <= line.size()) {
            std::size_t comma = line.find(',', start);
            if (comma == std::string::npos) {
                comma = line.size();
            }
            std::string item = trimBlanks(line.substr(start, comma - start));
            if (item.size() >= 2 && item.front() == '"' && item.back() == '"') {
                item = item.substr(1, item.size() - 2);
            }
            record.items.push_back(item);
            start = comma + 1;
        }
        EXPECT_EQ(record.items.size(), 8u) << line;
        records[record.items[0]] = record;
    }
    return records;
}

// Song number to (group, title) from a song list, up to ENDFILE.
std::map<int, std::pair<std::string, std::string>> songListEntries(const std::string& name) {
    std::map<int, std::pair<std::string, std::string>> songs;
    const auto lines = dataLines(name);
    std::size_t at = 0;
    bool ended = false;
    while (at < lines.size() && !ended) {
        const std::string group = lines[at++];
        if (group == "ENDFILE") {
            ended = true;
            break;
        }
        while (at < lines.size() && trimBlanks(lines[at]) != "END") {
            const std::string song = trimBlanks(lines[at++]);
            EXPECT_GE(song.size(), 6u) << name << ": " << song;
            songs[std::stoi(song.substr(0, 4), nullptr, 16)] = {group, song.substr(5)};
        }
        EXPECT_LT(at, lines.size()) << name << ": group " << group << " has no END";
        ++at;
    }
    EXPECT_TRUE(ended) << name << " has no ENDFILE";
    return songs;
}

struct MapRecords {
    std::map<std::string, int> keywordCounts;
    // Keys named by "drum" and "noise" records.
    std::map<int, std::string> mappedKeys;
};

// Walks an instrument map's records by their keywords and value lines.
MapRecords mapRecords(const std::string& name) {
    static const std::map<std::string, std::size_t> valueLines = {
        {"inst", 7}, {"sust", 1}, {"drum", 3}, {"noise", 3}};
    MapRecords records;
    const auto lines = dataLines(name);
    std::size_t at = 0;
    while (at < lines.size()) {
        const auto found = valueLines.find(lines[at]);
        if (found == valueLines.end()) {
            EXPECT_EQ(lines[at], "ENDFILE") << name << " line " << at + 1;
            return records;
        }
        ++records.keywordCounts[found->first];
        EXPECT_LE(at + found->second, lines.size() - 1) << name << ": a record is cut short";
        if (found->first == "drum" || found->first == "noise") {
            const auto key = parseNoteKey(lines[at + 1]);
            EXPECT_TRUE(key && *key < 128) << name << ": " << lines[at + 1];
            if (key) {
                records.mappedKeys[*key] = found->first;
            }
        }
        at += found->second + 1;
    }
    ADD_FAILURE() << name << " has no ENDFILE";
    return records;
}

std::vector<std::uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

class DemoCartridgeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        gba = new BuiltImage(buildCartridge(sourceDir + "/tools/demo/gba/cartridge.txt"));
        gbc = new BuiltImage(buildCartridge(sourceDir + "/tools/demo/gbc/cartridge.txt"));
    }
    static void TearDownTestSuite() {
        delete gba;
        delete gbc;
    }
    static BuiltImage* gba;
    static BuiltImage* gbc;
};

BuiltImage* DemoCartridgeTest::gba = nullptr;
BuiltImage* DemoCartridgeTest::gbc = nullptr;

TEST_F(DemoCartridgeTest, TheBuildMadeTheImagesFromTheCurrentSources) {
    EXPECT_EQ(fileBytes(std::string(VEMMO_BINARY_DIR) + "/demo/vemmo-demo.gba"), gba->bytes);
    EXPECT_EQ(fileBytes(std::string(VEMMO_BINARY_DIR) + "/demo/vemmo-demo.gbc"), gbc->bytes);
}

TEST_F(DemoCartridgeTest, TheGbaCartridgeUsesEveryKindOfCommandAndVoice) {
    ASSERT_GE(gba->songs.size(), 6u);
    int mostTracks = 0;
    for (const auto& song : gba->songs) {
        mostTracks = std::max(mostTracks, song.trackCount);
    }
    EXPECT_EQ(mostTracks, 15);
    for (const char* kind : {"wait 0",
                             "wait 1-24",
                             "wait 28-96",
                             "note",
                             "key alone",
                             "key with velocity",
                             "key with velocity and third argument",
                             "repeated key",
                             "voice",
                             "volume",
                             "repeated volume",
                             "pan",
                             "repeated pan",
                             "bend",
                             "repeated bend",
                             "mod",
                             "repeated mod",
                             "bend range",
                             "vibrato rate",
                             "tie",
                             "end of tie",
                             "call",
                             "return",
                             "jump",
                             "tempo",
                             "key shift",
                             "wait mode",
                             "special event",
                             "end"}) {
        EXPECT_TRUE(gba->features.count(kind)) << "no song uses: " << kind;
    }
    // The instrument table holds every kind of voice: sampled, drum kit, square, wave, noise.
    const std::size_t table = gba->songTable + 8 * gba->songs.size();
    std::map<std::uint8_t, int> types;
    for (std::size_t v = 0; v < 128; ++v) {
        ++types[gba->bytes[table + 12 * v]];
    }
    for (std::uint8_t type : {0x00, 0x80, 0x01, 0x02, 0x03, 0x04}) {
        EXPECT_TRUE(types.count(type)) << "no voice of type " << int(type);
    }
}

TEST_F(DemoCartridgeTest, TheGbcCartridgeUsesEveryKindOfCommand) {
    ASSERT_GE(gbc->songs.size(), 4u);
    EXPECT_EQ(gbc->songs[0].trackCount, 4);
    for (const char* kind :
         {"octave", "note", "rest", "speed and envelope", "speed", "envelope", "tempo", "voice",
          "jump", "counted loop", "call", "return", "end", "transpose", "drum kit"}) {
        EXPECT_TRUE(gbc->features.count(kind)) << "no song uses: " << kind;
    }
}

TEST_F(DemoCartridgeTest, CatalogueEntriesDescribeTheImages) {
    const auto records = catalogRecords();
    const std::pair<const BuiltImage*, const char*> images[] = {{gba, "sapphire"},
                                                                {gbc, "pkmngbc"}};
    for (const auto& [image, engine] : images) {
        const auto found = records.find(image->code);
        ASSERT_NE(found, records.end()) << image->code;
        const auto& items = found->second.items;
        EXPECT_EQ(items[2], engine);
        EXPECT_TRUE(std::filesystem::exists(sourceDir + "/data/" + items[3] + ".lst"));
        EXPECT_TRUE(std::filesystem::exists(sourceDir + "/data/" + items[4] + ".map"));
        EXPECT_EQ(std::stoul(items[5].substr(2), nullptr, 16), image->songTable) << items[5];
        EXPECT_EQ(items[6], "0");
        EXPECT_EQ(std::stoul(items[7]), image->songs.size() - 1);
    }
}

TEST_F(DemoCartridgeTest, SongListsNameEverySongByItsTitleInGroups) {
    const std::pair<const BuiltImage*, const char*> lists[] = {{gba, "vemmo_demo_gba.lst"},
                                                               {gbc, "vemmo_demo_gbc.lst"}};
    for (const auto& [image, name] : lists) {
        const auto songs = songListEntries(name);
        EXPECT_EQ(songs.size(), image->songs.size()) << name;
        std::map<std::string, int> groups;
        for (std::size_t s = 0; s < image->songs.size(); ++s) {
            const auto found = songs.find(static_cast<int>(s));
            ASSERT_NE(found, songs.end()) << name << ": song " << s;
            EXPECT_EQ(found->second.second, image->songs[s].title);
            ++groups[found->second.first];
        }
        EXPECT_GE(groups.size(), 2u) << name;
    }
}

TEST_F(DemoCartridgeTest, InstrumentMapsHoldEveryRecordKindAndMapEveryDrum) {
    const MapRecords gbaMap = mapRecords("vemmo_demo_gba.map");
    for (const char* keyword : {"inst", "sust", "drum", "noise"}) {
        EXPECT_GT(gbaMap.keywordCounts.count(keyword), 0u) << keyword;
    }
    // Every drum name of the GBA cartridge stands for a key that the map turns into a drum.
    for (const auto& line : readSourceFile(sourceDir + "/tools/demo/gba/cartridge.txt")) {
        if (line.words[0] == "drum") {
            const auto key = parseNoteKey(line.words[2]);
            ASSERT_TRUE(key);
            EXPECT_TRUE(gbaMap.mappedKeys.count(*key)) << line.words[1] << " is not in the map";
        }
    }
    // The GB engine plays drum n of kit k as key 12 k + n: kits 0 and 1 are mapped.
    MapRecords gbcMap = mapRecords("vemmo_demo_gbc.map");
    EXPECT_GT(gbcMap.keywordCounts["inst"], 0);
    for (int key = 1; key <= 24; ++key) {
        EXPECT_EQ(gbcMap.mappedKeys[key], "drum") << key;
    }
}

} // namespace
} // namespace vemmo::demo
