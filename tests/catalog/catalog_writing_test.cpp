// Adding a record to a catalogue file: the line lands before ENDFILE in the file's own line ends
// with every other byte kept, the song list and map are written beside it, and each refusal
// leaves every file as it was.
#include "catalog/catalog_writing.h"
#include "catalog/song_list.h"
#include "fixtures/temp_paths.h"
#include "util/text_file.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace vemmo {
namespace {

// The songs run from 0 to lastSong inclusive, so 2 means three songs. The comma in the name makes
// the tests depend on quoting.
RomCatalogEntry newEntry() {
    RomCatalogEntry entry;
    entry.code = "ZQXJ";
    entry.name = "My Game, Deluxe";
    entry.engine = "sapphire";
    entry.songList = "zqxj";
    entry.instrumentMap = "zqxj";
    entry.songTable = 0x1234;
    entry.lastSong = 2;
    return entry;
}

// The catalogue text expected for newEntry(): code and name stand in double quotes, so the comma
// inside the name does not split the field, and the song table is written in hex behind &H. It has
// no line end, because each case adds its own.
const std::string line = "\"ZQXJ\", \"My Game, Deluxe\", sapphire, zqxj, zqxj, &H1234, 0, 2";

class CatalogWriting : public ::testing::Test {
protected:
    // Computed from dir at each call, so a test that changes dir moves the paths of
    // writeCatalogue() and read() with it. The trailing slash lets file names be appended
    // directly.
    std::string folder() const { return dir.string() + "/"; }
    // ASSERT_TRUE needs a function returning void; a failure leaves this helper, not the test that
    // called it.
    void writeCatalogue(const std::string& content) {
        std::string error;
        ASSERT_TRUE(writeWholeFile(folder() + "vemmo.lst", content, error)) << error;
    }
    // A file that cannot be read gives "<missing>", so a test can check for absence with the same
    // comparison it uses for content.
    std::string read(const std::string& name) const {
        std::string error;
        return readWholeFile(folder() + name, error).value_or("<missing>");
    }
    std::filesystem::path dir = testing_support::testTempDir();
};

TEST_F(CatalogWriting, TheLineGoesBeforeEndfileInTheFilesOwnLineEnds) {
    const std::string old = "AAAA, Old, sapphire, a, a, &H100, 0, 5";
    struct Case {
        const char* what;
        std::string before;
        std::string after;
    };
    // The blanks case shows how the end is found: "  endfile  " counts despite its blanks and
    // lower case, and the first such line wins, so the record goes before it and not before the
    // later ENDFILE. The blank line and the record split over two lines must come through
    // unchanged.
    const Case cases[] = {
        {"CR LF", old + "\r\nENDFILE\r\nnotes\r\n",
         old + "\r\n" + line + "\r\nENDFILE\r\nnotes\r\n"},
        {"LF", old + "\nENDFILE\n", old + "\n" + line + "\nENDFILE\n"},
        {"CR", old + "\rENDFILE\r", old + "\r" + line + "\rENDFILE\r"},
        {"no end after ENDFILE", old + "\nENDFILE", old + "\n" + line + "\nENDFILE"},
        {"lower case, blanks, a record over two lines",
         "BBBB, Two,\r\n sapphire, b, b, 0, 0, 1\r\n\r\n  endfile  \r\nENDFILE\r\n",
         "BBBB, Two,\r\n sapphire, b, b, 0, 0, 1\r\n\r\n" + line +
             "\r\n  endfile  \r\nENDFILE\r\n"},
        {"empty catalogue", "ENDFILE\n", line + "\nENDFILE\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The folder is asked for again in each case, since a zqxj.lst or zqxj.map left by the
        // case before would make the addition refuse.
        dir = testing_support::testTempDir();
        writeCatalogue(c.before);
        CatalogAddition written;
        // nullopt means the record was added; any refusal comes back as text. ASSERT stops here
        // because the checks below read the written files.
        ASSERT_EQ(addCatalogEntry(folder(), newEntry(), 3, written), std::nullopt);
        EXPECT_EQ(read("vemmo.lst"), c.after);
        EXPECT_EQ(written.catalogPath, folder() + "vemmo.lst");
        EXPECT_EQ(written.songListPath, folder() + "zqxj.lst");
        EXPECT_EQ(written.instrumentMapPath, folder() + "zqxj.map");
        // Read back, the new record is the last one and the quoted name kept its comma.
        RomCatalog catalog;
        std::string error;
        EXPECT_TRUE(readCatalog(catalog, *readTextLines(written.catalogPath, error), "x").empty());
        // catalogCount is itself the index of the last record, not one past it.
        const RomCatalogEntry& last = catalog.entries[catalog.catalogCount];
        EXPECT_EQ(last.code, "ZQXJ");
        EXPECT_EQ(last.name, "My Game, Deluxe");
        EXPECT_EQ(last.songTable, 0x1234);
        EXPECT_EQ(last.lastSong, 2);
    }
}

TEST_F(CatalogWriting, AMissingFolderAndCatalogueAreMadeWithTheSongListAndMap) {
    // Neither of the two nested folders exists yet, so the addition has to create both before it
    // can write.
    dir /= "new/vemmo";
    CatalogAddition written;
    ASSERT_EQ(addCatalogEntry(folder(), newEntry(), 3, written), std::nullopt);
    // With no earlier catalogue to take line ends from, the new file gets CR LF.
    EXPECT_EQ(read("vemmo.lst"), line + "\r\nENDFILE\r\n");
    EXPECT_EQ(read("zqxj.lst"), "Songs\r\n0000\r\n0001\r\n0002\r\nEND\r\nENDFILE\r\n");
    // Searching backwards from position 0 can match only at the start, so this checks what the map
    // begins with and leaves the rest open.
    EXPECT_EQ(read("zqxj.map").rfind("ENDFILE\r\n", 0), 0u);

    // The song list reads as one group of every song, without titles.
    std::string error;
    const SongListScan scan = scanSongList(*readTextLines(written.songListPath, error), 0);
    EXPECT_TRUE(scan.complete);
    EXPECT_EQ(scan.groupNames, std::vector<std::string>{"Songs"});
    // The count has to hold before the loop indexes the songs.
    ASSERT_EQ(scan.songs.size(), 3u);
    for (std::int32_t n = 0; n < 3; ++n) {
        EXPECT_EQ(scan.songs[static_cast<std::size_t>(n)].number, n);
        EXPECT_EQ(scan.songs[static_cast<std::size_t>(n)].title, "");
    }
}

TEST_F(CatalogWriting, RefusalsNameTheFileAndWriteNothing) {
    struct Case {
        const char* what;
        std::string catalogue;
        std::string otherFile;
        RomCatalogEntry entry;
        std::string problem;
    };
    RomCatalogEntry quoted = newEntry();
    quoted.name = "Say \"hi\"";
    RomCatalogEntry zeros = newEntry();
    zeros.code = std::string(4, '\0');
    const std::string path = folder() + "vemmo.lst";
    // Each case breaks one condition. In the wildcard case the listed code ends in byte FF, which
    // matches the J of ZQXJ, so the ROM counts as listed already although the two codes differ.
    const Case cases[] = {
        {"code listed", "ZQXJ, Mine, sapphire, m, m, 0, 0, 1\r\nENDFILE\r\n", "", newEntry(),
         path + " already lists the code [ZQXJ] (\"Mine\"); nothing is added."},
        {"code listed by a wildcard", "ZQX\xFF, Any, sapphire, m, m, 0, 0, 1\r\nENDFILE\r\n", "",
         newEntry(), path + " already lists the code [ZQXJ] (\"Any\"); nothing is added."},
        {"no ENDFILE", "AAAA, Old, sapphire, a, a, 0, 0, 1\r\n", "", newEntry(),
         path + " has no ENDFILE line; nothing is added."},
        {"ENDFILE after a record on its line", "AAAA, Old, sapphire, a, a, 0, 0, 1, ENDFILE\r\n",
         "", newEntry(),
         path + ", line 1: ENDFILE does not stand at the start of its line; put it on a line of "
                "its own. Nothing is added."},
        {"song list exists", "ENDFILE\r\n", "zqxj.lst", newEntry(),
         folder() + "zqxj.lst exists already; it is not overwritten, and nothing is added."},
        {"map exists", "ENDFILE\r\n", "zqxj.map", newEntry(),
         folder() + "zqxj.map exists already; it is not overwritten, and nothing is added."},
        {"quote in the name", "ENDFILE\r\n", "", quoted,
         "The name \"Say \"hi\"\" holds a double quote or a line break, which cannot stand in a "
         "catalogue."},
        {"control bytes in the code", "ENDFILE\r\n", "", zeros,
         "The header code of this ROM holds bytes that cannot stand in a catalogue; it cannot be "
         "added."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same folder is emptied instead of taking a new one, because path and the expected
        // messages were built from its name before the loop.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        writeCatalogue(c.catalogue);
        if (!c.otherFile.empty()) {
            std::string error;
            ASSERT_TRUE(writeWholeFile(folder() + c.otherFile, "mine\r\n", error));
        }
        CatalogAddition written;
        EXPECT_EQ(addCatalogEntry(folder(), c.entry, 3, written), c.problem);
        EXPECT_EQ(read("vemmo.lst"), c.catalogue);
        for (const char* name : {"zqxj.lst", "zqxj.map"}) {
            // A file that was there keeps its "mine" content and the other one must not appear.
            // When only the map exists, for example, no song list may be left behind.
            EXPECT_EQ(read(name), c.otherFile == name ? "mine\r\n" : "<missing>") << name;
        }
    }
}

TEST(DataFileBaseName, LettersAndDigitsInLowerCaseOtherBytesAsUnderscores) {
    EXPECT_EQ(dataFileBaseName("ZQXJ"), "zqxj");
    EXPECT_EQ(dataFileBaseName("A1-\xFF"), "a1__");
    // The explicit length 4 keeps the zero byte in the string; without it the text would end after
    // the A. The zero byte, slash and blank each become one underscore.
    EXPECT_EQ(dataFileBaseName(std::string("A\0/ ", 4)), "a___");
}

} // namespace
} // namespace vemmo
