// The log loader on files a user may open by mistake: no crash, a clear message where
// one is due, the table bounded by the line limit, and the file unchanged.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/frame_log.h"
#include "support/hostile_inputs.h"
#include "support/temp_dir.h"

namespace tavo {
namespace {

using testing_support::HostileInput;

struct HostileLoadCase {
    HostileInput input;
    bool read;
    int frameCount;  // -1: as before the load
    bool cut;
    std::string mentions;  // the report's message holds this (empty: no message)
    int framedSlot;        // a slot that must hold the frame, 0 for none
    friend void PrintTo(const HostileLoadCase& row, std::ostream* out) {
        *out << testing_support::HostileInputName(row.input);
    }
};

class HostileLoadTest : public testing::TestWithParam<HostileLoadCase> {};

TEST_P(HostileLoadTest, LoadsSafelyAndLeavesTheFileAlone) {
    const HostileLoadCase& c = GetParam();
    testing_support::TempDir dir;
    const std::string path = MakeHostileInput(c.input, dir);
    const bool isFile = std::filesystem::is_regular_file(path);
    const std::string before = isFile ? testing_support::ReadBytes(path) : std::string();

    FrameLog log;
    log.LoadPastedText("ABCDEFGHIJK\r\nnoise\r\nnoise");
    const LoadReport report = log.LoadLogFile(path);

    EXPECT_EQ(report.LogRead, c.read);
    EXPECT_EQ(log.FrameCount(), c.frameCount < 0 ? 3 : c.frameCount);
    EXPECT_EQ(report.Cut, c.cut);
    if (c.mentions.empty()) {
        EXPECT_EQ(report.Message(), "");
    } else {
        EXPECT_NE(report.Message().find(c.mentions), std::string::npos) << report.Message();
    }
    if (c.framedSlot > 0) {
        EXPECT_EQ(log.Slot(c.framedSlot)->Text, "ABCDEFGHIJK");
    }
    if (isFile) {
        EXPECT_EQ(testing_support::ReadBytes(path), before);
    }
    EXPECT_EQ(std::filesystem::exists(path), c.input != HostileInput::kMissing);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, HostileLoadTest,
    testing::Values(HostileLoadCase{HostileInput::kFolder, false, -1, false, "Is a directory", 0},
                    HostileLoadCase{HostileInput::kMissing, false, -1, false,
                                    "No such file or directory", 0},
                    HostileLoadCase{HostileInput::kNulBytes, true, 1, false, "", 0},
                    HostileLoadCase{HostileInput::kNoLineEnd, true, 1, false, "", 0},
                    HostileLoadCase{HostileInput::kManyShortLines, true, FrameLog::kMaxLines, true,
                                    "32767", FrameLog::kMaxLines},
                    HostileLoadCase{HostileInput::kHugeLine, true, 2, false, "", 2}),
    [](const testing::TestParamInfo<HostileLoadCase>& row) {
        return std::string(testing_support::HostileInputName(row.param.input));
    });

}  // namespace
}  // namespace tavo
