// A whole export session on arbitrary image bytes, shared by the targets of both engines. The
// input holds, in this order: the song table offset (4 bytes, little-endian), the song number
// (2 bytes), the loop limit and the display (1 byte: the limit is 1 + its low 7 bits mod 3; the
// top bit set shows the track display, as the window's export does), the length of an instrument
// map (2 bytes; 0 for none) and its text, then the ROM image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vemmo::fuzzing {

// The session's own limits (Program::commandsPerTickLimit, exportTickLimit and exportByteLimit:
// 100,000 commands a track a tick, 2,000,000 ticks and 1 GiB in the program) are lowered for the
// fuzzer, so that an input that plays on and on, loops within a tick or writes thousands of
// events a tick costs the run a millisecond or so while still going through the code that stops
// such a song or export and finishes its file. No song plays a thousand commands on a track in
// one tick. Songs longer than 2,000 ticks (the demo cartridges' run 3,000 to 6,500 to their loop
// limits) stop at the tick limit; most inputs that reach it play on without end, and each tick
// costs some microseconds under the sanitizers. The file limit stays above the writer's 64 KiB
// buffer, so that long files take the way of the files that outgrow it.
inline constexpr std::int32_t harnessCommandsPerTickLimit = 1000;
inline constexpr std::int32_t harnessTickLimit = 2000;
inline constexpr std::int32_t harnessTrackByteLimit = 1 << 18;

// Runs one export of `engine` ("sapphire" or "pkmngbc") and checks what it leaves behind: a
// successful export wrote a complete, valid file; a failed one said why and left no file.
void runExportInput(const std::uint8_t* data, std::size_t size, const std::string& engine);

} // namespace vemmo::fuzzing
