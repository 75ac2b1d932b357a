// Add to Catalogue: an image whose song table was found automatically gets a record of its own,
// so that its songs can be given titles and groups and its voices a map.
#pragma once

#include "catalog/catalog_writing.h"

#include <optional>
#include <string>

namespace vemmo {

struct Program;

// Whether the loaded image is one that detection found, the only kind Add to Catalogue adds.
bool canAddToCatalogue(const Program& program);

// Adds the image loaded by detection to the catalogue of the data folder `folder` (ending with
// "/"), named `name` (empty: the name it was loaded with): its code, engine, song table and
// songs, and a song list and map beside it (addCatalogEntry). Refuses a code that the program's
// catalogue or that folder's already lists. Returns the problem's text, or nothing with the
// files in `written`. With `startFrom`, a new catalogue starts as a copy of that data folder's
// (addCatalogEntry).
std::optional<std::string> addDetectedRomToCatalogue(const Program& program,
                                                     const std::string& folder,
                                                     const std::string& name,
                                                     CatalogAddition& written,
                                                     const std::string& startFrom = "");

// Removes the game of header code `code` from the catalogue of the data folder `folder` (ending
// with "/"), with the song list and map that name only it (removeCatalogEntry): a file that the
// program's other catalogues (the data folder's, the user's) name too is kept. Refuses the data
// folder shipped beside the program. Returns the problem's text, or nothing.
std::optional<std::string> removeFromCatalogue(const Program& program, const std::string& folder,
                                               const std::string& code, CatalogRemoval& done);

// Whether two folder paths name one folder (both existing), or read alike.
bool sameFolder(const std::string& first, const std::string& second);

// Options -> "Add to Catalogue": adds the image to the user's data folder, says where, reads the
// catalogue again and loads the image once more, now through its new entry.
void addToCatalogue(Program& program);

} // namespace vemmo
