// An independent reading of the file an export writes: format 0, one track, 48 ticks to the
// quarter note, every event well formed and the track closed by its end event. The fuzz targets
// run it on every file, where starting midicsv for each would cost more than the export.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vemmo::fuzzing {

// What is wrong with the file's bytes, or nothing for a complete, valid file.
std::optional<std::string> midiFileProblem(std::string_view bytes);

} // namespace vemmo::fuzzing
