// The banks are the ones `vemmo-cli soundfont` writes for the same songs, so that an exported file
// and that SoundFont go together; the synthesizer's SoundFont lives in a temporary file only
// until FluidSynth has read it.
#include "ui/commands/game_instruments.h"

#include "instruments/soundfont_library.h"
#include "midi/midi_device.h"
#include "ui/commands/output_commands.h"
#include "ui/commands/sound_choice.h"
#include "ui/model/catalog_loading.h"
#include "util/number_text.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace vemmo {

namespace {

// A box "Game Instruments: <why>. <what happens instead>".
void showWarning(Program& program, std::string why, const std::string& instead) {
    // Without a host there is nobody to show the box to, and the caller goes on as it would after
    // the answer.
    if (program.host == nullptr) {
        return;
    }
    // Reasons come with or without a full stop; one is added only where it is missing, so the two
    // sentences join properly.
    if (!why.empty() && why.back() != '.') {
        why += '.';
    }
    MessageBox box;
    box.text = "Game Instruments: " + why + " " + instead;
    box.icon = MessageIcon::Warning;
    program.host->showMessage(box);
}

// Puts the output chosen in the Options menu back in place of the game's synthesizer.
void restoreChosenOutput(Program& program) {
    // An empty key means that the chosen output is already in place. Returning here keeps it from
    // being opened anew before each song.
    if (program.gameInstrumentsOutput.empty()) {
        return;
    }
    program.gameInstrumentsOutput.clear();
    switchMidiOutput(program, makeDefaultMidiDevice(program.midiPortChoice));
}

// The built-in synthesizer on the SoundFont of the banks; nothing, with the reason, when either
// cannot be had.
std::unique_ptr<MidiDevice> gameSynthesizer(const Program& program, const std::string& romPath,
                                            const GameInstrumentBanks& banks,
                                            std::string& problem) {
    // The SoundFont goes through a file because the synthesizer is given a path. Each step that
    // fails leaves its reason in `problem` and gives no device, so the caller can keep another
    // output.
    const GameSoundFont soundFont = songSoundFont(romPath, banks, program.window.gameName);
    if (!soundFont.ok()) {
        problem = soundFont.error;
        return nullptr;
    }
    const std::string path = writeTemporarySoundFont(soundFont, problem);
    if (path.empty()) {
        return nullptr;
    }
    std::unique_ptr<MidiDevice> device = makeSynthesizerOnSoundFont(path, problem);
    // Runs whether or not a device was made, so neither outcome leaves the file behind.
    std::remove(path.c_str());
    return device;
}

} // namespace

std::optional<std::string> gameInstrumentsProblem(const EngineKind* engine) {
    // An unknown engine (null) gives no problem here; only the GB platform does.
    if (engine != nullptr && engine->platform == Platform::Gb) {
        return std::string(gbGameInstrumentsProblem);
    }
    return std::nullopt;
}

std::optional<GameInstrumentBanks> gameInstrumentBanks(const RomImage& rom, std::int32_t songTable,
                                                       std::int32_t firstSong,
                                                       std::int32_t lastSong, std::int32_t song,
                                                       std::string& problem) {
    std::string why;
    // The song's own table is looked up first: without it there is no bank to choose, and the
    // range need not be read.
    const std::optional<std::int32_t> table = songVoiceTable(rom, songTable, song, why);
    if (!table) {
        problem = why + ", so it has no instruments of its own.";
        return std::nullopt;
    }
    GameInstrumentBanks banks;
    banks.tables = songVoiceTables(rom, songTable, firstSong, lastSong, banks.warnings);
    const auto found =
        std::find_if(banks.tables.begin(), banks.tables.end(),
                     [&](const SongVoiceTable& known) { return known.offset == *table; });
    // Taken before push_back, which may invalidate `found`. If the table is not among, say, four
    // known ones, the distance is 4, which is exactly the index of the entry appended below.
    banks.bank = static_cast<int>(found - banks.tables.begin());
    if (found == banks.tables.end()) {
        banks.tables.push_back({*table, song});
    }
    return banks;
}

std::optional<GameInstrumentBanks>
gameInstrumentBanks(const std::string& romPath, std::int32_t songTable, std::int32_t firstSong,
                    std::int32_t lastSong, std::int32_t song, std::string& problem) {
    RomImage rom;
    rom.path = romPath;
    if (!openRom(rom, problem)) {
        return std::nullopt;
    }
    // The result is kept in a variable so that the ROM is closed on success and on failure alike.
    auto banks = gameInstrumentBanks(rom, songTable, firstSong, lastSong, song, problem);
    closeRom(rom);
    return banks;
}

