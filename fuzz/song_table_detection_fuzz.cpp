// Song-table detection: any bytes, under any of the names a user gives ROM files, through the
// platform checks and both engines' scans. Every answer must be a table inside the image with a
// confidence from 0 to 1, best first.
#include "engines/song_table_detection.h"
#include "fuzz_support.h"
#include "gb/gb_song_table_scan.h"
#include "gba/gba_song_table_scan.h"
#include "rom/rom_image.h"

#include <vector>

using namespace vemmo;
using vemmo::fuzzing::require;

namespace {

// entrySize is the number of bytes one song takes in the table, 8 for the GBA scan and 3 for the
// Game Boy scan.
void checkCandidates(const std::vector<SongTableCandidate>& candidates, std::size_t imageSize,
                     std::size_t entrySize) {
    require(candidates.size() <= maxSongTableCandidates, "a scan keeps a bounded list");
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const SongTableCandidate& c = candidates[i];
        require(c.confidence >= 0 && c.confidence <= 1, "confidence from 0 to 1");
        require(c.songCount >= 1 && c.songCount <= maxSongTableEntries, "a song count that fits");
        // The sign is tested before the cast, which would turn a negative offset into a huge one.
        // Ten 8-byte entries at 0x100 end at 0x150, so the image must hold at least 0x150 bytes.
        require(c.offset >= 0 && static_cast<std::size_t>(c.offset) +
                                         entrySize * static_cast<std::size_t>(c.songCount) <=
                                     imageSize,
                "the table lies inside the image");
        // Equal confidences may follow each other in either order.
        require(i == 0 || candidates[i - 1].confidence >= c.confidence, "best first");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::InputReader input{data, size};
    static const char* const names[] = {"game.gba", "game.gbc", "game.gb", "game.bin", "game"};
    // The divisor must match the number of names above.
    const char* name = names[input.takeByte() % 5];
    const std::string_view bytes = input.rest();

    RomImage rom;
    openRomBytes(rom, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    // Both scans run on every image whatever its name, so each also meets data of the other
    // platform.
    checkCandidates(scanGbaSongTables(rom), bytes.size(), 8);
    checkCandidates(scanGbSongTables(rom), bytes.size(), 3);

    const SongTableDetection detection = detectSongTable(rom, name);
    // The raw scans may return weak candidates; the detection may pass on only those that reach
    // songTableThreshold.
    for (const DetectedSongTable& found : detection.tables) {
        require(found.platform != Platform::Unknown, "a table belongs to an engine");
        require(found.table.confidence >= songTableThreshold, "only accepted tables");
    }
    const PlatformDetection& platform = detection.platform;
    // Nothing is demanded when both headers are valid or neither is, since the headers alone then
    // settle nothing.
    if (platform.gbaHeaderValid != platform.gbHeaderValid) {
        require(platform.platform == (platform.gbaHeaderValid ? Platform::Gba : Platform::Gb),
                "the one valid header decides");
    }
    return 0;
}
