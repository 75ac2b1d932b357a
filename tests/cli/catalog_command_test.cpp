// The command line on images the catalogue does not know: the demo cartridges under a code of our
// own are found by info, list and export, their export equals the catalogued one but for the track
// name, `catalog add` makes them catalogued, and --table without --engine takes the header's
// platform.
#include "cli/song_source.h"
#include "fixtures/cli_runner.h"
#include "fixtures/data_folder_builder.h"
#include "fixtures/rom_header_code.h"
#include "fixtures/temp_paths.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace vemmo {
namespace {

// The program and the demo cartridges are taken from the build folder, so both must have been
// built before these tests run.
const std::string cliPath = std::string(VEMMO_BINARY_DIR) + "/bin/vemmo-cli";
const std::string binDir = std::string(VEMMO_BINARY_DIR) + "/bin/";
const std::string demoDir = std::string(VEMMO_BINARY_DIR) + "/demo/";

// A cartridge and what the program must report about it, with engine and table spelled as info
// prints them. songCount has to stay below 10: the tests build hexadecimal numbers and names such
// as "0004.mid" by appending a plain decimal digit.
struct Demo {
    std::string file;
    bool gba;
    std::string engine;
    std::string table;
    int songCount;
    std::string map;
};

const Demo demos[] = {
    {"vemmo-demo.gba", true, "sapphire (GBA)", "&H100", 6, "vemmo_demo_gba.map"},
    {"vemmo-demo.gbc", false, "pkmngbc (GB)", "&H1000", 5, "vemmo_demo_gbc.map"},
};

std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The MIDI file with its track name event (FF 03, a one-byte length, the text) taken out and the
// track's length field blanked, so that two exports compare on everything else.
std::string withoutTrackName(std::string midi) {
    // The search starts at the first track's data: 14 bytes of file header chunk, then 4 of "MTrk"
    // and 4 of track length make 22. Starting there keeps header bytes from being taken for the
    // event.
    const std::size_t at = midi.find("\xFF\x03", 22);
    if (at == std::string::npos || at + 2 >= midi.size()) {
        return midi;
    }
    const auto length = static_cast<unsigned char>(midi[at + 2]);
    // The 3 are FF, 03 and the length byte; for "VEMMO DEMO" with its 10 characters, 13 bytes go.
    // The delta time ahead of the event stays.
    midi.erase(at, 3 + length);
    // Bytes 18 to 21 hold the track length, which counts the name too, so names of different
    // lengths would still make two equal exports differ here.
    midi.replace(18, 4, 4, '\0');
    return midi;
}

std::string trackName(const std::string& midi) {
    const std::size_t at = midi.find("\xFF\x03", 22);
    if (at == std::string::npos || at + 2 >= midi.size()) {
        return "<none>";
    }
    return midi.substr(at + 3, static_cast<unsigned char>(midi[at + 2]));
}

// Runs each test once per demo cartridge, in a temporary folder. Successive cli calls share
// nothing but the files there, which is how an entry written by `catalog add` reaches a later
// `info`.
class UncataloguedCli : public ::testing::TestWithParam<Demo> {
protected:
    // XDG_DATA_HOME points into the test's folder, so `catalog add` writes its files there and not
    // into the data folder of whoever runs the tests.
    testing_support::CliRun cli(const std::vector<std::string>& arguments) {
        return testing_support::runProgram(cliPath, arguments, folder,
                                           {"XDG_DATA_HOME=" + userData.string()});
    }
    // The demo cartridge under `code`, its header check mended.
    std::string withCode(const std::string& code) {
        std::ifstream in(demoDir + GetParam().file, std::ios::binary);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        // An EXPECT, since the ASSERT macros return without a value and cannot stand in a function
        // that returns a string.
        EXPECT_FALSE(bytes.empty());
        if (GetParam().gba) {
            testing_support::setGbaHeaderCode(bytes, code);
        } else {
            testing_support::setGbHeaderCode(bytes, code);
        }
        // Keeps the cartridge's own name and extension behind the code, as in
        // "ZQXJ-vemmo-demo.gba".
        const auto path = folder / (code + "-" + GetParam().file);
        // The stream is a temporary object, closed at the end of this statement, so the file is
        // complete before the program opens it.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }
    std::vector<std::filesystem::path> filesIn(const std::filesystem::path& dir) {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            files.push_back(entry.path());
        }
        // A directory is listed in no particular order. Sorted, the zero-padded names follow the
        // song numbers, and equal indexes in two export folders mean the same song.
        std::sort(files.begin(), files.end());
        return files;
    }

