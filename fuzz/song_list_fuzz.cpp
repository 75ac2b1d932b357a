// Song-list files: the group pass and the song pass over any bytes, both on their own and through
// the window's selectors, which index the song tables by the numbers the file gives. The first
// input byte chooses the group.
#include "catalog/song_list.h"
#include "fixtures/fake_host.h"
#include "fuzz_support.h"
#include "ui/model/program.h"
#include "ui/model/song_lists.h"
#include "util/text_file.h"

#include <memory>

using namespace vemmo;
using vemmo::fuzzing::require;

namespace {

// One program for the whole run; the song tables are rebuilt by every song pass, and the window
// is replaced for each input.
Program& fuzzProgram(testing_support::FakeHost& host) {
    static const std::unique_ptr<Program> program = [&host] {
        auto made = std::make_unique<Program>();
        made->host = &host;
        made->dataFolderOverride = fuzzing::scratchFolder().string() + "/";
        made->catalog.catalogCount = 1;
        made->catalog.entries[1].songList = "game";
        made->currentCatalogIndex = 1;
        return made;
    }();
    return *program;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::InputReader input{data, size};
    const int group = static_cast<int>(input.takeByte() % 20) - 1;
    const std::string_view text = input.rest();

    const std::vector<std::string> lines = splitLines(text);
    const SongListScan scan = scanSongList(lines, group);
    require(scan.linesRead >= 0 && static_cast<std::size_t>(scan.linesRead) <= lines.size(),
            "more lines read than the file has");
    for (const SongLine& song : scan.songs) {
        require(song.number >= 0 && song.number < songNumbers, "a song number outside 0-FFFF");
        songEntryText(song);
    }
    if (!scan.complete) {
        require(!scan.endedInGroup || !scan.groupNames.empty(), "ended in a group of none");
        unexpectedEndDetail("game.lst", scan);
    }

    static testing_support::FakeHost host;
    host.messages.clear();
    Program& program = fuzzProgram(host);
    // A file cut short leaves the song selector as it was, so every input starts from a fresh
    // window.
    program.window = WindowState{};
    fuzzing::writeScratchFile("game.lst", text);
    // Each song pass rebuilds the 65536-entry song tables, so only the chosen group is
    // selected after the group pass has selected the first.
    if (loadGroups(program, "game.lst")) {
        require(program.window.listGroups.entries.size() <=
                    static_cast<std::size_t>(songListGroups),
                "over 16 groups listed");
        selectListGroup(program, group);
        require(program.window.listSongs.entries.size() <= lines.size(),
                "more songs listed than the file has lines");
    }
    return 0;
}
