// A ROM file mapped into memory instead of read: a short process that plays one song of a large
// image touches a few of its pages, where reading it whole costs the copy and the memory of
// every byte (some milliseconds for 16 MiB).
#pragma once

#include "rom/rom_image.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vemmo {

// The regular file at `path` with its bytes mapped read-only; a file that cannot be mapped (no
// regular file, an empty one, a system without mappings) is read whole instead (readRomFile).
// Nothing on failure, with the path and the system's reason in `error`.
//
// A mapped file that another program shortens while it is mapped would make a read of the lost
// part fault; the process instead reads zeros there, as it reads beyond the end of any image,
// and counts the pages it lost (mappedPagesLost). A fault outside these mappings is left to the
// process's own handling of it.
std::shared_ptr<const RomFile> mapRomFile(const std::string& path, std::string& error);

// How many pages of mapped ROM files this process has read as zeros because their file had
// been shortened under them.
std::int64_t mappedPagesLost();

} // namespace vemmo
