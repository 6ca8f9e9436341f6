/*
 * Checks the table that holds a session's lines and decoded frames. Slots are numbered from 1 and
 * follow line positions: each line is counted, but only a line that is a frame writes its slot. A
 * load sets the count anew and leaves slots it does not write as they were, while appending goes
 * on after the last counted line. The table starts with 100 slots and grows up to kMaxLines;
 * beyond that a load is cut and an append is refused.
 */
#include "core/frame_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/param_name.h"

namespace tavo {
namespace {

TEST(FrameLogTest, CatalogueIsEmptyUntilInitialisedThenFixed) {
    FrameLog log;
    for (const ChannelInfo& channel : log.Channels()) {
        EXPECT_TRUE(channel.Name.empty());
        EXPECT_TRUE(channel.Unit.empty());
    }
    log.InitChannels();
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Status             ", ""},  {"max Output Voltage ", "V"},  {"Curr Solar Cells   ", "mA"},
        {"Bat Charge state   ", "%"}, {"Bat Curr           ", "mA"}, {"Bat Temp           ", "C"},
        {"CDH Reset Counter  ", ""},  {"Timer Ticks        ", ""},   {"CRC                ", ""}};
    // The first round checks the first initialisation and the second round checks the repeat,
    // which must neither add entries nor alter them.
    for (int run = 0; run < 2; ++run) {
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(log.Channels()[i].Name, expected[i].first) << "entry " << i;
            // The names are padded with spaces to 19 characters, so "CRC" carries 16 of them.
            // Trimming the table would break this.
            EXPECT_EQ(log.Channels()[i].Name.size(), 19u);
            EXPECT_EQ(log.Channels()[i].Unit, expected[i].second) << "entry " << i;
        }
        log.InitChannels();  // a second run changes nothing
    }
}

// An index outside the table gives a null pointer, so callers must check it before use; inside the
// table an unused slot is a record with empty text and status 0.
TEST(FrameLogTest, StartsWithAHundredEmptySlotsAndNoSlotZero) {
    FrameLog log;
    EXPECT_EQ(log.FrameCount(), 0);
    EXPECT_EQ(log.Slot(0), nullptr);
    EXPECT_EQ(log.Slot(101), nullptr);
    ASSERT_NE(log.Slot(100), nullptr);
    EXPECT_TRUE(log.Slot(1)->Text.empty());
    EXPECT_EQ(log.Slot(1)->Status, 0);
}

// Keeps the notices in the order they came, so a test can check both which ones were sent and how
// often.
struct Notices : LoadObserver {
    std::vector<std::string> seen;
    void ReadingBegins() override { seen.emplace_back("reading"); }
    void LoadEnded() override { seen.emplace_back("ended"); }
};

struct PasteCase {
    const char* name;
    std::string text;
    int frameCount;
    std::vector<int> framedSlots;
    friend void PrintTo(const PasteCase& row, std::ostream* out) { *out << row.name; }
};

class PastedLoadTest : public testing::TestWithParam<PasteCase> {};

TEST_P(PastedLoadTest, CountsEveryPieceAndDecodesFramesIntoTheirSlots) {
    FrameLog log;
    Notices notices;
    const LoadReport report = log.LoadPastedText(GetParam().text, &notices);
    EXPECT_EQ(log.FrameCount(), GetParam().frameCount);
    // Pasted text gives exactly one notice, the end, even when the text is empty; the notice that
    // reading begins must not come.
    EXPECT_EQ(notices.seen, std::vector<std::string>{"ended"});
    EXPECT_TRUE(report.Message().empty());
    std::vector<int> framed;
    // A new log has slots 1 to 100 and these texts are short, so Slot gives no null pointer here.
    for (int slot = 1; slot <= 100; ++slot) {
        if (!log.Slot(slot)->Text.empty())
            framed.push_back(slot);
    }
    EXPECT_EQ(framed, GetParam().framedSlots);
}

// Only CR LF splits pasted text. Two frames that each end in it leave an empty third piece, which
// counts as a line, yet empty text counts none. A lone CR stays inside its line, making 11 + 1 +
// 11 = 23 characters and so no frame.
INSTANTIATE_TEST_SUITE_P(
    Texts, PastedLoadTest,
    testing::Values(PasteCase{"EmptyTextNoLines", "", 0, {}},
                    PasteCase{"TwoFramesEachEndedGiveThreeLines",
                              "QZ0SAT ABCDEFGHIJK\r\nQZ0SAT ABCDEFGHIJK\r\n",
                              3,
                              {1, 2}},
                    PasteCase{"LoneCrJoinsTwoFramesIntoNoFrame", "ABCDEFGHIJK\rABCDEFGHIJK", 1, {}},
                    PasteCase{"FrameOnSeventhLineLandsInSlotSeven",
                              "\r\n\r\n\r\n\r\n\r\n\r\nqz0sat abcdefghijk",
                              7,
                              {7}}),
    testing_support::ParamName{});

