// The steps of Load ROM after the dialog, and the selection of a catalogue entry.
#include "ui/model/rom_loading.h"

#include "catalog/catalog_writing.h"
#include "catalog/rom_identification.h"
#include "engines/song_table_detection.h"
#include "rom/header_title.h"
#include "ui/model/catalog_loading.h"
#include "ui/model/song_lists.h"
#include "util/number_text.h"

#include <filesystem>

namespace vemmo {
namespace {

MessageBox invalidRomBox(const std::string& detail) {
    MessageBox box;
    box.text = "Could not read ROM header. This is not a valid ROM.";
    box.title = "Invalid ROM";
    box.icon = MessageIcon::Critical;
    box.detail = detail;
    return box;
}

MessageBox refusal(Program& program, const RomHeaderCode& header) {
    const std::string& romCode = program.window.romCode;
    if (header.status != RomHeaderCode::Status::Read) {
        return invalidRomBox(header.error);
    }
    MessageBox box;
    if (program.currentCatalogIndex == 0) {
        box.text = "This ROM [" + romCode + "] is unsupported by this version of Vemmo.";
        box.title = "ROM Unsupported [" + romCode + "]";
        box.icon = MessageIcon::Warning;
        return box;
    }
    const RomCatalogEntry& entry = currentCatalogEntry(program);
    if (entry.engine == errorEngine) {
        box.text = entry.songList;
        box.title = entry.name + " [" + entry.code + "]";
        box.icon = MessageIcon::Information;
        return box;
    }
    // The entry's own code: a wildcard entry shows its 0xFF byte here, not the ROM's region.
    box.text = "The music engine used by this ROM [" + entry.code +
               "] is unsupported by Vemmo at this time.";
    return box;
}

// The name of an image the catalogue does not know: its header's title, else its file's name.
std::string detectedRomName(const RomImage& rom, Platform platform, const std::string& path) {
    std::string name = headerTitle(rom, platform);
    if (name.empty()) {
        name = std::filesystem::path(path).stem().string();
    }
    return name;
}

} // namespace

bool loadDetectedRom(Program& program, const std::string& path, std::string& searched) {
    RomImage rom;
    rom.path = path;
    if (!openRom(rom, searched)) {
        return false;
    }
    const SongTableDetection detection = detectSongTable(rom, path);
    if (detection.tables.empty()) {
        searched = "No song table was found in the image either. " + songTableSearchText(detection);
        return false;
    }
    DetectedRom detected;
    detected.found = detection.tables.front();
    const SongTableCandidate& table = detected.found.table;
    RomCatalogEntry& entry = detected.entry;
    entry.code = program.window.romCode;
    entry.name = detectedRomName(rom, detected.found.platform, path);
    entry.engine = std::string(detected.found.engine->keyword);
    // The names the files get once the image is added to a catalogue; none is read before.
    entry.songList = dataFileBaseName(entry.code);
    entry.instrumentMap = entry.songList;
    entry.songTable = table.offset;
    entry.firstSong = 0;
    entry.lastSong = table.songCount - 1;
    detected.songListLines = allSongsListLines(table.songCount);
    program.detectedRom = std::move(detected);
    program.currentCatalogIndex = detectedEntryNumber;

    selectCatalogEntry(program, detectedEntryNumber);
    // No instrument map unless the command line names one: the General MIDI defaults play.
    program.instrumentMap.instrumentMapPath.clear();
    program.display.song.title = program.detectedRom->entry.name + "\n" + foundAutomaticallyLine +
                                 (program.detectedRom->found.table.cutShort ? cutShortLineEnd : "");
    return true;
}

FileDialog loadRomDialog(const Program& program) {
    FileDialog dialog;
    dialog.title = "Load ROM";
    dialog.filters = {
        {"Gameboy Series (*.gba; *.bin; *.gb; *.gbc)", "*.gba;*.bin;*.gb;*.gbc"},
        {"Gameboy (*.gb; *.gbc)", "*.gb;*.gbc"},
        {"Gameboy Advance (*.gba; *.bin)", "*.gba;*.bin"},
        {"All Files (*.*)", "*.*"},
    };
    dialog.initialFolder =
        program.window.lastRomFolder.empty() ? program.programFolder : program.window.lastRomFolder;
    return dialog;
}

std::optional<MessageBox> loadRom(Program& program, const std::string& path) {
    WindowState& window = program.window;
    window.tFile = path;
    const RomHeaderCode header = readRomHeaderCode(path);
    if (header.status == RomHeaderCode::Status::Read) {
        window.romCode = header.code;
        // Set before the engine is judged, so a refused ROM leaves its entry current too.
        program.currentCatalogIndex = findCatalogEntry(program.catalog, header.code);
        if (program.currentCatalogIndex != 0 &&
            engineByKeyword(currentCatalogEntry(program).engine) != nullptr) {
            selectCatalogEntry(program, program.currentCatalogIndex);
            return std::nullopt;
        }
    }
    // Only where the catalogue has no entry at all: one of its refusals stands as it is.
    std::string searched;
    if (header.status == RomHeaderCode::Status::Read && program.currentCatalogIndex == 0 &&
        loadDetectedRom(program, path, searched)) {
        return std::nullopt;
    }
    MessageBox box = refusal(program, header);
    if (box.detail.empty()) {
        box.detail = searched;
    }
    window.tFile = failedLoadRomPrompt;
    return box;
}

void selectCatalogEntry(Program& program, int n) {
    const RomCatalogEntry& entry = catalogEntry(program, n);
    WindowState& window = program.window;

    resetInstrumentMap(program.instrumentMap);
    window.ttable = hexFieldText(entry.songTable);
    window.tstart = hexFieldText(entry.firstSong);
    window.tSt2 = window.tstart;
    window.tend = hexFieldText(entry.lastSong);

    const std::string songListFile = entry.songList + ".lst";
    // Before the songs are shown: the selector marks the placeholders.
    findEmptySongs(program, entry.songTable, entry.engine);
    loadGroupsAndFirstSongs(program, songListFile);
    // Through dataFilePath rather than baseFolder, so a --data folder holds the maps as well.
    program.instrumentMap.instrumentMapPath = dataFilePath(program, entry.instrumentMap + ".map");

    window.gameName = entry.name;
    program.display.song.title = entry.name;
    window.Label23 = entry.name + " (" + entry.code + ")";
}

} // namespace vemmo
