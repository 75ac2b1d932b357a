// The song-list state of the window: group names, and the titles and selector positions of the
// songs of the selected group, indexed by song number.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vemmo {

struct SongList {
    std::array<std::string, 16> groupNames{};
    std::vector<std::string> songTitles = std::vector<std::string>(65536);
    std::vector<std::int32_t> songListIndex = std::vector<std::int32_t>(65536, -1);
};

} // namespace vemmo
