// A whole export session on arbitrary image bytes, shared by the targets of both engines. The
// input holds, in this order: the song table offset (4 bytes, little-endian), the song number
// (2 bytes), the loop limit (1 byte: 1 + value mod 3), the length of an instrument map (2 bytes;
// 0 for none) and its text, then the ROM image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vemmo::fuzzing {

// The export's own limits (Program::exportTickLimit and exportByteLimit, 2,000,000 ticks and
// 1 GiB in the program) are lowered for the fuzzer, so that an input that plays on and on, or
// writes thousands of events a tick, costs the run a fraction of a second while still going
// through the code that stops such an export and finishes its file. Hangs inside one tick are
// left to libFuzzer's -timeout.
inline constexpr std::int32_t harnessTickLimit = 20000;
inline constexpr std::int32_t harnessTrackByteLimit = 1 << 18;

// Runs one export of `engine` ("sapphire" or "pkmngbc") and checks what it leaves behind: a
// successful export wrote a complete, valid file; a failed one said why and left no file.
void runExportInput(const std::uint8_t* data, std::size_t size, const std::string& engine);

} // namespace vemmo::fuzzing
