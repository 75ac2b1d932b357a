#include "fixtures/temp_paths.h"
#include "util/text.h"
#include "util/text_file.h"

#include <filesystem>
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
    EXPECT_EQ(splitLines("a\n\rb"), (Lines{"a", "", "b"}));
    EXPECT_EQ(splitLines(""), Lines{});
    EXPECT_EQ(splitLines("\r\n"), Lines{""});
}

TEST(SplitLines, KeepsSingleByteCharactersAsTheyAre) {
    EXPECT_EQ(splitLines("Pok\xE9mon\r\n"), Lines{"Pok\xE9mon"});
}

class TextFileTest : public ::testing::Test {
protected:
    std::filesystem::path dir = testing_support::testTempDir();
};

TEST_F(TextFileTest, WrittenFileReadsBackWholeAndReplacesTheOldOne) {
    const std::string path = (dir / "status.txt").string();
    std::string error;
    ASSERT_TRUE(writeWholeFile(path, "first\r\n", error)) << error;
    ASSERT_TRUE(writeWholeFile(path, "one\r\ntwo", error)) << error;
    auto lines = readTextLines(path, error);
    ASSERT_TRUE(lines.has_value()) << error;
    EXPECT_EQ(*lines, (Lines{"one", "two"}));
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1)
        << "no temporary file is left beside it";
}

TEST_F(TextFileTest, WritersOnSeveralThreadsEachReplaceTheFileWhole) {
    // Batch workers write the same status file at once; none may fail or leave a torn file.
    const std::string path = (dir / "status.txt").string();
    std::vector<std::string> errors(8);
    std::vector<std::thread> writers;
    for (std::size_t w = 0; w < errors.size(); ++w) {
        writers.emplace_back([&, w] {
            const std::string content(1000, static_cast<char>('a' + w));
            for (int i = 0; i < 50 && errors[w].empty(); ++i) {
                std::string error;
                if (!writeWholeFile(path, content, error)) {
                    errors[w] = error;
                }
            }
        });
    }
    for (std::thread& writer : writers) {
        writer.join();
    }
    for (const std::string& error : errors) {
        EXPECT_EQ(error, "");
    }
    std::string error;
    const auto content = readWholeFile(path, error);
    ASSERT_TRUE(content.has_value()) << error;
    ASSERT_EQ(content->size(), 1000u);
    EXPECT_EQ(content->find_first_not_of(content->front()), std::string::npos);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
}

TEST_F(TextFileTest, FailuresNameThePathAndLeaveNothingBehind) {
    std::string error;
    const std::string missing = (dir / "nowhere" / "x.txt").string();
    EXPECT_FALSE(readWholeFile(missing, error).has_value());
    EXPECT_NE(error.find(missing), std::string::npos) << error;
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;

    error.clear();
    EXPECT_FALSE(writeWholeFile(missing, "x", error));
    EXPECT_NE(error.find(missing), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(dir / "nowhere"));
}

TEST(Text, TrimsSpacesAndUpperCasesOnlyAsciiLetters) {
    EXPECT_EQ(trimBlanks("  a b  "), "a b");
    EXPECT_EQ(trimBlanks("   "), "");
    EXPECT_EQ(upperAscii("axe\xE9"), "AXE\xE9");
}

} // namespace
} // namespace vemmo
