// The user's own data folder: where it is, and how its catalogue, song lists and maps add to
// those of the data folder without ever replacing one of them.
#include "catalog/user_data_folder.h"
#include "fixtures/data_folder_builder.h"
#include "fixtures/temp_paths.h"
#include "ui/model/catalog_loading.h"
#include "ui/model/rom_loading.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>

namespace vemmo {
namespace {

using testing_support::crlfLines;
using testing_support::writeDataFile;

// Sets or clears an environment variable for one test and puts it back afterwards.
class ScopedVariable {
public:
    // The old value is copied into a string because the pointer from getenv may become invalid
    // once the variable is changed. A null value removes the variable, which is not the same as
    // setting it to empty text.
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        value != nullptr ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~ScopedVariable() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass literals.
    const char* name_;
    // Has no value when the variable was not set, and the destructor then removes it again. A
    // variable that held empty text is put back as empty.
    std::optional<std::string> old_;
};

TEST(UserDataFolder, FollowsXdgDataHomeElseTheHomeFolder) {
    struct Case {
        const char* dataHome;
        const char* home;
        std::string folder;
    };
    // A slash at the end of XDG_DATA_HOME is not doubled. With neither variable set there is no
    // folder, which the empty string expresses.
    const Case cases[] = {
        {"/data/home", "/home/u", "/data/home/vemmo/"},
        {"/data/home/", "/home/u", "/data/home/vemmo/"},
        // A relative or empty XDG_DATA_HOME is ignored, as the XDG rules say.
        {"relative/dir", "/home/u", "/home/u/.local/share/vemmo/"},
        {"", "/home/u", "/home/u/.local/share/vemmo/"},
        {nullptr, "/home/u", "/home/u/.local/share/vemmo/"},
        {nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        // Both objects live for one round and put the variables back at its end, before the next
        // case sets them.
        const ScopedVariable dataHome("XDG_DATA_HOME", c.dataHome);
        const ScopedVariable home("HOME", c.home);
        EXPECT_EQ(userDataFolder(), c.folder) << (c.dataHome ? c.dataHome : "(unset)");
    }
}

class UserData : public ::testing::Test {
protected:
    void SetUp() override {
        folder = testing_support::testTempDir();
        writeDataFile(
            folder, "vemmo.lst",
            crlfLines({"AXVE, Shipped, sapphire, shared, shippedmap, &H100, 0, 5", "ENDFILE"}));
        writeDataFile(folder, "shared.lst", crlfLines({"Shipped", "0001 A", "END", "ENDFILE"}));
        // Only the path is made here. The folder itself appears with the first writeOwn, so a test
        // can also run without it.
        own = folder / "own";
        program = testing_support::makeProgram(host, folder);
        // Set with a closing slash, the form that userDataFolder returns.
        program->userDataFolder = own.string() + "/";
    }
    void writeOwn(const std::string& name, const std::string& content) {
        std::filesystem::create_directories(own);
        // Binary mode leaves the CRLF line ends as given. The temporary stream closes at the end
        // of the statement, so the file is complete when the caller goes on.
        std::ofstream(own / name, std::ios::binary) << content;
    }
    std::string rom(const std::string& code) {
        return testing_support::writeFakeRom(folder / (code + ".gba"), code).string();
    }

    std::filesystem::path folder;
    std::filesystem::path own;
    testing_support::FakeHost host;
    std::unique_ptr<Program> program;
};

TEST_F(UserData, ItsEntriesFollowTheDataFoldersAndItsFilesAreFoundWhereOnlyItHasThem) {
    // The resulting order is Shipped 1, Mine Too 2, Mine 3. The second AXVE still takes a slot,
    // although loading that code finds Shipped. Mine names a map, "shared", that exists in neither
    // folder.
    writeOwn("vemmo.lst", crlfLines({"AXVE, Mine Too, sapphire, mine, mine, &H200, 0, 1",
                                     "MINE, Mine, pkmngbc, mine, shared, &H300, 0, 1", "ENDFILE"}));
    writeOwn("mine.lst", crlfLines({"My Group", "0000 First", "END", "ENDFILE"}));
    writeOwn("shared.lst", crlfLines({"Not Read", "0002 B", "END", "ENDFILE"}));
    loadCatalog(*program);
    EXPECT_TRUE(host.messages.empty());
    ASSERT_EQ(program->catalog.catalogCount, 3);
    EXPECT_EQ(program->catalog.entries[1].name, "Shipped");
    EXPECT_EQ(program->catalog.entries[3].name, "Mine");

    // The data folder's entry wins a code both list.
    ASSERT_EQ(loadRom(*program, rom("AXVE")), std::nullopt);
    EXPECT_EQ(program->window.gameName, "Shipped");
    EXPECT_EQ(program->window.listGroups.entries, std::vector<std::string>{"1: Shipped"});

    // The user's game reads its song list from the user's folder, and a name both folders have
    // from the data folder.
    ASSERT_EQ(loadRom(*program, rom("MINE")), std::nullopt);
    EXPECT_EQ(program->window.listGroups.entries, std::vector<std::string>{"1: My Group"});
    EXPECT_EQ(dataFilePath(*program, "mine.lst"), own.string() + "/mine.lst");
    EXPECT_EQ(dataFilePath(*program, "shared.lst"), folder.string() + "/data/shared.lst");
    // Where neither has the file, the data folder's missing one is named.
    EXPECT_EQ(program->instrumentMap.instrumentMapPath, folder.string() + "/data/shared.map");
}

TEST_F(UserData, AMissingFolderAddsNothingAndADamagedCatalogueIsNamed) {
    loadCatalog(*program);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(program->catalog.catalogCount, 1);

    writeOwn("vemmo.lst", crlfLines({"MINE, Mine, pkmngbc, mine, mine, lots, 0, 1",
                                     "GOOD, Good, sapphire, g, g, 0, 0, 1", "ENDFILE"}));
    // The damaged record takes no slot, so Good lands in slot 2, right after Shipped. The count of
    // 2 also shows that loading again starts afresh; adding to the first load would give 3.
    loadCatalog(*program);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text,
              "The catalogue of supported ROMs has a damaged record:\n" + own.string() +
                  "/vemmo.lst, line 1: the song table \"lots\" is not a number. It is skipped.");
    ASSERT_EQ(program->catalog.catalogCount, 2);
    EXPECT_EQ(program->catalog.entries[2].name, "Good");
}

TEST_F(UserData, RecordsBeyondTheLastSlotAreIgnoredWithAWarning) {
    std::string lines;
    // The shipped entry takes one slot, so catalogSlots further records are one too many. The
    // codes are kept apart by number: n = 7 gives "1007", cut to "007", and so C007.
    for (int n = 0; n < catalogSlots; ++n) {
        lines += "C" + std::to_string(1000 + n).substr(1) + ", G, sapphire, g, g, 0, 0, 1\r\n";
    }
    writeOwn("vemmo.lst", lines + "ENDFILE\r\n");
    loadCatalog(*program);
    EXPECT_EQ(program->catalog.catalogCount, catalogSlots);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].icon, MessageIcon::Warning);
    EXPECT_EQ(host.messages[0].text,
              "The catalogue of supported ROMs has too many records:\n" + own.string() +
                  "/vemmo.lst: 1 of its records find no free slot after the data folder's and "
                  "are ignored.");
}

} // namespace
} // namespace vemmo
