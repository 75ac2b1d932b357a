// Reading the catalogue into the program and reporting what was wrong with it.
#include "ui/model/catalog_loading.h"

namespace vemmo {

namespace {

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

} // namespace

void loadCatalog(Program& program) {
    const std::string path = dataFilePath(program, "vemmo.lst");
    for (const CatalogProblem& problem : readCatalogFile(program.catalog, path)) {
        MessageBox box;
        box.text = problemLead(problem.kind) + problem.text;
        box.icon = problem.kind == CatalogProblem::Kind::TooManyRecords ? MessageIcon::Warning
                                                                        : MessageIcon::Critical;
        program.host->showMessage(box);
    }
}

std::string supportedRomsText(const RomCatalog& catalog) {
    std::string text = "These ROMs are currently supported by Vemmo:\r\n\r\n";
    for (int n = 1; n <= catalog.catalogCount; ++n) {
        const RomCatalogEntry& entry = catalog.entries[n];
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
    return (n > 0 && n < static_cast<int>(entries.size())) ? entries[n] : entries[0];
}

const RomCatalogEntry& currentCatalogEntry(const Program& program) {
    return catalogEntry(program, program.currentCatalogIndex);
}

} // namespace vemmo
