// The catalogue as the window uses it: read at start-up and on a click of the ROM title box, and
// listed by the Supported ROMs box.
#pragma once

#include "ui/model/program.h"

namespace vemmo {

// Reads the catalogue of the data folder. Problems are shown as message boxes: an unreadable
// file leaves the catalogue empty (every ROM is then unsupported), a damaged one keeps the
// complete records before the fault. False when the data folder's catalogue could not be read at
// all, for a front end that was told which folder to read and stops there.
bool loadCatalog(Program& program);

// The text of the Supported ROMs box: a heading, then one line per entry of an engine.
std::string supportedRomsText(const RomCatalog& catalog);

// The "Supported ROMs" box.
MessageBox supportedRomsBox(const RomCatalog& catalog);
void showSupportedRoms(Program& program);

// The record of entry `n`; 0 or a number outside the slots reads as the empty record.
const RomCatalogEntry& catalogEntry(const Program& program, int n);
// The record of currentCatalogIndex.
const RomCatalogEntry& currentCatalogEntry(const Program& program);

} // namespace vemmo
