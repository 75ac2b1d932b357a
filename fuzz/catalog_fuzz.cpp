// The catalogue file, as Load ROM's start-up reads it: any bytes as data/vemmo.lst, then the code
// lookup and the Supported ROMs text over whatever records were kept.
#include "catalog/catalog.h"
#include "fuzz_support.h"
#include "ui/model/catalog_loading.h"

#include <memory>

using namespace vemmo;
using vemmo::fuzzing::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::InputReader input{data, size};
    const std::string path = fuzzing::writeScratchFile("vemmo.lst", input.rest());

    // One catalogue for the run: a read sets the count and writes every slot up to it, and
    // nothing here looks above the count.
    static const std::unique_ptr<RomCatalog> catalog = std::make_unique<RomCatalog>();
    const std::vector<CatalogProblem> problems = readCatalogFile(*catalog, path);
    require(catalog->catalogCount >= 0 && catalog->catalogCount <= catalogSlots,
            "the count lies outside the slots");
    for (const CatalogProblem& problem : problems) {
        require(problem.text.rfind(path, 0) == 0, "a problem does not name the file");
    }
    for (int n = 1; n <= catalog->catalogCount; ++n) {
        const RomCatalogEntry& entry = catalog->entries[n];
        require(entry.code.size() == 4, "a stored code is not 4 characters");
        const int found = findCatalogEntry(*catalog, entry.code);
        require(found >= 1 && found <= n, "a stored code is not found at or before its slot");
    }
    const int found = findCatalogEntry(*catalog, input.rest().substr(0, 4));
    require(found >= 0 && found <= catalog->catalogCount, "the lookup left the stored records");
    supportedRomsText(*catalog);
    return 0;
}
