// Reading the catalogue into the program and reporting what was wrong with it.
#include "ui/model/catalog_loading.h"

#include <algorithm>
#include <filesystem>
#include <memory>

namespace vemmo {

namespace {

// Each lead ends in a newline because showProblems puts the problem's own text straight after it.
// The empty return after the switch serves a kind without a case, whose text then stands alone.
const char* problemLead(CatalogProblem::Kind kind) {
    switch (kind) {
    case CatalogProblem::Kind::Unreadable:
        return "The catalogue of supported ROMs could not be read, so no ROM can be loaded:\n";
    case CatalogProblem::Kind::Damaged:
        return "The catalogue of supported ROMs is damaged; only the records before the fault "
               "are used:\n";
    case CatalogProblem::Kind::SkippedRecord:
        return "The catalogue of supported ROMs has a damaged record:\n";
    case CatalogProblem::Kind::TooManyRecords:
        return "The catalogue of supported ROMs has too many records:\n";
    }
    return "";
}

void showProblems(Program& program, const std::vector<CatalogProblem>& problems) {
    for (const CatalogProblem& problem : problems) {
        MessageBox box;
        box.text = problemLead(problem.kind) + problem.text;
        box.icon = problem.kind == CatalogProblem::Kind::TooManyRecords ? MessageIcon::Warning
                                                                        : MessageIcon::Critical;
        program.host->showMessage(box);
    }
}

// The user's catalogue adds its records after those of the data folder, so an entry of the data
// folder wins a code that both list.
void addUserCatalog(Program& program) {
    const std::string path = program.userDataFolder + "vemmo.lst";
    std::error_code error;
    // Having no user catalogue is normal and passes without a box. With the error_code overload a
    // path that cannot be examined counts as missing instead of throwing.
    if (program.userDataFolder.empty() || !std::filesystem::exists(path, error)) {
        return;
    }
    // On the heap: a catalogue's slots are too large for a stack.
    auto own = std::make_unique<RomCatalog>();
    std::vector<CatalogProblem> problems = readCatalogFile(*own, path);
    RomCatalog& catalog = program.catalog;
    // Records fill slots 1 to catalogCount, so the rest up to catalogSlots is free. With 3 slots
    // free and 5 user records, 3 are copied and the other 2 are counted in the message below.
    const int room = catalogSlots - catalog.catalogCount;
    const int added = std::min(own->catalogCount, room);
    for (int n = 1; n <= added; ++n) {
        catalog.entries[static_cast<std::size_t>(catalog.catalogCount + n)] =
            own->entries[static_cast<std::size_t>(n)];
    }
    // Raised only after the copying, since the loop counts its targets from the old value: with 10
    // records loaded, user record 1 goes to slot 11.
    catalog.catalogCount += added;
    if (own->catalogCount > room) {
        // Put first, so its box comes before those for faults found while reading the file.
        problems.insert(problems.begin(),
                        {CatalogProblem::Kind::TooManyRecords,
                         path + ": " + std::to_string(own->catalogCount - room) +
                             " of its records find no free slot after the data folder's and are "
                             "ignored."});
    }
    showProblems(program, problems);
}

} // namespace

bool loadCatalog(Program& program) {
    const std::vector<CatalogProblem> problems =
        readCatalogFile(program.catalog, dataFolder(program) + "vemmo.lst");
    showProblems(program, problems);
    // Must follow the read above, as it appends after the catalogCount which that read leaves.
    addUserCatalog(program);
    // Only the data folder's problems decide the result: a damaged file still gives true, and so
    // does an unreadable user catalogue.
    return std::none_of(problems.begin(), problems.end(), [](const CatalogProblem& problem) {
        return problem.kind == CatalogProblem::Kind::Unreadable;
    });
}

std::string supportedRomsText(const RomCatalog& catalog) {
    std::string text = "These ROMs are currently supported by Vemmo:\r\n\r\n";
    for (int n = 1; n <= catalog.catalogCount; ++n) {
        const RomCatalogEntry& entry = catalog.entries[n];
        // An entry whose keyword names no engine is left out of the list; loadRom refuses such a
        // ROM too.
        if (const EngineKind* engine = engineByKeyword(entry.engine)) {
            text += entry.code + ":\t" + entry.name + " (" + std::string(engine->label) + ")\r\n";
        }
    }
    return text;
}

MessageBox supportedRomsBox(const RomCatalog& catalog) {
    MessageBox box;
    box.text = supportedRomsText(catalog);
    box.title = "Supported ROMs";
    box.icon = MessageIcon::Information;
    return box;
}

void showSupportedRoms(Program& program) {
    program.host->showMessage(supportedRomsBox(program.catalog));
}

const RomCatalogEntry& catalogEntry(const Program& program, int n) {
    const auto& entries = program.catalog.entries;
    // Tested before the range, because this number lies above the catalogue's slots. The reference
    // points into `program`, so it must not be kept across a load that replaces detectedRom.
    if (n == detectedEntryNumber && program.detectedRom) {
        return program.detectedRom->entry;
    }
    return (n > 0 && n < static_cast<int>(entries.size())) ? entries[n] : entries[0];
}

const RomCatalogEntry& currentCatalogEntry(const Program& program) {
    return catalogEntry(program, program.currentCatalogIndex);
}

} // namespace vemmo
