// Instrument map files: any bytes read over the defaults as a game's .map file, and the note-name
// reader on the first line.
#include "catalog/instrument_map.h"
#include "fuzz_support.h"
#include "util/text_file.h"

#include <memory>

using namespace vemmo;
using vemmo::fuzzing::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::InputReader input{data, size};
    const std::string_view text = input.rest();
    // The map's tables are large; one map for the run, reset for every input as each song's
    // set-up resets it.
    static const std::unique_ptr<InstrumentMap> map = std::make_unique<InstrumentMap>();
    resetInstrumentMap(*map);
    map->instrumentMapPath = fuzzing::writeScratchFile("game.map", text);

    const std::optional<std::string> fault = readInstrumentMap(*map);
    if (fault) {
        const std::string lead = "Instrument map " + map->instrumentMapPath + ": Line ";
        require(fault->rfind(lead, 0) == 0, "a fault does not name the file and the line");
    }

    const std::vector<std::string> lines = splitLines(text);
    if (!lines.empty()) {
        const std::optional<int> key = parseNoteName(lines.front());
        require(!key || (*key >= 0 && *key <= 255), "a note name outside 0-255");
    }
    return 0;
}
