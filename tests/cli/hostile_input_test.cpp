// tavo-decode on files a user may give it by mistake: no crash, a clear message where
// one is due, every line streamed (no line limit here), the file unchanged.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "support/child_process.h"
#include "support/hostile_inputs.h"
#include "support/temp_dir.h"

namespace tavo {
namespace {

using testing_support::HostileInput;

// The fields of a row depend on each other. A non-zero exitCode expects no output lines at all, so
// records must then be 0, and firstRecordStart is compared only when records is above 0.
struct HostileRunCase {
    HostileInput input;
    int exitCode;
    std::string errorMentions;  // empty: standard error stays empty
    std::size_t records;        // records after the header
    std::string firstRecordStart;
    // GoogleTest finds this by argument-dependent lookup and prints the input's name in failure
    // messages instead of the raw bytes of the struct.
    friend void PrintTo(const HostileRunCase& row, std::ostream* out) {
        *out << testing_support::HostileInputName(row.input);
    }
};

class HostileRunTest : public testing::TestWithParam<HostileRunCase> {};

TEST_P(HostileRunTest, DecodesSafelyAndLeavesTheFileAlone) {
    const HostileRunCase& c = GetParam();
    testing_support::TempDir dir;
    const std::string path = MakeHostileInput(c.input, dir);
    // A path that is not a regular file has no bytes to compare, so the read here and the
    // comparison at the end are both skipped for it.
    const bool isFile = std::filesystem::is_regular_file(path);
    const std::string before = isFile ? testing_support::ReadBytes(path) : std::string();

    const auto result = testing_support::RunProcess(TAVO_DECODE_PATH, {path});

    EXPECT_EQ(result.exitCode, c.exitCode);
    if (c.errorMentions.empty()) {
        EXPECT_EQ(result.err, "");
    } else {
        EXPECT_NE(result.err.find(path + ": " + c.errorMentions), std::string::npos) << result.err;
    }
    const auto lines =
        static_cast<std::size_t>(std::count(result.out.begin(), result.out.end(), '\n'));
    // A successful run adds the header: kHugeLine expects 1 + 1 = 2 lines and kFolder the header
    // alone. A failed run must not write even the header.
    EXPECT_EQ(lines, c.exitCode == 0 ? c.records + 1 : 0);
    if (c.records > 0) {
        // The first line feed ends the header, so the record starts one past it. Only the start is
        // compared, which leaves the measured columns out of the check.
        const std::size_t secondLine = result.out.find('\n') + 1;
        EXPECT_EQ(result.out.compare(secondLine, c.firstRecordStart.size(), c.firstRecordStart), 0);
    }
    if (isFile) {
        EXPECT_EQ(testing_support::ReadBytes(path), before);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, HostileRunTest,
    testing::Values(
        HostileRunCase{HostileInput::kFolder, 0, "holds no recording or text log", 0, ""},
        HostileRunCase{HostileInput::kMissing, 1, "No such file or directory", 0, ""},
        HostileRunCase{HostileInput::kNulBytes, 1, "neither a text log nor a recording", 0, ""},
        HostileRunCase{HostileInput::kNoLineEnd, 0, "", 0, ""},
        HostileRunCase{HostileInput::kManyShortLines, 0, "", testing_support::kHostileShortLines,
                       "1,ABCDEFGHIJK,18,"},
        HostileRunCase{HostileInput::kHugeLine, 0, "", 1, "2,ABCDEFGHIJK,18,"}),
    [](const testing::TestParamInfo<HostileRunCase>& row) {
        return std::string(testing_support::HostileInputName(row.param.input));
    });

}  // namespace
}  // namespace tavo