GameSoundFont gameInstrumentSoundFont(const std::string& romPath,
                                      const std::vector<SongVoiceTable>& tables,
                                      const std::string& name, int firstBank) {
    RomImage rom;
    rom.path = romPath;
    GameSoundFont soundFont;
    // The reason goes straight into the result's error, so returning the otherwise empty SoundFont
    // reports the failure.
    if (!openRom(rom, soundFont.error)) {
        return soundFont;
    }
    const SoundFontTable* library = loadSoundFontTable(soundFont.error);
    if (library == nullptr) {
        closeRom(rom);
        return soundFont;
    }
    SoundFontOptions options;
    options.name = name;
    options.firstBank = firstBank;
    // Replaces the whole result, including its error, with what the library built. The ROM must
    // stay open until then, as the build reads from it.
    soundFont = library->build(rom, tables, options);
    closeRom(rom);
    return soundFont;
}

GameSoundFont songSoundFont(const std::string& romPath, const GameInstrumentBanks& banks,
                            const std::string& name) {
    // One table is passed with firstBank set to its bank: the table at index 3 is built alone but
    // still as bank 3, the number the request later carries. at() throws if the bank is not an
    // index of the tables.
    return gameInstrumentSoundFont(romPath, {banks.tables.at(static_cast<std::size_t>(banks.bank))},
                                   name, banks.bank);
}

std::string writeTemporarySoundFont(const GameSoundFont& soundFont, std::string& problem) {
    if (soundFont.ok() && soundFont.files.size() != 1) {
        problem = "The SoundFont does not fit one file.";
        return "";
    }
    std::error_code error;
    std::string folder = std::filesystem::temp_directory_path(error).string();
    if (error) {
        folder = "/tmp";
    }
    std::string path = (std::filesystem::path(folder) / "vemmo-instruments-XXXXXX.sf2").string();
    // mkstemps replaces the six X characters in `path` itself and creates the file, so two runs do
    // not share a name. The 4 is the length of ".sf2", which stays as the ending.
    const int descriptor = ::mkstemps(path.data(), 4);
    if (descriptor < 0) {
        problem = "No temporary file could be made in " + folder + ".";
        return "";
    }
    ::close(descriptor);
    const SoundFontTable* library = loadSoundFontTable(problem);
    // The empty file exists by now, so a missing library or a failed write has to remove it before
    // the empty path is returned.
    if (library == nullptr || !library->write(path, soundFont, problem)) {
        std::remove(path.c_str());
        return "";
    }
    return path;
}

bool gameInstrumentsAvailable(const Program& program) {
    // Index 0 is answered before any catalogue entry is read.
    if (program.currentCatalogIndex == 0) {
        return false;
    }
    const EngineKind* engine = engineByKeyword(currentCatalogEntry(program).engine);
    return engine != nullptr && engine->platform == Platform::Gba;
}

void applyGameInstruments(Program& program, SongRequest& request) {
    // Another sound choice leaves the request untouched and only gives the output back, if the
    // game's synthesizer had taken it.
    if (soundInUse(program) != SoundChoice::SoundFont) {
        restoreChosenOutput(program);
        return;
    }
    const RomCatalogEntry& entry = currentCatalogEntry(program);
    std::string problem;
    const auto banks =
        gameInstrumentBanks(request.romPath, request.songTableOffset, entry.firstSong,
                            entry.lastSong, request.songNumber, problem);
    if (!banks) {
        showWarning(program, problem, "It plays with General MIDI programs.");
        return;
    }
    // The song's own table alone: a whole game's SoundFont takes a FluidSynth a while to load,
    // and the window does not answer meanwhile. Songs of the same table keep the one there is.
    const std::string key = request.romPath + "|" +
                            hexText(banks->tables[static_cast<std::size_t>(banks->bank)].offset) +
                            "|" + std::to_string(banks->bank);
    // The key joins the ROM path, the table's offset and the bank. The bank belongs in it because
    // the same table under another bank number needs a SoundFont built for that number.
    if (program.gameInstrumentsOutput != key) {
        std::unique_ptr<MidiDevice> device =
            gameSynthesizer(program, request.romPath, *banks, problem);
        if (device == nullptr) {
            restoreChosenOutput(program);
            showWarning(program, problem, "The song plays with General MIDI programs.");
            return;
        }
        switchMidiOutput(program, std::move(device));
        // Recorded only once the device is in place; after a failure the key is empty, so the next
        // song tries again.
        program.gameInstrumentsOutput = key;
    }
    // Set last, so that each earlier return leaves the request without game instruments.
    request.instruments = Instruments::Game;
    request.instrumentBank = banks->bank;
}

} // namespace vemmo
