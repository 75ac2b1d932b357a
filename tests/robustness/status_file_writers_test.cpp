// Status files are read by other programs and written by every running Vemmo: two instances (or
// two tests running side by side) that write the same status file at once must both succeed and
// leave one whole version of it.
#include "fixtures/temp_paths.h"
#include "util/text_file.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace vemmo {
namespace {

// Writes the file `times` times; the number of writes that failed.
int writeRepeatedly(const std::string& path, const std::string& content, int times) {
    int failures = 0;
    for (int i = 0; i < times; ++i) {
        std::string error;
        if (!writeWholeFile(path, content, error)) {
            ++failures;
        }
    }
    return failures;
}

TEST(StatusFileWriters, TwoProcessesWritingTheSameFileBothSucceed) {
    const std::string path = (testing_support::testTempDir() / "vemmo.stt").string();
    const std::string parentLine = "1.60|parent.gba|AXVE|1|Parent|Song\r\n";
    const std::string childLine = "1.60|child.gba|BPEE|2|Child|Other song\r\n";
    constexpr int writes = 1000;

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        _exit(writeRepeatedly(path, childLine, writes) == 0 ? 0 : 1);
    }
    const int parentFailures = writeRepeatedly(path, parentLine, writes);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);

    EXPECT_EQ(parentFailures, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the other process's writes failed";
    std::string error;
    const auto content = readWholeFile(path, error);
    ASSERT_TRUE(content.has_value()) << error;
    EXPECT_TRUE(*content == parentLine || *content == childLine) << *content;
}

} // namespace
} // namespace vemmo
