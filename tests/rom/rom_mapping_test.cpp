/*
 * Checks ROM files that are mapped into memory instead of being read whole, and the guard that
 * handles faults in those mappings. A mapped file must behave like a read one, with `mapped`
 * telling the two apart: it is null where the bytes were read instead. The guard covers a limited
 * number of mappings at once and replaces pages lost to a shortened file with zeros. Faults
 * elsewhere must still end the process, which is tried in a child process.
 */
#include "fixtures/temp_paths.h"
#include "rom/rom_mapping.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace vemmo {
namespace {

// 7 * 4096 is a multiple of 256, so without the `i / 4096` term every 4 KiB block would be alike;
// with it, neighbouring blocks differ by one at each position.
std::vector<std::uint8_t> patternOf(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 4096 + 1);
    }
    return bytes;
}

std::filesystem::path writeFile(const std::filesystem::path& path,
                                const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return path;
}

// Asked of the system because mappings and their faults work in whole pages, whose size differs
// between machines.
std::size_t pageSize() {
    return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

TEST(MapRomFile, HoldsTheFilesBytesAndFailsAsAReadWould) {
    const auto folder = testing_support::testTempDir();
    // The 17 extra bytes leave the last page partly filled, so the size must come from the file
    // and not from the page count.
    const std::vector<std::uint8_t> bytes = patternOf(3 * pageSize() + 17);
    const auto path = writeFile(folder / "rom.gba", bytes).string();
    std::string error;
    const auto mapped = mapRomFile(path, error);
    ASSERT_NE(mapped, nullptr) << error;
    EXPECT_NE(mapped->mapped, nullptr) << "a regular file is mapped, not read";
    EXPECT_EQ(mapped->path, path);
    EXPECT_EQ(std::vector<std::uint8_t>(mapped->bytes().begin(), mapped->bytes().end()), bytes);

    // A session reads it as it reads a file read whole.
    RomImage rom;
    rom.path = path;
    rom.sharedFile = mapped;
    ASSERT_TRUE(openRom(rom, error)) << error;
    EXPECT_EQ(readByte(rom, 5), bytes[5]);
    EXPECT_EQ(readByte(rom, static_cast<std::int64_t>(bytes.size())), 0);

    // mmap refuses a length of zero, so an empty file has to take the reading path and still count
    // as a success.
    const auto empty = mapRomFile(writeFile(folder / "empty.gba", {}).string(), error);
    ASSERT_NE(empty, nullptr) << "an empty file cannot be mapped but is read";
    EXPECT_EQ(empty->bytes().size(), 0u);

    error.clear();
    EXPECT_EQ(mapRomFile((folder / "none.gba").string(), error), nullptr);
    EXPECT_NE(error.find("none.gba: No such file or directory"), std::string::npos) << error;
    error.clear();
    EXPECT_EQ(mapRomFile(folder.string(), error), nullptr) << "a folder is no ROM";
    EXPECT_NE(error.find(folder.string()), std::string::npos) << error;
}

TEST(MapRomFile, MoreFilesAtOnceThanTheGuardHoldsAreReadInstead) {
    const auto folder = testing_support::testTempDir();
    std::vector<std::shared_ptr<const RomFile>> files;
    // The vector keeps every file alive, so no place is given back during the loop. The limit
    // itself is not fixed here: the first file must be mapped and the eightieth read.
    for (int i = 0; i < 80; ++i) {
        const std::vector<std::uint8_t> bytes = patternOf(100 + static_cast<std::size_t>(i));
        const auto path = writeFile(folder / ("rom" + std::to_string(i) + ".gba"), bytes);
        std::string error;
        files.push_back(mapRomFile(path.string(), error));
        ASSERT_NE(files.back(), nullptr) << error;
        EXPECT_EQ(
            std::vector<std::uint8_t>(files.back()->bytes().begin(), files.back()->bytes().end()),
            bytes)
            << i;
    }
    EXPECT_NE(files.front()->mapped, nullptr);
    EXPECT_EQ(files.back()->mapped, nullptr);
    // Let go of, their places serve new mappings.
    files.clear();
    std::string error;
    const auto again = mapRomFile((folder / "rom0.gba").string(), error);
    ASSERT_NE(again, nullptr) << error;
    EXPECT_NE(again->mapped, nullptr);
}

// Another program shortens the file while it is mapped: the lost pages read as zeros and are
// counted, the pages left keep their bytes.
TEST(MapRomFile, PagesLostToAShortenedFileReadAsZeros) {
    const auto folder = testing_support::testTempDir();
    const std::size_t page = pageSize();
    const std::vector<std::uint8_t> bytes = patternOf(4 * page);
    const auto path = writeFile(folder / "rom.gba", bytes).string();
    std::string error;
    const auto mapped = mapRomFile(path, error);
    ASSERT_NE(mapped, nullptr) << error;
    // Without a real mapping, shortening the file would cause no fault and the checks below would
    // prove nothing.
    ASSERT_NE(mapped->mapped, nullptr);
    // Page 0 stays whole and page 1 keeps 100 bytes; pages 2 and 3 lie wholly past the new end, so
    // touching them raises SIGBUS.
    std::filesystem::resize_file(path, page + 100);

    // The count belongs to no single mapping, so only its growth is compared.
    const std::int64_t before = mappedPagesLost();
    const std::span<const std::uint8_t> view = mapped->bytes();
    EXPECT_EQ(view[2 * page + 1], 0);
    EXPECT_EQ(view[3 * page], 0);
    EXPECT_EQ(mappedPagesLost(), before + 2) << "pages 2 and 3";
    EXPECT_EQ(view[2 * page + 2], 0) << "a page replaced once stays readable";
    EXPECT_EQ(mappedPagesLost(), before + 2);
    // These are the last byte of page 0 and the last byte left in the file, at page + 99.
    EXPECT_EQ(view[page - 1], bytes[page - 1]);
    EXPECT_EQ(view[page + 99], bytes[page + 99]);
}

// A fault in a mapping that is not a ROM file's is no business of the guard: the process ends as
// it would without it (a sanitizer's own handler may end it instead).
TEST(MapRomFile, AFaultOutsideTheMappedRomsStillEndsTheProcess) {
    const auto folder = testing_support::testTempDir();
    const std::size_t page = pageSize();
    const auto romPath = writeFile(folder / "rom.gba", patternOf(page)).string();
    const auto otherPath = writeFile(folder / "other.bin", patternOf(2 * page)).string();
    // An exit with status 0 is refused, as it would mean that the read was survived.
    const auto endsBadly = [](int status) {
        // A sanitizer reports the fault and aborts, or exits with an error.
        return (WIFSIGNALED(status) &&
                (WTERMSIG(status) == SIGBUS || WTERMSIG(status) == SIGABRT)) ||
               (WIFEXITED(status) && WEXITSTATUS(status) != 0);
    };
    // The child maps a ROM first, so the guard is installed when the fault comes. Cutting the
    // other file to 10 bytes puts its second page past the end, and the volatile read of page + 1
    // cannot be optimised away. If that read returned, both arms would exit with 0, which
    // `endsBadly` refuses.
    EXPECT_EXIT(
        {
            std::string error;
            const auto rom = mapRomFile(romPath, error); // the guard is in place
            const int fd = ::open(otherPath.c_str(), O_RDONLY);
            auto* other = static_cast<volatile const std::uint8_t*>(
                ::mmap(nullptr, 2 * page, PROT_READ, MAP_PRIVATE, fd, 0));
            std::filesystem::resize_file(otherPath, 10);
            const int value = other[page + 1];
            std::_Exit(value == 0 && rom != nullptr ? 0 : 0);
        },
        endsBadly, "");
}

} // namespace
} // namespace vemmo
