/*
 * Runs FrameLog::LoadLogFile on real files in a temporary folder and checks the three things a
 * load leaves behind: the table of slots, the LoadReport and the info file next to the log. A line
 * takes a slot whether or not it holds a frame, so the line count and slot positions are checked
 * together. Observer notices must come in order, and only when the log can be read. Failure to
 * read the log must leave the earlier table alone, while failure to write the info file is only
 * reported. The log's own bytes must never change.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/frame_log.h"
#include "core/info_file.h"
#include "support/param_name.h"
#include "support/temp_dir.h"

namespace tavo {
namespace {

using testing_support::ReadBytes;
using testing_support::TempDir;
using testing_support::WriteBytes;

// Tests copy the fixture's bytes into a temporary folder before loading, because a load writes an
// info file next to the log and would otherwise litter the fixture folder.
std::string Fixture(const char* name) {
    return ReadBytes(std::string(TAVO_FIXTURES_DIR) + "/" + name);
}

// Keeps the notices in order of arrival, so that one comparison catches a missing, repeated or
// misplaced call.
struct Notices : LoadObserver {
    std::vector<std::string> seen;
    void ReadingBegins() override { seen.emplace_back("reading"); }
    void LoadEnded() override { seen.emplace_back("ended"); }
};

// Slots count from 1. The result of Slot is used without a null check, so upTo must not go past
// the end of the table.
std::vector<std::string> FramedSlots(const FrameLog& log, int upTo) {
    std::vector<std::string> texts;
    for (int slot = 1; slot <= upTo; ++slot)
        texts.push_back(log.Slot(slot)->Text);
    return texts;
}

struct FileCase {
    const char* name;
    const char* fixture;
    int frameCount;
    std::vector<std::string> slots;  // texts of slots 1..slots.size()
    friend void PrintTo(const FileCase& row, std::ostream* out) { *out << row.name; }
};

class LogFileLoadTest : public testing::TestWithParam<FileCase> {};

TEST_P(LogFileLoadTest, CountsLinesDecodesFramesAndLeavesTheLogAlone) {
    TempDir dir;
    const std::string logPath = dir.File("beacon.txt");
    const std::string original = Fixture(GetParam().fixture);
    WriteBytes(logPath, original);

    FrameLog log;
    Notices notices;
    const LoadReport report = log.LoadLogFile(logPath, &notices);

    EXPECT_TRUE(report.LogRead);
    EXPECT_EQ(report.Message(), "");
    EXPECT_EQ(notices.seen, (std::vector<std::string>{"reading", "ended"}));
    EXPECT_EQ(log.FrameCount(), GetParam().frameCount);
    EXPECT_EQ(FramedSlots(log, static_cast<int>(GetParam().slots.size())), GetParam().slots);
    EXPECT_EQ(ReadBytes(logPath), original);
    EXPECT_EQ(ReadBytes(dir.File("beacon.info")), InfoFileContent());
}

// A line without a frame still counts and keeps its place with empty text: in three_lines.txt the
// second frame is in slot 3, not slot 2. The empty file gives no lines, so its list of slots is
// empty too.
INSTANTIATE_TEST_SUITE_P(Fixtures, LogFileLoadTest,
                         testing::Values(FileCase{"FrameNoiseAndSpacedSmallFrame",
                                                  "three_lines.txt",
                                                  3,
                                                  {"ABCDEFGHIJK", "", "ABCDEFGHIJK"}},
                                         FileCase{"CrLfCrAndLfEachEndALine",
                                                  "mixed_line_ends.txt",
                                                  6,
                                                  {"ABCDEFGHIJK", "BCDTMULKCPQ", "ZZZZZZZZZZZ", "",
                                                   "", "AAAAAAAAAAA"}},
                                         FileCase{"TrailingLineEndStartsNoLine",
                                                  "trailing_line_end.txt",
                                                  2,
                                                  {"ABCDEFGHIJK", "BCDTMULKCPQ"}},
                                         FileCase{"LastLineNeedsNoLineEnd",
                                                  "no_trailing_line_end.txt",
                                                  2,
                                                  {"ABCDEFGHIJK", "BCDTMULKCPQ"}},
                                         FileCase{"EmptyFileIsNoLines", "empty.txt", 0, {}}),
                         testing_support::ParamName{});

TEST(LogFileLoadTest, DecodesTheValuesOfEachFrame) {
    TempDir dir;
    const std::string logPath = dir.File("b.txt");
    WriteBytes(logPath, Fixture("mixed_line_ends.txt"));
    FrameLog log;
    log.LoadLogFile(logPath);
    // 291 is 0x123, which fits the letters B, C and D with the values 1, 2 and 3 written side by
    // side and read as hexadecimal. The 2434341 of slot 3 is 0x252525, which fits three letters Z
    // worth 25 each.
    EXPECT_EQ(log.Slot(2)->Status, 291);
    EXPECT_DOUBLE_EQ(log.Slot(2)->Values[4], 659.5);
    EXPECT_EQ(log.Slot(3)->Status, 2434341);
}

struct UnreadableCase {
    const char* name;
    bool makeFolder;
    friend void PrintTo(const UnreadableCase& row, std::ostream* out) { *out << row.name; }
};

class UnreadableLogTest : public testing::TestWithParam<UnreadableCase> {};

TEST_P(UnreadableLogTest, ChangesNothingWritesNoInfoFileAndNamesPathAndReason) {
    TempDir dir;
    FrameLog log;
    // Fills the table with two lines first, so that a failed load which cleared or replaced it
    // would show up in the count and in slot 1.
    log.LoadPastedText("ABCDEFGHIJK\r\nnoise");
    const std::string logPath = dir.File("beacon.txt");
    if (GetParam().makeFolder)
        std::filesystem::create_directory(logPath);

    Notices notices;
    const LoadReport report = log.LoadLogFile(logPath, &notices);

    EXPECT_FALSE(report.LogRead);
    EXPECT_NE(report.LogError.find(logPath), std::string::npos) << report.LogError;
    EXPECT_NE(report.LogError.find(GetParam().makeFolder ? "Is a directory" : "No such file"),
              std::string::npos)
        << report.LogError;
    // The observer hears nothing at all, not even the end, so code that reacts to LoadEnded can't
    // count on it after a failed open.
    EXPECT_TRUE(notices.seen.empty());
    EXPECT_EQ(log.FrameCount(), 2);
    EXPECT_EQ(log.Slot(1)->Text, "ABCDEFGHIJK");
    EXPECT_FALSE(std::filesystem::exists(dir.File("beacon.info")));
}

INSTANTIATE_TEST_SUITE_P(Logs, UnreadableLogTest,
                         testing::Values(UnreadableCase{"Missing", false},
                                         UnreadableCase{"Folder", true}),
                         testing_support::ParamName{});

// The index starts at 0 and slots at 1, so odd slots hold ABCDEFGHIJK and even slots ZZZZZZZZZZZ.
// That lets a test spot a shift by one line: slot 150 comes from index 149 and must hold the Z
// frame.
std::string ManyFrameLines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += (i % 2 == 0) ? "QZ0SAT ABCDEFGHIJK\n" : "QZ0SAT ZZZZZZZZZZZ\n";
    return text;
}

TEST(LogFileLoadTest, LogsBeyondAHundredLinesGrowTheTable) {
    TempDir dir;
    WriteBytes(dir.File("long.txt"), ManyFrameLines(150));
    FrameLog log;
    EXPECT_EQ(log.LoadLogFile(dir.File("long.txt")).Message(), "");
    EXPECT_EQ(log.FrameCount(), 150);
    EXPECT_EQ(log.Slot(150)->Text, "ZZZZZZZZZZZ");
    EXPECT_EQ(log.Slot(149)->Text, "ABCDEFGHIJK");
}

TEST(LogFileLoadTest, EveryLineBeyondAHundredHasASlotEvenWithoutAFrame) {
    TempDir dir;
    // The 120 frame lines are followed by 30 empty ones, which makes 150. Growing the table only
    // when a frame is found would leave the last slots missing.
    WriteBytes(dir.File("tail.txt"), ManyFrameLines(120) + std::string(30, '\n'));
    FrameLog log;
    log.LoadLogFile(dir.File("tail.txt"));
    EXPECT_EQ(log.FrameCount(), 150);
    for (int slot = 1; slot <= 150; ++slot) {
        ASSERT_NE(log.Slot(slot), nullptr) << slot;
    }
    EXPECT_TRUE(log.Slot(150)->Text.empty());
}

// A cut is no failure: the lines up to the limit stay loaded, both notices still come, and the
// message names the limit. The slot after the last one must be null.
TEST(LogFileLoadTest, LogsBeyondTheLineLimitAreCutThere) {
    TempDir dir;
    const std::string original = ManyFrameLines(40000);
    WriteBytes(dir.File("huge.txt"), original);
    FrameLog log;
    Notices notices;
    const LoadReport report = log.LoadLogFile(dir.File("huge.txt"), &notices);
    EXPECT_TRUE(report.Cut);
    EXPECT_NE(report.Message().find("32767"), std::string::npos);
    EXPECT_EQ(notices.seen, (std::vector<std::string>{"reading", "ended"}));
    EXPECT_EQ(log.FrameCount(), FrameLog::kMaxLines);
    EXPECT_EQ(log.Slot(FrameLog::kMaxLines)->Text, "ABCDEFGHIJK");
    EXPECT_EQ(log.Slot(FrameLog::kMaxLines + 1), nullptr);
    EXPECT_EQ(ReadBytes(dir.File("huge.txt")), original);
}

// Reaching the limit is a cut only if another line follows. The final LF is swapped for no line
// end, a lone CR or CR LF; in the last case the LF still belongs to the last allowed line and must
// not count as the start of one more.
TEST(LogFileLoadTest, ExactlyTheLineLimitIsNotCutWhateverTheLastLineEnd) {
    TempDir dir;
    for (const char* lastEnd : {"", "\r", "\r\n"}) {
        std::string text = ManyFrameLines(FrameLog::kMaxLines);
        text.pop_back();
        text += lastEnd;
        WriteBytes(dir.File("full.txt"), text);
        FrameLog log;
        EXPECT_FALSE(log.LoadLogFile(dir.File("full.txt")).Cut);
        EXPECT_EQ(log.FrameCount(), FrameLog::kMaxLines);
    }
}

// NUL bytes neither end the line nor end the reading, so 3 MiB without a line end is a single
// line. The lone A among them makes no frame, and the slot stays empty without any message.
TEST(LogFileLoadTest, HugeLineWithoutLineEndAndNulBytesLoadsAsOneLine) {
    TempDir dir;
    std::string bytes(3 * 1024 * 1024, '\0');
    bytes[5] = 'A';
    WriteBytes(dir.File("binary.bin"), bytes);
    FrameLog log;
    EXPECT_EQ(log.LoadLogFile(dir.File("binary.bin")).Message(), "");
    EXPECT_EQ(log.FrameCount(), 1);
    EXPECT_TRUE(log.Slot(1)->Text.empty());
}

// The receiver's own logs: each line after the stamp the receiver puts before it.
struct StampedCase {
    const char* name;
    const char* fileName;
    std::string content;
    int frameCount;
    std::vector<std::string> slots;  // texts of slots 1..slots.size()
    std::vector<std::string> times;  // LineTime of lines 1..times.size()
    friend void PrintTo(const StampedCase& row, std::ostream* out) { *out << row.name; }
};

// The file name is part of the input here: the same content is loaded under a name starting with
// tavo- and under another name, with different tables expected.
class StampedLogTest : public testing::TestWithParam<StampedCase> {};

TEST_P(StampedLogTest, TakesTheStampsOffOnlyInTheReceiversOwnLogs) {
    TempDir dir;
    const std::string logPath = dir.File(GetParam().fileName);
    WriteBytes(logPath, GetParam().content);
    FrameLog log;
    const LoadReport report = log.LoadLogFile(logPath);
    EXPECT_EQ(report.Message(), "");
    EXPECT_EQ(log.FrameCount(), GetParam().frameCount);
    EXPECT_EQ(FramedSlots(log, static_cast<int>(GetParam().slots.size())), GetParam().slots);
    for (std::size_t line = 1; line <= GetParam().times.size(); ++line)
        EXPECT_EQ(log.LineTime(static_cast<int>(line)), GetParam().times[line - 1]) << line;

    // Appended one by one, as a followed log arrives, the lines give the same table.
    FrameLog arrived;
    arrived.ClearLines(true);
    std::size_t start = 0;
    // Passes on each line without its CR LF. Text after the last pair would be left out, so the
    // contents of the cases have to end with one.
    for (std::size_t end; (end = GetParam().content.find("\r\n", start)) != std::string::npos;
         start = end + 2) {
        arrived.AppendLine(std::string_view(GetParam().content).substr(start, end - start));
    }
    // AppendLine gets no file name, so the appended table is the same for equal content. The
    // content of station.txt equals that of the receiver log, yet its expected slots differ, so
    // comparing it here would fail.
    if (std::string_view(GetParam().fileName).substr(0, 5) == "tavo-") {
        EXPECT_EQ(arrived.FrameCount(), GetParam().frameCount);
        EXPECT_EQ(FramedSlots(arrived, static_cast<int>(GetParam().slots.size())),
                  GetParam().slots);
    }
}

// The last line has no stamp on purpose: in the receiver's log it must still give its frame, with
// an empty time.
const std::string kReceived =
    "2026-12-13 02:30:15 QZ0SAT BCDTMULKCPQ\r\n"
    "2026-12-13 02:31:02 QZ0SAT ABCDEFGHIJK\r\n"
    "QZ0SAT ZZZZZZZZZZZ\r\n";

// A missing stamp has a different effect depending on where it is. After stamped lines, an
// unstamped one is still read as a frame; but when the first line has no stamp, a later stamped
// line keeps its stamp as text and gives neither frame nor time.
INSTANTIATE_TEST_SUITE_P(
    Logs, StampedLogTest,
    testing::Values(
        StampedCase{"ReceiverLog",
                    "tavo-20261213-023000.txt",
                    kReceived,
                    3,
                    {"BCDTMULKCPQ", "ABCDEFGHIJK", "ZZZZZZZZZZZ"},
                    {"2026-12-13 02:30:15", "2026-12-13 02:31:02", ""}},
        // Another program's log keeps its lines as they are: a stamped line is no frame.
        StampedCase{"OtherLogKeepsItsLines",
                    "station.txt",
                    kReceived,
                    3,
                    {"", "", "ZZZZZZZZZZZ"},
                    {"", "", ""}},
        // The receiver's log of a recording without a known start has no stamps.
        StampedCase{"ReceiverLogWithoutTimes",
                    "tavo-20261213-023000-2.txt",
                    "QZ0SAT BCDTMULKCPQ\r\n2026-12-13 02:31:02 QZ0SAT ABCDEFGHIJK\r\n",
                    2,
                    {"BCDTMULKCPQ", ""},
                    {"", ""}}),
    testing_support::ParamName());

// The info path of beacon.info is beacon.info, so writing the info file would overwrite the log.
// The load has to skip that write, report it in InfoError and still read all three lines.
TEST(LogFileLoadTest, LogNamedLikeItsInfoFileIsNeverEmptied) {
    TempDir dir;
    const std::string logPath = dir.File("beacon.info");
    const std::string original = Fixture("three_lines.txt");
    WriteBytes(logPath, original);
    FrameLog log;
    const LoadReport report = log.LoadLogFile(logPath);
    EXPECT_EQ(ReadBytes(logPath), original);
    EXPECT_EQ(log.FrameCount(), 3);
    EXPECT_NE(report.InfoError.find("is the log itself"), std::string::npos) << report.InfoError;
}

// A folder with the info file's name makes the write fail. The frames and both notices must come
// as usual, with the path and the reason in the report.
TEST(LogFileLoadTest, InfoFileThatCannotBeWrittenDoesNotStopTheLoad) {
    TempDir dir;
    WriteBytes(dir.File("beacon.txt"), Fixture("three_lines.txt"));
    std::filesystem::create_directory(dir.File("beacon.info"));  // in the way of the info file
    FrameLog log;
    Notices notices;
    const LoadReport report = log.LoadLogFile(dir.File("beacon.txt"), &notices);
    EXPECT_TRUE(report.LogRead);
    EXPECT_EQ(log.FrameCount(), 3);
    EXPECT_EQ(notices.seen, (std::vector<std::string>{"reading", "ended"}));
    EXPECT_NE(report.InfoError.find(dir.File("beacon.info")), std::string::npos)
        << report.InfoError;
    EXPECT_NE(report.Message().find("Is a directory"), std::string::npos) << report.Message();
}

TEST(LogFileLoadTest, ExistingInfoFileIsReplacedWhole) {
    TempDir dir;
    WriteBytes(dir.File("beacon.txt"), Fixture("three_lines.txt"));
    // Old bytes left behind after the new text would make the comparison fail, so the file has to
    // be truncated and not just written over from its start.
    WriteBytes(dir.File("beacon.info"), std::string(5000, 'x'));
    FrameLog log;
    log.LoadLogFile(dir.File("beacon.txt"));
    EXPECT_EQ(ReadBytes(dir.File("beacon.info")), InfoFileContent());
}

TEST(LogFileLoadTest, OpeningTheSameLogTwiceGivesTheSameResult) {
    TempDir dir;
    WriteBytes(dir.File("beacon.txt"), Fixture("mixed_line_ends.txt"));
    FrameLog log;
    log.LoadLogFile(dir.File("beacon.txt"));
    // This is a copy, so the second load can't change what it is compared with.
    const std::vector<FrameRecord> first = log.Frames();
    log.LoadLogFile(dir.File("beacon.txt"));
    EXPECT_EQ(log.FrameCount(), 6);
    // Stops the test if the sizes differ, as the loop below indexes the new table by the old size.
    ASSERT_EQ(log.Frames().size(), first.size());
    for (std::size_t slot = 0; slot < first.size(); ++slot) {
        EXPECT_EQ(log.Frames()[slot].Text, first[slot].Text);
        EXPECT_EQ(log.Frames()[slot].Values, first[slot].Values);
    }
}

}  // namespace
}  // namespace tavo