    // Must stay declared before userData, which is initialised from it. The fixture does not
    // create userData, so a test can check that the program left it alone.
    std::filesystem::path folder = testing_support::testTempDir();
    std::filesystem::path userData = folder / "user";
};

TEST_P(UncataloguedCli, InfoAndListShowTheTableFoundAutomatically) {
    const Demo& demo = GetParam();
    const std::string rom = withCode("ZQXJ");
    auto run = cli({"info", rom});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // The five characters after "Confidence: " are copied from the output itself, so this
    // comparison pins the whole text except that number; its range is checked separately below.
    EXPECT_EQ(run.out,
              "Code: ZQXJ\nName: VEMMO DEMO\nPlatform: " + std::string(demo.gba ? "gba" : "gb") +
                  "\nEngine: " + demo.engine + "\nSong table: " + demo.table +
                  " (found automatically)\nSongs: " + std::to_string(demo.songCount) +
                  " (&H0 to &H" + std::to_string(demo.songCount - 1) +
                  ")\nConfidence: " + run.out.substr(run.out.find("Confidence: ") + 12, 5) +
                  "\nSong list: none (every song number; vemmo-cli catalog add writes "
                  "one)\nInstrument map: none (the General MIDI defaults)\n");
    const double confidence = std::stod(run.out.substr(run.out.find("Confidence: ") + 12));
    EXPECT_GE(confidence, 0.75);
    EXPECT_LE(confidence, 1.0);

    run = cli({"list", rom});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::string listed = "1: Songs\n";
    for (int n = 0; n < demo.songCount; ++n) {
        listed += "  000" + std::to_string(n) + ": Song 000" + std::to_string(n) + "\n";
    }
    EXPECT_EQ(run.out, listed);
}

// The untouched cartridge, exported through its catalogue entry, is the reference for the same
// image under an unknown code. That image gets the map by option, since without an entry the
// General MIDI defaults would apply.
TEST_P(UncataloguedCli, AnExportEqualsTheCataloguedOneButForTheTrackName) {
    const Demo& demo = GetParam();
    const std::string rom = withCode("ZQXJ");
    const auto catalogued = folder / "catalogued";
    const auto detected = folder / "detected";
    ASSERT_EQ(
        cli({"export", demoDir + demo.file, "--all", "-o", catalogued.string(), "-q"}).exitCode, 0);
    // With the game's map, as its catalogue entry names it.
    const auto run = cli({"export", rom, "--all", "-o", detected.string(), "--map",
                          binDir + "data/" + demo.map, "-q"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto expected = filesIn(catalogued);
    const auto found = filesIn(detected);
    // Both sizes are asserted before the loop, which uses one index for both lists.
    ASSERT_EQ(found.size(), static_cast<std::size_t>(demo.songCount));
    ASSERT_EQ(found.size(), expected.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        SCOPED_TRACE(found[i].filename().string());
        EXPECT_EQ(found[i].filename().string(), "000" + std::to_string(i) + ".mid");
        const std::string ours = fileBytes(found[i]);
        EXPECT_EQ(trackName(ours), "VEMMO DEMO") << "an untitled song: the name alone, no dash";
        EXPECT_EQ(withoutTrackName(ours), withoutTrackName(fileBytes(expected[i])));
    }

    // One song alike, and a song past the table is refused with the table's range.
    const auto one = folder / "one.mid";
    ASSERT_EQ(cli({"export", rom, "--song", "1", "-o", one.string(), "--map",
                   binDir + "data/" + demo.map, "-q"})
                  .exitCode,
              0);
    // Index 1 is song 1 because the list is sorted and the loop above has checked the names.
    EXPECT_EQ(withoutTrackName(fileBytes(one)), withoutTrackName(fileBytes(expected[1])));
    // Songs count from 0, so the count itself is the first number past the table: with 6 songs, 6
    // is refused against &H0 to &H5.
    const std::string past = std::to_string(demo.songCount);
    const auto refused = cli({"export", rom, "--song", past, "-o", (folder / "x.mid").string()});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, "Vemmo: Song &H" + past + " is outside this ROM's songs &H0 to &H" +
                               std::to_string(demo.songCount - 1) + "; no file is written.\n");
    EXPECT_FALSE(std::filesystem::exists(folder / "x.mid"));
}

// One image goes through three runs: added, shown as a catalogued one, then refused as a
// duplicate. The list and map files take the code in lower case as their name.
TEST_P(UncataloguedCli, CatalogAddMakesTheImageACataloguedOne) {
    const Demo& demo = GetParam();
    const std::string rom = withCode("ZQXJ");
    auto run = cli({"catalog", "add", rom, "--name", "My Demo"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string own = (userData / "vemmo").string() + "/";
    EXPECT_EQ(run.err, "Added My Demo [ZQXJ] to " + own + "vemmo.lst\nSong list: " + own +
                           "zqxj.lst\nInstrument map: " + own + "zqxj.map\n");
    EXPECT_EQ(run.out, "");

    run = cli({"info", rom});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The text is that of a catalogued image: an entry number, the name given with --name in place
    // of the header's, and neither "found automatically" nor a confidence.
    EXPECT_EQ(run.out, "Code: ZQXJ\nEntry: 3 (ZQXJ)\nName: My Demo\nEngine: " + demo.engine +
                           "\nSong table: " + demo.table + "\nSongs: &H0 to &H" +
                           std::to_string(demo.songCount - 1) + "\nSong list: " + own +
                           "zqxj.lst\nInstrument map: " + own + "zqxj.map\n");

    // Once listed the code is refused, and nothing changes.
    const std::string before = fileBytes(own + "vemmo.lst");
    run = cli({"catalog", "add", rom});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, rom + ": the catalogue already lists the code [ZQXJ] as \"My Demo\"; "
                             "nothing is added.\n");
    EXPECT_EQ(fileBytes(own + "vemmo.lst"), before);
}

TEST_P(UncataloguedCli, CatalogAddToAFolderKeepsItsLineEndsAndRefusesWhatItCannotAdd) {
    const Demo& demo = GetParam();
    const auto data = folder / "data";
    std::filesystem::create_directories(data);
    // Text after ENDFILE shows where the entry goes: it has to be inserted before that line, not
    // appended to the file, and the notes must survive.
    std::ofstream(data / "vemmo.lst", std::ios::binary) << "OLDE, Old, sapphire, o, o, 0, 0, 1\n"
                                                           "ENDFILE\nnotes\n";
    auto run = cli(
        {"--data", data.string(), "catalog", "add", withCode("ZQXJ"), "--to", data.string(), "-q"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // The old line stays unquoted as it was. Without --name the header's name is used, and the
    // engine is cut at its first blank, "sapphire (GBA)" to "sapphire". For the GBA demo the new
    // line ends in "&H100, 0, 5".
    EXPECT_EQ(fileBytes(data / "vemmo.lst"),
              "OLDE, Old, sapphire, o, o, 0, 0, 1\n\"ZQXJ\", \"VEMMO DEMO\", " +
                  demo.engine.substr(0, demo.engine.find(' ')) + ", zqxj, zqxj, " + demo.table +
                  ", 0, " + std::to_string(demo.songCount - 1) + "\nENDFILE\nnotes\n");
    // With --to, the entry goes to the named folder only; the user's own folder must not even be
    // created.
    EXPECT_FALSE(std::filesystem::exists(userData / "vemmo"));

    // A catalogued image, and one in which no table is found.
    run = cli({"catalog", "add", demoDir + demo.file});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("the catalogue already lists the code"), std::string::npos) << run.err;
    // 4096 equal bytes hold nothing that could pass for a song table, so detection has to give up
    // and the command must fail without writing.
    const auto noise = folder / "noise.gba";
    std::ofstream(noise, std::ios::binary) << std::string(4096, '\x5A');
    run = cli({"catalog", "add", noise.string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("No song table was found in the image either."), std::string::npos)
        << run.err;
    EXPECT_FALSE(std::filesystem::exists(userData / "vemmo"));
}

// The suffix comes from the platform alone, and names within a suite must be unique, so a second
// demo for either platform needs another naming rule.
INSTANTIATE_TEST_SUITE_P(Demos, UncataloguedCli, ::testing::ValuesIn(demos),
                         [](const auto& info) { return info.param.gba ? "Gba" : "Gbc"; });

// --table without --engine on an image neither the catalogue nor detection knows: the engine of
// the platform its header names (its extension where no header or both pass), else the GBA
// engine.
TEST(SongTableOption, WithoutEngineTheHeadersPlatformChoosesIt) {
    const auto folder = testing_support::testTempDir();
    // Each image carries only the marks of its own platform: for the Game Boy the usual 00 C3 at
    // the entry point 0x100, for the GBA the fixed byte 0x96 at 0xB2. The rest is zero, which
    // leaves detection no table to find.
    std::vector<std::uint8_t> gb(0x8000, 0);
    gb[0x100] = 0x00;
    gb[0x101] = 0xC3;
    testing_support::setGbHeaderCode(gb, "ZQXG");
    std::vector<std::uint8_t> gba(0x8000, 0);
    gba[0xB2] = 0x96;
    testing_support::setGbaHeaderCode(gba, "ZQXA");
    struct Case {
        const char* file;
        std::vector<std::uint8_t> bytes;
        std::string engine;
    };
    // "plain.bin" has an extension that names no platform, so its engine can come only from the
    // header. The two zero images differ in nothing but their extension.
    const Case cases[] = {
        {"plain.gbc", gb, "pkmngbc"},
        {"plain.bin", gb, "pkmngbc"},
        {"plain.gba", gba, "sapphire"},
        // Neither header: the extension breaks the tie, and without one the GBA engine plays.
        {"zeros.gbc", std::vector<std::uint8_t>(0x8000, 0), "pkmngbc"},
        {"zeros.rom", std::vector<std::uint8_t>(0x8000, 0), "sapphire"},
    };
    for (const Case& c : cases) {
        const auto path = folder / c.file;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(c.bytes.data()),
                   static_cast<std::streamsize>(c.bytes.size()));
        // Calls loadSongSource directly instead of running the program, so the chosen engine can
        // be read from the request.
        testing_support::FakeHost host;
        auto program = testing_support::makeProgram(host, folder);
        cli::SongSourceOptions options;
        options.rom = path.string();
        options.table = "&H200";
        const auto source = cli::loadSongSource(*program, options, false);
        ASSERT_TRUE(source.has_value()) << c.file;
        // Shows that neither the catalogue nor detection knew the image; otherwise the engine
        // could have come from there and the case would prove nothing about the header.
        EXPECT_FALSE(source->identified) << c.file;
        EXPECT_EQ(source->request.engine, c.engine) << c.file;
        EXPECT_EQ(source->request.songTableOffset, 0x200) << c.file;
    }
}

} // namespace
} // namespace vemmo
