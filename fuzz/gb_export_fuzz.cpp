// A whole Game Boy Color export on any image: the song table offset, song number and loop limit
// taken from the input's first 7 bytes, the rest is the ROM.
#include "export_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vemmo::fuzzing::runExportInput(data, size, "pkmngbc");
    return 0;
}
