// `vemmo-cli info ROM`: the ROM's header code and its catalogue entry, or why it cannot be used.
#include "cli/cli_commands.h"
#include "cli/cli_program.h"
#include "ui/model/catalog_loading.h"
#include "util/text.h"

#include <iostream>

namespace vemmo::cli {
namespace {

int runInfo(Program& program, const std::string& romPath) {
    const bool loaded = loadRomFromCommandLine(program, romPath);
    const WindowState& window = program.window;
    if (!window.romCode.empty()) {
        std::cout << "Code: " << terminalText(window.romCode) << "\n";
    }
    if (program.currentCatalogIndex != 0) {
        const RomCatalogEntry& entry = currentCatalogEntry(program);
        const EngineKind* kind = engineByKeyword(entry.engine);
        const std::string label(kind != nullptr ? kind->label : "");
        std::cout << "Entry: " << program.currentCatalogIndex << " (" << terminalText(entry.code)
                  << ")\n"
                  << "Name: " << terminalText(entry.name) << "\n"
                  << "Engine: " << entry.engine << (label.empty() ? "" : " (" + label + ")")
                  << "\n";
    }
    if (loaded) {
        std::cout << "Song table: " << window.ttable << "\n"
                  << "Songs: " << window.tSt2 << " to " << window.tend << "\n"
                  << "Song list: "
                  << dataFilePath(program, currentCatalogEntry(program).songList + ".lst") << "\n"
                  << "Instrument map: " << program.instrumentMap.instrumentMapPath << "\n";
    }
    return loaded ? 0 : 1;
}

} // namespace

void addInfoCommand(CLI::App& app, CommandTable& commands) {
    addRomSubcommand(
        app, commands, "info",
        "Identify a ROM: its header code and catalogue entry (name, engine, song table, "
        "song range), or why it is not supported",
        runInfo);
}

} // namespace vemmo::cli
