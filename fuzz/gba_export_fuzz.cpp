// A whole GBA export on any image, its song table offset, song number, loop limit and instrument
// map taken from the input (see export_harness.h).
#include "export_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vemmo::fuzzing::runExportInput(data, size, "sapphire");
    return 0;
}
