// The Add to Catalogue command of the window and of the command line.
#include "ui/commands/catalog_commands.h"

#include "ui/model/catalog_loading.h"
#include "ui/model/program.h"
#include "ui/model/rom_loading.h"

#include <filesystem>
#include <memory>

namespace vemmo {

namespace {

// Adds an automatically detected ROM to a catalogue on disk and removes entries again, by header
// code. The functions that do the work return a problem's text, or nothing on success, and show no
// box themselves; only the window's command turns that text into message boxes. Adding goes from
// the detected entry through a check for a duplicate code to the file writer, and the window's
// command then reloads the catalogue and the ROM. Removal first gathers the entries of the other
// catalogues, so that the files they share can be kept.
constexpr const char* addTitle = "Add to Catalogue";

MessageBox addBox(const std::string& text, MessageIcon icon) {
    MessageBox box;
    box.text = text;
    box.title = addTitle;
    box.icon = icon;
    return box;
}

} // namespace

// Both halves matter: the index says that the detected entry is the one in use, and the optional
// must hold a value because addDetectedRomToCatalogue dereferences it after this check alone.
bool canAddToCatalogue(const Program& program) {
    return program.currentCatalogIndex == detectedEntryNumber && program.detectedRom.has_value();
}

std::optional<std::string> addDetectedRomToCatalogue(const Program& program,
                                                     const std::string& folder,
                                                     const std::string& name,
                                                     CatalogAddition& written,
                                                     const std::string& startFrom) {
    if (!canAddToCatalogue(program)) {
        return std::string("Only a ROM whose song table was found automatically is added to the "
                           "catalogue.");
    }
    // A copy, so that a new name goes to the written record and leaves the loaded program's entry
    // as it was.
    RomCatalogEntry entry = program.detectedRom->entry;
    if (!name.empty()) {
        entry.name = name;
    }
    // Entries are numbered from 1, which leaves 0 to mean that no entry has this code.
    if (const int n = findCatalogEntry(program.catalog, entry.code); n != 0) {
        return "The catalogue already lists the code [" + entry.code + "] as \"" +
               catalogEntry(program, n).name + "\"; nothing is added.";
    }
    return addCatalogEntry(folder, entry, program.detectedRom->found.table.songCount, written,
                           startFrom);
}

// The file system's answer comes first, as it sees through links and relative paths. When it gives
// an error, as for a missing folder, the spellings decide: "a/./b/" matches "a/b/", but "a/b" does
// not, since normalising keeps the final slash.
bool sameFolder(const std::string& first, const std::string& second) {
    std::error_code error;
    if (std::filesystem::equivalent(first, second, error)) {
        return true;
    }
    return std::filesystem::path(first).lexically_normal() ==
           std::filesystem::path(second).lexically_normal();
}

std::optional<std::string> removeFromCatalogue(const Program& program, const std::string& folder,
                                               const std::string& code, CatalogRemoval& done) {
    const std::string shipped = baseFolder(program) + "data/";
    if (sameFolder(folder, shipped)) {
        return folder + " is the data folder that comes with the program; catalog remove "
                        "changes only your own catalogues. Nothing is removed.";
    }
    // The entries of every other catalogue the program reads, whose files may be found here.
    std::vector<RomCatalogEntry> elsewhere;
    for (const std::string& other : {dataFolder(program), program.userDataFolder}) {
        // The target folder must be left out: its own entry would otherwise count as another user
        // of the files to be removed.
        if (other.empty() || sameFolder(other, folder)) {
            continue;
        }
        auto catalog = std::make_unique<RomCatalog>();
        readCatalogFile(*catalog, other + "vemmo.lst");
        // Entry 0 is passed over and the count itself is a valid index, hence the inclusive bound.
        for (int n = 1; n <= catalog->catalogCount; ++n) {
            elsewhere.push_back(catalog->entries[static_cast<std::size_t>(n)]);
        }
    }
    return removeCatalogEntry(folder, code, elsewhere, done);
}

void addToCatalogue(Program& program) {
    if (program.userDataFolder.empty()) {
        program.host->showMessage(addBox("There is no folder for your own data: neither "
                                         "XDG_DATA_HOME nor HOME names one.",
                                         MessageIcon::Critical));
        return;
    }
    CatalogAddition written;
    if (const auto problem =
            addDetectedRomToCatalogue(program, program.userDataFolder, "", written)) {
        program.host->showMessage(addBox(*problem, MessageIcon::Critical));
        return;
    }
    const std::string name = program.detectedRom->entry.name;
    const std::string code = program.detectedRom->entry.code;
    program.host->showMessage(addBox(name + " [" + code + "] is added to the catalogue " +
                                         written.catalogPath + ".\nIts songs are listed in " +
                                         written.songListPath +
                                         ", where they can be given titles and groups.",
                                     MessageIcon::Information));
    // The catalogue has to be read again before the ROM, or the load would look it up in a list
    // without the new entry.
    loadCatalog(program);
    const std::string path = program.window.tFile;
    if (const auto refusal = loadRom(program, path)) {
        program.host->showMessage(*refusal);
    }
}

} // namespace vemmo
