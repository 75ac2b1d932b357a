// `vemmo-cli info ROM`: the ROM's header code and its catalogue entry, the song table detection
// found where the catalogue has none, or why it cannot be used.
#include "cli/cli_commands.h"
#include "cli/cli_program.h"
#include "ui/model/catalog_loading.h"
#include "util/number_text.h"
#include "util/text.h"

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdio>
#include <iostream>

namespace vemmo::cli {
namespace {

// A keyword that engineByKeyword does not find is printed alone, without a label in brackets.
std::string engineText(const std::string& keyword) {
    const EngineKind* kind = engineByKeyword(keyword);
    return keyword + (kind != nullptr ? " (" + std::string(kind->label) + ")" : "");
}

// Needs program.detectedRom to be set, as it is dereferenced unchecked; runInfo calls this only
// after a successful load whose current entry is detectedEntryNumber.
void printDetected(const Program& program) {
    const DetectedRom& detected = *program.detectedRom;
    const RomCatalogEntry& entry = detected.entry;
    char confidence[16];
    // Rounded to thousandths first: 0.98765 becomes 988 / 1000 and prints as 0.988. The size given
    // to snprintf keeps the text inside the buffer.
    std::snprintf(confidence, sizeof confidence, "%.3f",
                  std::round(detected.found.table.confidence * 1000) / 1000);
    // The song count comes from the detection, the range and the table's offset from the window.
    // The cut-short text brings its own line end, so a whole image leaves no blank line.
    std::cout << "Name: " << terminalText(entry.name) << "\n"
              << "Platform: " << platformName(detected.found.platform) << "\n"
              << "Engine: " << engineText(entry.engine) << "\n"
              << "Song table: " << program.window.ttable << " (found automatically)\n"
              << "Songs: " << detected.found.table.songCount << " (" << program.window.tSt2
              << " to " << program.window.tend << ")\n"
              << "Confidence: " << confidence << "\n"
              << (detected.found.table.cutShort ? cutShortText(detected.found.table) + "\n" : "")
              << "Song list: none (every song number; vemmo-cli catalog add writes one)\n"
              << "Instrument map: none (the General MIDI defaults)\n";
}

// Prints as much as the load found out, even when it failed: the header code, then the entry, then
// the table details.
int runInfo(Program& program, const std::string& romPath) {
    const bool loaded = loadRomFromCommandLine(program, romPath);
    const WindowState& window = program.window;
    if (!window.romCode.empty()) {
        std::cout << "Code: " << terminalText(window.romCode) << "\n";
    }
    // A detected ROM leaves here, before the lines below that would name a .lst file for its song
    // list.
    if (loaded && program.currentCatalogIndex == detectedEntryNumber) {
        printDetected(program);
        return 0;
    }
    // Index 0 means that no entry was chosen. This does not ask for a successful load, so a ROM
    // that matched an entry but cannot be used still shows which one.
    if (program.currentCatalogIndex != 0) {
        const RomCatalogEntry& entry = currentCatalogEntry(program);
        std::cout << "Entry: " << program.currentCatalogIndex << " (" << terminalText(entry.code)
                  << ")\n"
                  << "Name: " << terminalText(entry.name) << "\n"
                  << "Engine: " << engineText(entry.engine) << "\n";
    }
    // The table, the range and the map path are shown only once the load has succeeded.
    if (loaded) {
        std::cout << "Song table: " << window.ttable << "\n"
                  << "Songs: " << window.tSt2 << " to " << window.tend << "\n"
                  << "Song list: "
                  << dataFilePath(program, currentCatalogEntry(program).songList + ".lst") << "\n"
                  << "Instrument map: " << program.instrumentMap.instrumentMapPath << "\n";
    }
    // A failed load gives status 1 even if the code or the entry was printed.
    return loaded ? 0 : 1;
}

} // namespace

void addInfoCommand(CLI::App& app, CommandTable& commands) {
    addRomSubcommand(
        app, commands, "info",
        "Identify a ROM: its header code and catalogue entry (name, engine, song table, "
        "song range), the song table found in the image where the catalogue has no entry, or "
        "why it cannot be used",
        runInfo);
}

} // namespace vemmo::cli
