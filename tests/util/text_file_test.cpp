/*
 * Checks the helpers that cut texts into lines, write and read whole files, and tell by a stamp
 * whether a file has changed. The TextFileTest cases run once for each of the two writers, which
 * reach them as a function pointer parameter. They work in a temporary folder and count its
 * entries to prove that nothing is left beside the target, so a test that puts a helper file there
 * has to remove it before counting. The threaded test runs eight writers against one reader on a
 * single path.
 */
#include "fixtures/temp_paths.h"
#include "util/text.h"
#include "util/text_file.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

namespace vemmo {
namespace {

using Lines = std::vector<std::string>;

TEST(SplitLines, AcceptsEveryLineEnd) {
    EXPECT_EQ(splitLines("a\r\nb\r\n"), (Lines{"a", "b"}));
    EXPECT_EQ(splitLines("a\nb"), (Lines{"a", "b"}));
    EXPECT_EQ(splitLines("a\rb\r"), (Lines{"a", "b"}));
    EXPECT_EQ(splitLines("a\r\n\r\nb"), (Lines{"a", "", "b"}));
    // The pair counts as one line end only in the order \r\n; the other way round it is two, with
    // an empty line between them.
    EXPECT_EQ(splitLines("a\n\rb"), (Lines{"a", "", "b"}));
    // A line end closes a line and does not open another, so an empty text has no lines and a lone
    // line end has one empty line.
    EXPECT_EQ(splitLines(""), Lines{});
    EXPECT_EQ(splitLines("\r\n"), Lines{""});
}

TEST(SplitLines, KeepsSingleByteCharactersAsTheyAre) {
    EXPECT_EQ(splitLines("Pok\xE9mon\r\n"), Lines{"Pok\xE9mon"});
}

// writeWholeFile and writeStatusFile make the same promises but for the moment without a file.
using Writer = bool (*)(const std::string&, std::string_view, std::string&);

// Runs each TEST_P below with both writers; write() passes the call on to the one under test.
class TextFileTest : public ::testing::TestWithParam<Writer> {
protected:
    bool write(const std::string& path, std::string_view content, std::string& error) {
        return GetParam()(path, content, error);
    }
    std::filesystem::path dir = testing_support::testTempDir();
};

INSTANTIATE_TEST_SUITE_P(Writers, TextFileTest,
                         ::testing::Values(&writeWholeFile, &writeStatusFile),
                         [](const auto& info) {
                             // The name becomes the last part of the test's name, where GoogleTest
                             // takes letters, digits and underscores.
                             return info.param == &writeWholeFile ? "WholeFile" : "StatusFile";
                         });

TEST_P(TextFileTest, WrittenFileReadsBackWholeAndReplacesTheOldOne) {
    const std::string path = (dir / "status.txt").string();
    std::string error;
    ASSERT_TRUE(write(path, "first\r\n", error)) << error;
    // The second text is without a final line end, yet "two" has to come back as a line of its
    // own.
    ASSERT_TRUE(write(path, "one\r\ntwo", error)) << error;
    auto lines = readTextLines(path, error);
    ASSERT_TRUE(lines.has_value()) << error;
    EXPECT_EQ(*lines, (Lines{"one", "two"}));
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    // The empty braces stand for the end iterator, so the distance is the number of entries in the
    // folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1)
        << "no temporary file is left beside it";
}

TEST_P(TextFileTest, WritersOnSeveralThreadsEachReplaceTheFileWholeAndReadersNeverSeeAPart) {
    // Batch workers write the same status file at once; none may fail or leave a torn file, and
    // a reader meanwhile finds one writer's whole content (or, for a status file, none).
    const std::string path = (dir / "status.txt").string();
    // One slot per writer: each thread touches its own, and the slots are read after the joins, so
    // they need no lock.
    std::vector<std::string> errors(8);
    std::vector<std::thread> writers;
    std::atomic<bool> writing = true;
    std::string torn;
    // The reader starts before the writers and runs until they are done or it has found something
    // torn. It alone touches torn until it is joined.
    std::thread reader([&] {
        while (writing && torn.empty()) {
            // Looked at before the read: once the first write is done, a whole file stays.
            const bool afterFirstWrite = std::filesystem::exists(dir / "first");
            std::string ignored;
            if (const auto seen = readWholeFile(path, ignored)) {
                // A whole file is 1000 times one letter, so another length or a second letter
                // means a part or a mixture. The size is checked first, which keeps front() away
                // from an empty text.
                if (seen->size() != 1000 || seen->find_first_not_of(seen->front()) != seen->npos) {
                    torn = *seen;
                }
            } else if (GetParam() == &writeWholeFile && afterFirstWrite) {
                torn = "no file after the first write";
            }
        }
    });
    for (std::size_t w = 0; w < errors.size(); ++w) {
        writers.emplace_back([&, w] {
            // Each writer has its own letter, a to h, by which the reader can tell their contents
            // apart.
            const std::string content(1000, static_cast<char>('a' + w));
            for (int i = 0; i < 50 && errors[w].empty(); ++i) {
                std::string error;
                if (!write(path, content, error)) {
                    errors[w] = error;
                }
                // The marker comes after the first write has returned; from then on the reader
                // counts a missing file as an error for writeWholeFile.
                if (w == 0 && i == 0) {
                    std::ofstream(dir / "first").put('1');
                }
            }
        });
    }
    for (std::thread& writer : writers) {
        writer.join();
    }
    // Cleared after the writers are joined, so the reader is at work for as long as they write.
    writing = false;
    reader.join();
    // Compares the length and prints at most 80 characters, as a torn text may be long.
    EXPECT_EQ(torn.size(), 0u) << torn.substr(0, 80);
    for (const std::string& error : errors) {
        EXPECT_EQ(error, "");
    }
    // The marker has to go before the entries are counted below.
    std::filesystem::remove(dir / "first");
    std::string error;
    const auto content = readWholeFile(path, error);
    ASSERT_TRUE(content.has_value()) << error;
    ASSERT_EQ(content->size(), 1000u);
    EXPECT_EQ(content->find_first_not_of(content->front()), std::string::npos);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
}

TEST_P(TextFileTest, FailuresNameThePathAndLeaveNothingBehind) {
    std::string error;
    const std::string missing = (dir / "nowhere" / "x.txt").string();
    EXPECT_FALSE(readWholeFile(missing, error).has_value());
    EXPECT_NE(error.find(missing), std::string::npos) << error;
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;

    // Cleared so that the message of the failed read cannot satisfy the check on the write.
    error.clear();
    EXPECT_FALSE(write(missing, "x", error));
    EXPECT_NE(error.find(missing), std::string::npos) << error;
    // The writers do not create a missing folder.
    EXPECT_FALSE(std::filesystem::exists(dir / "nowhere"));
}

TEST(FileStamp, TellsARewrittenOrReplacedFileApartAndIsMissingWithoutAFile) {
    const std::filesystem::path dir = testing_support::testTempDir();
    const std::string path = (dir / "list.lst").string();
    EXPECT_FALSE(fileStampOf(path));
    std::string error;
    ASSERT_TRUE(writeWholeFile(path, "one\r\n", error)) << error;
    const std::optional<FileStamp> first = fileStampOf(path);
    ASSERT_TRUE(first);
    EXPECT_EQ(fileStampOf(path), first) << "an untouched file keeps its stamp";
    EXPECT_EQ(first->size, 5);

    // In place, longer: the size tells it apart even within one step of the file clock.
    std::ofstream(path, std::ios::binary | std::ios::app) << "two\r\n";
    const std::optional<FileStamp> appended = fileStampOf(path);
    ASSERT_TRUE(appended);
    EXPECT_NE(*appended, *first);
    // Replaced by a rename at the same size: another inode.
    ASSERT_TRUE(writeWholeFile(path, "one\r\nTWO\r\n", error)) << error;
    // Both contents are 10 bytes long, so the size cannot tell them apart and the inode has to.
    const std::optional<FileStamp> replaced = fileStampOf(path);
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->size, appended->size);
    EXPECT_NE(replaced->inode, appended->inode);
}

TEST(FileStamp, OnlyAFileUnchangedForTwoSecondsIsSettled) {
    using namespace std::chrono;
    // Nanoseconds since the epoch, the unit the stamp's times are set in below.
    const std::int64_t now =
        duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
    const std::int64_t second = 1000000000;
    struct Case {
        std::int64_t modifiedAgo;
        std::int64_t changedAgo;
        bool settled;
    };
    // Both times have to be old enough: one second is too recent for either of them, whatever the
    // other says. The cases keep a full second away from the limit, so the time the test itself
    // takes does not tip them.
    const Case cases[] = {
        {3 * second, 3 * second, true},
        {3600 * second, 5 * second, true},
        {second, 3 * second, false},
        {3 * second, second, false},
        {0, 0, false},
        {-60 * second, 3 * second, false}, // ahead of the clock
    };
    for (const Case& c : cases) {
        FileStamp stamp;
        stamp.modified = now - c.modifiedAgo;
        stamp.changed = now - c.changedAgo;
        EXPECT_EQ(settled(stamp), c.settled) << c.modifiedAgo << " " << c.changedAgo;
    }
    std::string error;
    const std::string path = (testing_support::testTempDir() / "new.lst").string();
    ASSERT_TRUE(writeWholeFile(path, "x", error)) << error;
    EXPECT_FALSE(settled(*fileStampOf(path))) << "a file written just now";
}

TEST(Text, TrimsSpacesAndUpperCasesOnlyAsciiLetters) {
    EXPECT_EQ(trimBlanks("  a b  "), "a b");
    EXPECT_EQ(trimBlanks("   "), "");
    // The byte 0xE9 is a letter in Windows-1252 but not in ASCII, and stays as it is.
    EXPECT_EQ(upperAscii("axe\xE9"), "AXE\xE9");
}

} // namespace
} // namespace vemmo
