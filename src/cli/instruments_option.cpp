// The bank of a song is that of `vemmo-cli soundfont` for the same ROM, so that the MIDI file
// and the SoundFont written apart still go together.
#include "cli/instruments_option.h"

#include "ui/commands/game_instruments.h"

namespace vemmo::cli {

namespace {

// The songs whose voice tables are the SoundFont's banks.
std::pair<std::int32_t, std::int32_t> bankRange(const SongSource& source, std::int32_t song) {
    if (source.catalogueRange) {
        return {source.firstSong, source.lastSong};
    }
    return {song, song};
}

} // namespace

CLI::Option* addInstrumentsOption(CLI::App& command, std::string& instruments,
                                  const std::string& description) {
    return command.add_option("--instruments", instruments, description)
        ->check(CLI::IsMember({generalInstrumentsName, gameInstrumentsName}))
        ->type_name("gm|game");
}

std::optional<std::string> useGameInstruments(ExportRequest& request, const SongSource& source,
                                              std::int32_t song,
                                              std::vector<SongVoiceTable>* banks) {
    if (auto problem = gameInstrumentsProblem(engineByKeyword(request.engine))) {
        return problem;
    }
    const auto [first, last] = bankRange(source, song);
    std::string problem;
    const auto found =
        gameInstrumentBanks(request.romPath, request.songTableOffset, first, last, song, problem);
    if (!found) {
        return problem;
    }
    request.instruments = Instruments::Game;
    request.instrumentBank = found->bank;
    if (banks != nullptr) {
        *banks = found->tables;
    }
    return std::nullopt;
}

std::optional<std::string> useGameInstruments(BatchExportRequest& batch, const SongSource& source) {
    ExportRequest& request = batch.song;
    if (auto problem = gameInstrumentsProblem(engineByKeyword(request.engine))) {
        return problem;
    }
    RomImage rom;
    rom.path = request.romPath;
    std::string problem;
    if (!openRom(rom, problem)) {
        return problem;
    }
    request.instruments = Instruments::Game;
    for (BatchSong& song : batch.songs) {
        const auto [first, last] = bankRange(source, song.number);
        // A song that names no voice table keeps bank 0; its export says what is wrong with it.
        std::string ignored;
        if (const auto found = gameInstrumentBanks(rom, request.songTableOffset, first, last,
                                                   song.number, ignored)) {
            song.instrumentBank = found->bank;
        }
    }
    closeRom(rom);
    return std::nullopt;
}

} // namespace vemmo::cli
