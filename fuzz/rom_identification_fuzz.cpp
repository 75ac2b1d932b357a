// Identifying a ROM: any bytes as a .gba, .bin, .gb or .gbc file through the header read and the
// whole of Load ROM (catalogue lookup, song lists, map name), and the pointer reads of the image.
#include "catalog/rom_identification.h"
#include "engines/engine_table.h"
#include "fixtures/fake_host.h"
#include "fuzz_support.h"
#include "rom/rom_image.h"
#include "ui/model/catalog_loading.h"
#include "ui/model/program.h"
#include "ui/model/rom_loading.h"

#include <cstring>
#include <memory>

using namespace vemmo;
using vemmo::fuzzing::require;

namespace {

// The lookup's result is dereferenced unchecked, so "gba" and "gb" must both remain names that the
// engine table knows.
const std::string gbaKeyword(engineByName("gba")->keyword);
const std::string gbKeyword(engineByName("gb")->keyword);

// Entries count from 1: the increment comes before the store, so slot 0 stays unused and
// catalogCount is also the index of the last entry.
void addEntry(RomCatalog& catalog, const std::string& code, const std::string& engine,
              const std::string& songList) {
    RomCatalogEntry& entry = catalog.entries[++catalog.catalogCount];
    entry.code = code;
    entry.name = "Game " + code;
    entry.engine = engine;
    entry.songList = songList;
    entry.instrumentMap = songList;
    entry.songTable = 0x200;
    entry.firstSong = 1;
    entry.lastSong = 0x20;
}

// One program for the run with a catalogue that has every kind of entry: GBA and GB games, a
// wildcard region, an "error" entry, an engine that cannot play, and song lists that are whole,
// cut short or missing. The window is reset for every input, so no input sees what the one
// before it loaded.
Program& fuzzProgram(testing_support::FakeHost& host) {
    // The set-up runs on the first call only and keeps the address of that call's host. Later
    // calls ignore their argument, so the caller must pass the same long-lived host each time.
    static const std::unique_ptr<Program> program = [&host] {
        auto made = std::make_unique<Program>();
        made->host = &host;
        made->dataFolderOverride = fuzzing::scratchFolder().string() + "/";
        RomCatalog& catalog = made->catalog;
        addEntry(catalog, "AXVE", gbaKeyword, "whole");
        // The wildcard stands in the fourth place, so a ROM code such as BPEE matches this entry
        // on its first three letters.
        addEntry(catalog, std::string("BPE") + catalogWildcard, gbaKeyword, "short");
        addEntry(catalog, "AAXE", gbKeyword, "whole");
        addEntry(catalog, "ZZZZ", std::string(errorEngine), "This game has no music");
        addEntry(catalog, "M4AE", "mp2k", "whole");
        addEntry(catalog, "NOLS", gbaKeyword, "missing");
        addEntry(catalog, "VMDA", gbaKeyword, "whole");
        fuzzing::writeScratchFile("whole.lst", "Music\r\n0001 Title\r\n 01A  Town \r\nEND\r\n"
                                               "Sounds\r\n0002 Bell\r\nEND\r\nENDFILE\r\n");
        // This list stops before its END and ENDFILE lines. No missing.lst is written at all,
        // which gives the NOLS entry a list that cannot be opened.
        fuzzing::writeScratchFile("short.lst", "Music\r\n0001 Title\r\n");
        return made;
    }();
    return *program;
}

// The empty string stands for a file name without any extension; "GB" and "txt" try an upper-case
// and a foreign one.
const char* const extensions[] = {"gba", "bin", "gb", "gbc", "GB", "txt", ""};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::InputReader input{data, size};
    // The first byte picks the extension, 9 % 7 = 2 giving "gb"; the next four are the pointer
    // offset and the rest is the image. An input of five bytes or fewer therefore leaves an empty
    // file.
    const char* extension = extensions[input.takeByte() % std::size(extensions)];
    // The cast lets the offset be negative, FF FF FF FF becoming -1, so the pointer readers below
    // also meet offsets before and far past the image.
    const auto pointerOffset = static_cast<std::int32_t>(input.takeUint32());
    const std::string_view bytes = input.rest();
    const std::string name = *extension != '\0' ? std::string("rom.") + extension : "rom";
    const std::string path = fuzzing::writeScratchFile(name, bytes);

