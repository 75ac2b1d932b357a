// The shipped demo cartridges: they build from their sources, use what they are meant to show,
// and agree with the catalogue, song lists and instrument maps in data/.
#include "fixtures/fake_host.h"
#include "fixtures/temp_paths.h"
#include "make_demo/cartridge.h"
#include "ui/model/catalog_loading.h"
#include "ui/model/program.h"
#include "ui/model/rom_loading.h"
#include "ui/model/selectors.h"
#include "ui/model/song_lists.h"
#include "util/text_file.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>

namespace vemmo::demo {
namespace {

// The path is fixed when the test is compiled, so the tests do not depend on the folder they are
// run from. Every use below appends a part that starts with a slash.
const std::string sourceDir = VEMMO_SOURCE_DIR;

// The data files are read by the program's own readers below; what those accept beyond the
// format (other line ends) is checked here: every line ends with CR LF.
void expectCrLfLines(const std::string& name) {
    const std::string path = sourceDir + "/data/" + name;
    std::string error;
    const auto text = readWholeFile(path, error);
    // An ASSERT here leaves only this helper, not the test that called it, so the caller's loop
    // still goes on to the next file.
    ASSERT_TRUE(text) << error;
    ASSERT_TRUE(text->ends_with("\r\n")) << path;
    for (std::size_t at = 0; at < text->size(); ++at) {
        if ((*text)[at] == '\n') {
            EXPECT_EQ((*text)[at - 1], '\r') << path << ": a line ends without CR";
        }
    }
}

// A program reading the shipped data folder, with a host that records every box.
struct DataProgram {
    // Declared before the program, so it is destroyed after it: the program holds a plain pointer
    // to this member. For the same reason a DataProgram has to stay where it was constructed.
    testing_support::FakeHost host;
    std::unique_ptr<Program> program = std::make_unique<Program>();
    DataProgram() {
        program->host = &host;
        program->programFolder = testing_support::testTempDir().string() + "/";
        // Both folders and the host are set before the catalogue is loaded, so that the load reads
        // the shipped files and its messages reach the recording host.
        program->dataFolderOverride = sourceDir + "/data/";
        loadCatalog(*program);
    }
};

// The stream iterators copy every byte as it is, white space included. A file that cannot be
// opened gives an empty vector, so a comparison with an image then fails as a plain difference.
std::vector<std::uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Builds both cartridges once for the whole suite and shares them through static pointers. The
// tests only read them, so their order does not matter.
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

// Compares the files that the build wrote with images built afresh in this process; a stale or
// absent file fails here. The loading test further down reads those same files.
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
    // These names must match the builder's feature names letter for letter, since each is looked
    // up as a key in the image's features.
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
    // The 128 voices take 12 bytes each, with the type in the first. They follow the song table's
    // 8-byte entries: with six songs the voices start 48 bytes after the song table, and voice 2
    // has its type 24 bytes further on.
    for (std::size_t v = 0; v < 128; ++v) {
        ++types[gba->bytes[table + 12 * v]];
    }
    for (std::uint8_t type : {0x00, 0x80, 0x01, 0x02, 0x03, 0x04}) {
        // The cast makes the message show a number; a std::uint8_t would be printed as a
        // character.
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

TEST_F(DemoCartridgeTest, TheDataFilesHaveCrLfLineEnds) {
    for (const char* name : {"vemmo.lst", "vemmo_demo_gba.lst", "vemmo_demo_gba.map",
                             "vemmo_demo_gbc.lst", "vemmo_demo_gbc.map"}) {
        expectCrLfLines(name);
    }
}

TEST_F(DemoCartridgeTest, CatalogueEntriesDescribeTheImages) {
    DataProgram data;
    EXPECT_TRUE(data.host.messages.empty());
    const std::pair<const BuiltImage*, const char*> images[] = {{gba, "sapphire"},
                                                                {gbc, "pkmngbc"}};
    for (const auto& [image, engine] : images) {
        const RomCatalogEntry* found = nullptr;
        // Catalogue entries are numbered from 1 to the count inclusive. The loop does not stop at
        // a match, so with two entries of the same code the last one is checked.
        for (int n = 1; n <= data.program->catalog.catalogCount; ++n) {
            if (catalogEntry(*data.program, n).code == image->code) {
                found = &catalogEntry(*data.program, n);
            }
        }
        ASSERT_NE(found, nullptr) << image->code;
        EXPECT_EQ(found->engine, engine);
        EXPECT_EQ(found->songTable, static_cast<std::int32_t>(image->songTable));
        EXPECT_EQ(found->firstSong, 0);
        // The last song is inclusive and counted from 0: an image of six songs needs 5 here.
        EXPECT_EQ(found->lastSong, static_cast<std::int32_t>(image->songs.size()) - 1);
    }
}

TEST_F(DemoCartridgeTest, LoadingTheImagesListsEverySongByItsTitleInGroups) {
    const std::pair<const BuiltImage*, const char*> images[] = {{gba, "vemmo-demo.gba"},
                                                                {gbc, "vemmo-demo.gbc"}};
    for (const auto& [image, file] : images) {
        // A new program for each image keeps the groups and recorded messages of one out of the
        // checks of the other.
        DataProgram data;
        Program& program = *data.program;
        ASSERT_EQ(loadRom(program, std::string(VEMMO_BINARY_DIR) + "/demo/" + file), std::nullopt);
        const int groups = static_cast<int>(program.window.listGroups.entries.size());
        EXPECT_GE(groups, 2) << file;
        // Keyed by song number, so a song listed in several groups counts once.
        std::map<int, std::string> titles;
        for (int g = 0; g < groups; ++g) {
            selectListGroup(program, g);
            for (const std::string& entry : program.window.listSongs.entries) {
                // The title starts after the first six characters of an entry. The group must be
                // selected first, because the list is read again for each one.
                titles[songNumberOfEntry(entry)] = entry.substr(6);
            }
        }
        ASSERT_EQ(titles.size(), image->songs.size()) << file;
        for (std::size_t s = 0; s < image->songs.size(); ++s) {
            // A missing number would yield an empty title here and so fail, even if the sizes
            // agreed.
            EXPECT_EQ(titles[static_cast<int>(s)], image->songs[s].title);
        }
        // The first message is read only when the check fails, that is, when there is one.
        EXPECT_TRUE(data.host.messages.empty()) << data.host.messages[0].text;
    }
}

TEST_F(DemoCartridgeTest, TheInstrumentMapsReadToTheirEndAndMapEveryDrum) {
    InstrumentMap map;
    resetInstrumentMap(map);
    map.instrumentMapPath = sourceDir + "/data/vemmo_demo_gba.map";
    EXPECT_EQ(readInstrumentMap(map), std::nullopt);
    EXPECT_EQ(map.voiceTable[1].program, 73);     // "inst": the flute
    EXPECT_EQ(map.voiceTable[14].keyOffset, -12); // the contrabass an octave down
    EXPECT_EQ(map.voiceTable[19].interval1, 7);   // power chords
    EXPECT_TRUE(map.voiceTable[3].hold);          // "sust": the strings
    EXPECT_EQ(map.noiseProgramMap[84], 128);      // "noise": no kit of their own
    // Every drum name of the cartridge is a key that a "drum" or "noise" record maps.
    for (const auto& line : readSourceFile(sourceDir + "/tools/demo/gba/cartridge.txt")) {
        if (line.words[0] == "drum") {
            // The third word of a drum line is its key, the second its name.
            const auto key = static_cast<std::size_t>(*parseNoteKey(line.words[2]));
            // A key counts as mapped if it has a drum program below 128 or if its noise key
            // differs from itself. A noise record that left the key unchanged would not count.
            EXPECT_TRUE(map.drumProgramMap[key] < 128 || map.noiseKeyMap[key] != key)
                << line.words[1] << " is in no record of the map";
        }
    }
    EXPECT_EQ(map.drumKeyMap[48], 36);
    EXPECT_EQ(map.drumProgramMap[72], 25);

    // Without this second reset, records of the first map could remain and satisfy the checks of
    // the second.
    resetInstrumentMap(map);
    map.instrumentMapPath = sourceDir + "/data/vemmo_demo_gbc.map";
    EXPECT_EQ(readInstrumentMap(map), std::nullopt);
    // The GB engine plays drum n of kit k as key 12 k + n: kits 0 and 1.
    for (std::size_t key = 1; key <= 24; ++key) {
        EXPECT_LT(map.drumProgramMap[key], 128) << key;
        // The index folds kit 1 onto kit 0: key 13 is compared with key 1, and key 24 with key 12.
        // Both kits must therefore reach the same drum keys, whatever their programs.
        EXPECT_EQ(map.drumKeyMap[key], map.drumKeyMap[(key - 1) % 12 + 1]) << key;
    }
    // Key 13 is the first drum of kit 1, which has a program of its own.
    EXPECT_EQ(map.drumProgramMap[13], 25);
    EXPECT_EQ(map.voiceTable[35].program, 74);
}

} // namespace
} // namespace vemmo::demo