TEST(FrameLogTest, SlotsAreNeverCleared) {
    FrameLog log;
    std::string twenty;
    for (int i = 0; i < 20; ++i)
        twenty += "QZ0SAT ZZZZZZZZZZZ\r\n";
    log.LoadPastedText(twenty);
    // Five lines, the third no frame: slots 6..20 and 3 keep the first load's frames.
    log.LoadPastedText("ABCDEFGHIJK\r\nABCDEFGHIJK\r\nnoise\r\nABCDEFGHIJK\r\nABCDEFGHIJK");
    // The count says how far the latest load reached; the slots do not. Slots 6 to 20 lie past it
    // and still hold old frames, and slot 3 lies within it but is stale as well, because its new
    // line was no frame.
    EXPECT_EQ(log.FrameCount(), 5);
    EXPECT_EQ(log.Slot(1)->Text, "ABCDEFGHIJK");
    EXPECT_EQ(log.Slot(3)->Text, "ZZZZZZZZZZZ");
    EXPECT_EQ(log.Slot(6)->Text, "ZZZZZZZZZZZ");
    EXPECT_EQ(log.Slot(20)->Text, "ZZZZZZZZZZZ");
    EXPECT_TRUE(log.Slot(21)->Text.empty());
}

TEST(FrameLogTest, PastedTextPastTheLineLimitIsCutAndSaysSo) {
    FrameLog log;
    std::string text;
    for (int i = 0; i < FrameLog::kMaxLines; ++i)
        text += "ABCDEFGHIJK\r\n";
    // 32,767 pairs make 32,768 pieces, the last one empty: one too many.
    const LoadReport report = log.LoadPastedText(text);
    EXPECT_EQ(log.FrameCount(), FrameLog::kMaxLines);
    EXPECT_TRUE(report.Cut);
    EXPECT_NE(report.Message().find("32767"), std::string::npos);
    // Stops the test before a null pointer is followed, should the table not have grown to its
    // limit.
    ASSERT_NE(log.Slot(FrameLog::kMaxLines), nullptr);
    EXPECT_EQ(log.Slot(FrameLog::kMaxLines)->Text, "ABCDEFGHIJK");
    EXPECT_EQ(log.Slot(FrameLog::kMaxLines + 1), nullptr);

    // Dropping the last CR LF removes the empty piece behind it, which puts the text right at the
    // limit.
    text.resize(text.size() - 2);  // exactly 32,767 pieces: nothing cut
    EXPECT_FALSE(log.LoadPastedText(text).Cut);
    EXPECT_EQ(log.FrameCount(), FrameLog::kMaxLines);
}

TEST(FrameLogTest, AppendedLinesGrowTheTableUpToItsLimit) {
    FrameLog log;
    log.LoadPastedText("QZ0SAT ZZZZZZZZZZZ\r\nnoise");
    // Lines arrive after the loaded ones, normalised as a load normalises them.
    EXPECT_TRUE(log.AppendLine("qz0sat BCD TMU LKC PQ"));
    EXPECT_TRUE(log.AppendLine("CQ CQ"));
    // Two loaded lines and two appended ones: lines that are no frame count as well, so the third
    // line goes to slot 3 and "CQ CQ" leaves slot 4 empty.
    EXPECT_EQ(log.FrameCount(), 4);
    EXPECT_EQ(log.Slot(1)->Text, "ZZZZZZZZZZZ");
    EXPECT_EQ(log.Slot(3)->Text, "BCDTMULKCPQ");
    EXPECT_EQ(log.Slot(3)->Status, 291);
    EXPECT_TRUE(log.Slot(4)->Text.empty());

    // A new session starts at slot 1 again.
    log.ClearLines();
    EXPECT_EQ(log.FrameCount(), 0);
    // Line i goes to slot i + 1. The last i is 32,766, an even number, so the last slot gets
    // BCDTMULKCPQ. The refused line holds another frame, which lets the checks below show that it
    // neither replaced that slot nor raised the count.
    for (int i = 0; i < FrameLog::kMaxLines; ++i)
        ASSERT_TRUE(log.AppendLine(i % 2 == 0 ? "QZ0SAT BCDTMULKCPQ" : "noise"));
    EXPECT_FALSE(log.AppendLine("QZ0SAT ABCDEFGHIJK"));
    EXPECT_EQ(log.FrameCount(), FrameLog::kMaxLines);
    EXPECT_EQ(log.Slot(FrameLog::kMaxLines)->Text, "BCDTMULKCPQ");
    EXPECT_EQ(log.Slot(FrameLog::kMaxLines + 1), nullptr);
}

}  // namespace
}  // namespace tavo