    const RomHeaderCode header = readRomHeaderCode(path);
    const bool longEnough = static_cast<std::int64_t>(bytes.size()) >= minimumRomLength;
    // The file has just been written, so its length alone may decide the status; any third status
    // fails here too.
    require(header.status ==
                (longEnough ? RomHeaderCode::Status::Read : RomHeaderCode::Status::TooShort),
            "a regular file was not judged by its length");
    require(header.length == static_cast<std::int64_t>(bytes.size()), "wrong length");
    if (header.status == RomHeaderCode::Status::Read) {
        require(header.code.size() == 4, "a code that is not 4 bytes");
        const auto offset = static_cast<std::size_t>(romCodeOffset(getext(path)));
        for (std::size_t i = 0; i < 4; ++i) {
            // A code that reaches past the end of the file is expected to be filled up with zero
            // bytes.
            const char expected = offset + i < bytes.size() ? bytes[offset + i] : '\0';
            require(header.code[i] == expected, "the code is not the bytes at its offset");
        }
    }

    static testing_support::FakeHost host;
    host.messages.clear();
    Program& program = fuzzProgram(host);
    program.window = WindowState{};
    // The index lives outside the window. Left over from an earlier input, it could satisfy the
    // check for an accepted ROM below without loadRom having set it.
    program.currentCatalogIndex = 0;
    const std::optional<MessageBox> refusal = loadRom(program, path);
    if (refusal) {
        require(program.window.tFile == failedLoadRomPrompt, "a refused ROM kept its path");
    } else {
        const int index = program.currentCatalogIndex;
        // An accepted ROM points either to a catalogue slot, counted from 1, or to the special
        // detected entry, which counts only while detectedRom holds a value. In both cases the
        // entry's engine must be one the program can look up by keyword.
        const bool catalogued = index >= 1 && index <= program.catalog.catalogCount;
        const bool detected = index == detectedEntryNumber && program.detectedRom.has_value();
        require((catalogued || detected) &&
                    engineByKeyword(catalogEntry(program, index).engine) != nullptr,
                "a ROM was accepted without a playable entry");
        require(program.window.tFile == path, "an accepted ROM lost its path");
    }

    RomImage rom;
    rom.path = path;
    std::string error;
    require(openRom(rom, error), "a written file could not be opened");
    // The empty case is tested first because the data pointers of empty buffers may be null, which
    // memcmp does not allow.
    require(rom.bytes.size() == bytes.size() &&
                (bytes.empty() || std::memcmp(rom.bytes.data(), bytes.data(), bytes.size()) == 0),
            "the image does not hold the file's bytes");
    const std::int32_t gbaPointer = readGbaPointer(rom, pointerOffset);
    require(gbaPointer == noPointer || (gbaPointer >= 0 && gbaPointer <= 0xFFFFFF),
            "a GBA pointer outside the 16 MiB window");
    const std::int32_t banked = readGbBankedPointer(rom, pointerOffset);
    // lastBank is read after the call, so the result is held against the bank it leaves there:
    // with bank 3, which starts at 0xC000, the pointer must lie below 0x10000.
    require(banked == noPointer || (banked >= 0 && banked - rom.lastBank * 0x4000 < 0x4000),
            "a banked pointer outside its bank");
    // Only the lower bound is checked for a near pointer; unlike the banked one, it may lie beyond
    // the bank's 0x4000 bytes without failing.
    const std::int32_t near = readGbNearPointer(rom, pointerOffset);
    require(near == noPointer || (near - rom.lastBank * 0x4000 >= 0), "a near pointer below bank");
    closeRom(rom);
    return 0;
}
