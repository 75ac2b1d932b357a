#include "fixtures/temp_paths.h"
#include "util/text.h"
#include "util/text_file.h"

#include <filesystem>
#include <gtest/gtest.h>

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
