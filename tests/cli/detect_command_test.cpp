// `vemmo-cli detect` run as a user runs it, on demo cartridges whose code the catalogue does not
// know, on random bytes and on a missing file.
#include "fixtures/cli_runner.h"
#include "fixtures/rom_header_code.h"
#include "fixtures/temp_paths.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>

namespace vemmo {
namespace {

// The tests run the built command-line program as a child process on files made in a temporary
// folder and compare its exit code and output with fixed expectations. One table holds the right
// answer for each demo cartridge, and a shared checker holds a JSON answer against it. The text
// form is then checked through the JSON form, which supplies the confidence figure that no
// constant fixes. The last tests cut an image short, or give input with no table, to pin down the
// warning, the error text and the null-filled JSON.
const std::string cliPath = std::string(VEMMO_BINARY_DIR) + "/bin/vemmo-cli";
const std::string demoDir = std::string(VEMMO_BINARY_DIR) + "/demo/";

// The gba flag picks which header layout is patched; the fields after it are the values the JSON
// answer must carry.
struct Demo {
    std::string file;
    bool gba;
    std::string platform;
    std::string engine;
    int songTable;
    int songCount;
};

// Order matters: the text test takes index 1 as the GB cartridge, and the truncation test takes
// index 0 as the GBA one with six songs at 0x100.
const Demo demos[] = {
    {"vemmo-demo.gba", true, "gba", "sapphire", 0x100, 6},
    {"vemmo-demo.gbc", false, "gb", "pkmngbc", 0x1000, 5},
};

class CliDetect : public ::testing::Test {
protected:
    testing_support::CliRun cli(const std::vector<std::string>& arguments) {
        return testing_support::runProgram(cliPath, arguments, folder);
    }
    std::string write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const std::string path = (folder / name).string();
        // The stream is a temporary that closes at the end of this statement, so the bytes are on
        // disk before a program is started on the path.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    // The demo cartridge renamed to a code of our own, with its header check mended.
    std::string uncatalogued(const Demo& demo) {
        std::ifstream in(demoDir + demo.file, std::ios::binary);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        // An image that can't be opened reads as empty and shows up here. EXPECT is used because a
        // fatal ASSERT can't stand in a function that returns a value.
        EXPECT_FALSE(bytes.empty()) << demo.file;
        if (demo.gba) {
            testing_support::setGbaHeaderCode(bytes, "ZQXJ");
        } else {
            testing_support::setGbHeaderCode(bytes, "ZQXJ");
        }
        // The name keeps the demo's extension and depends on the demo alone, so a second call
        // replaces the file with the same bytes.
        return write("unknown-" + demo.file, bytes);
    }
    std::filesystem::path folder = testing_support::testTempDir();
};

// A failed ASSERT in here returns from this helper only; the calling test goes on.
void expectTable(const nlohmann::json& object, const Demo& demo) {
    ASSERT_TRUE(object.is_object()) << object.dump();
    std::set<std::string> keys;
    for (const auto& item : object.items()) {
        keys.insert(item.key());
    }
    // The whole key set is compared, so a key added to the output fails here just as a missing one
    // does.
    EXPECT_EQ(keys, (std::set<std::string>{"platform", "engine", "songTable", "songCount",
                                           "confidence", "cutShort"}));
    EXPECT_EQ(object.at("cutShort"), false);
    EXPECT_EQ(object.at("platform"), demo.platform);
    EXPECT_EQ(object.at("engine"), demo.engine);
    EXPECT_EQ(object.at("songTable"), demo.songTable);
    EXPECT_EQ(object.at("songCount"), demo.songCount);
    // Checked first because get<double>() throws on a value that is not a number.
    ASSERT_TRUE(object.at("confidence").is_number());
    EXPECT_GE(object.at("confidence").get<double>(), 0.75);
    EXPECT_LE(object.at("confidence").get<double>(), 1.0);
}

TEST_F(CliDetect, JsonNamesThePlatformEngineTableAndSongCount) {
    for (const Demo& demo : demos) {
        const std::string rom = uncatalogued(demo);
        const auto run = cli({"detect", rom, "--json"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
        expectTable(nlohmann::json::parse(run.out), demo);

        // Every candidate, best first: the same table leads the list.
        const auto all = cli({"detect", rom, "--json", "--all-candidates"});
        ASSERT_EQ(all.exitCode, 0) << all.err;
        const auto list = nlohmann::json::parse(all.out);
        ASSERT_TRUE(list.is_array());
        ASSERT_FALSE(list.empty());
        expectTable(list.at(0), demo);
        // Full equality also ties the two confidence values together, which the checker only holds
        // to a range.
        EXPECT_EQ(list.at(0), nlohmann::json::parse(run.out));
    }
}

TEST_F(CliDetect, TextSaysTheSameInLines) {
    const Demo& demo = demos[1];
    const auto run = cli({"detect", uncatalogued(demo)});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto json = nlohmann::json::parse(cli({"detect", uncatalogued(demo), "--json"}).out);
    char confidence[16];
    std::snprintf(confidence, sizeof confidence, "%.3f", json.at("confidence").get<double>());
    // The text gives the table in hexadecimal, &H1000, where the JSON has the plain number 4096.
    EXPECT_EQ(run.out, "Platform: gb\nEngine: pkmngbc\nSong table: &H1000\nSongs: " +
                           std::to_string(demo.songCount) +
                           "\nConfidence: " + std::string(confidence) + "\n");
}

TEST_F(CliDetect, ATruncatedImageIsSaidToLookCutShort) {
    // The GBA demo cut at its last song's header: five songs are left, and the sixth entry points
    // past the end.
    const Demo& demo = demos[0];
    std::ifstream in(uncatalogued(demo), std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    // Entries are 8 bytes long, so the sixth, at index 5, starts at 0x100 + 40 = 0x128.
    const std::size_t lastEntry = static_cast<std::size_t>(demo.songTable) + 8 * 5;
    // The entry starts with a little-endian address. Leaving out its top byte turns a cartridge
    // address into a file offset: 0x08001234 would give 0x1234.
    const std::size_t lastHeader =
        bytes.at(lastEntry) | (bytes.at(lastEntry + 1) << 8) | (bytes.at(lastEntry + 2) << 16);
    // The new size equals the header's offset, so the sixth entry points at the first byte past
    // the end.
    bytes.resize(lastHeader);
    const std::string rom = write("cut.gba", bytes);

    const auto json = nlohmann::json::parse(cli({"detect", rom, "--json"}).out);
    EXPECT_EQ(json.at("cutShort"), true);
    EXPECT_EQ(json.at("songCount"), 5);
    // Five good songs prove the table, but less than a whole one does.
    const double confidence = json.at("confidence").get<double>();
    EXPECT_GE(confidence, 0.75);
    EXPECT_LE(confidence, 0.8);
    char confidenceText[16];
    std::snprintf(confidenceText, sizeof confidenceText, "%.3f", confidence);

    // Songs count from zero, so the last of five good ones is 0004.
    const std::string cutShort = "The image looks cut short: the song table's entries after song "
                                 "0004 point past the end of the file, so the game's later songs "
                                 "are missing.\n";
    const auto run = cli({"detect", rom});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "Platform: gba\nEngine: sapphire\nSong table: &H100\nSongs: 5\n"
                       "Confidence: " +
                           std::string(confidenceText) + "\n" + cutShort);
    const auto info = cli({"info", rom});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    // A search, not an equality, since only this run of lines from info is pinned down here.
    EXPECT_NE(info.out.find("Songs: 5 (&H0 to &H4)\nConfidence: " + std::string(confidenceText) +
                            "\n" + cutShort),
              std::string::npos)
        << info.out;
}

TEST_F(CliDetect, NothingFoundIsAnErrorThatNamesTheFile) {
    const std::string random = write("random.gba", testing_support::randomBytes(1 << 16, 9));
    const std::string tiny = write("tiny.gbc", {0x00, 0xC3});
    for (const std::string& rom : {random, tiny}) {
        for (const bool json : {false, true}) {
            const auto run = json ? cli({"detect", rom, "--json"}) : cli({"detect", rom});
            EXPECT_EQ(run.exitCode, 1) << rom;
            // rfind with position 0 tests for a prefix; the rest of the message is left open.
            EXPECT_EQ(run.err.rfind(rom + ": no song table found\nNeither cartridge header", 0), 0u)
                << run.err;
            if (!json) {
                EXPECT_EQ(run.out, "") << rom;
                continue;
            }
            // A script still gets its object: the table's keys null, and why.
            const auto object = nlohmann::json::parse(run.out);
            EXPECT_TRUE(object.at("songTable").is_null()) << run.out;
            EXPECT_TRUE(object.at("engine").is_null()) << run.out;
            // The reason is the error text without its closing newline.
            EXPECT_EQ(object.at("reason").get<std::string>() + "\n", run.err);
        }
    }
    const std::string missing = (folder / "missing.gba").string();
    const auto run = cli({"detect", missing});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, missing + ": No such file or directory\n");
    const auto json = cli({"detect", missing, "--json"});
    EXPECT_EQ(json.exitCode, 1);
    // Parsing both sides makes key order and spacing irrelevant. The path is pasted in unescaped,
    // so it must hold no quote or backslash.
    EXPECT_EQ(nlohmann::json::parse(json.out),
              nlohmann::json::parse(R"({"platform":null,"engine":null,"songTable":null,)"
                                    R"("songCount":null,"confidence":null,"cutShort":null,"reason":")" +
                                    missing + R"(: No such file or directory"})"));
    const auto candidates = cli({"detect", random, "--json", "--all-candidates"});
    EXPECT_EQ(candidates.exitCode, 1);
    EXPECT_EQ(candidates.out, "[]\n") << "no candidate: the list is empty";
}

} // namespace
} // namespace vemmo
