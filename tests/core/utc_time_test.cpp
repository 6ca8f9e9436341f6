// Recording start times: --start texts, SatNOGS file names and the texts written back.

#include "core/utc_time.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/param_name.h"

namespace tavo {
namespace {

struct TimeCase {
    std::string name;
    std::string text;
    bool fileName;                   // read as a file name rather than a --start value
    std::optional<std::string> iso;  // IsoTime of what is read; empty: nothing is read
};

class RecordingTimeTest : public testing::TestWithParam<TimeCase> {};

TEST_P(RecordingTimeTest, ReadsTheStart) {
    const TimeCase& c = GetParam();
    const auto ms = c.fileName ? StartFromFileName(c.text) : ParseUtcTime(c.text);
    // Must be an ASSERT: it stops the test when only one side has a value, so the dereference of
    // c.iso below is reached only when both do.
    ASSERT_EQ(ms.has_value(), c.iso.has_value());
    if (ms) {
        EXPECT_EQ(IsoTime(*ms), *c.iso);
    }
}

// A fraction is read as a decimal, so .25 is 250 ms and not 25. The T may be a space and the Z may
// be missing, but text after the Z rejects the whole value. In a file name the time may use dashes
// or colons, and only the last path component is searched.
INSTANTIATE_TEST_SUITE_P(
    Texts, RecordingTimeTest,
    testing::Values(
        TimeCase{"IsoWithZ", "2026-12-12T10:15:00Z", false, "2026-12-12T10:15:00.000Z"},
        TimeCase{"IsoWithMilliseconds", "2026-12-12T10:15:00.25Z", false,
                 "2026-12-12T10:15:00.250Z"},
        TimeCase{"SpaceSeparated", "2026-12-12 10:15:00", false, "2026-12-12T10:15:00.000Z"},
        TimeCase{"LeapDay", "2028-02-29T00:00:00Z", false, "2028-02-29T00:00:00.000Z"},
        TimeCase{"NoLeapDay", "2026-02-29T00:00:00Z", false, std::nullopt},
        TimeCase{"HourOutOfRange", "2026-12-12T24:00:00Z", false, std::nullopt},
        TimeCase{"TrailingText", "2026-12-12T10:15:00Zulu", false, std::nullopt},
        TimeCase{"SatnogsName", "/data/satnogs_1234567_2026-12-12T10-15-07.ogg", true,
                 "2026-12-12T10:15:07.000Z"},
        TimeCase{"NameWithColons", "pass 2026-01-02T03:04:05.wav", true,
                 "2026-01-02T03:04:05.000Z"},
        TimeCase{"DateInTheFolderOnly", "/2026-12-12T10-15-07/pass.ogg", true, std::nullopt},
        TimeCase{"NameWithoutTime", "pass.ogg", true, std::nullopt}),
    testing_support::ParamName());

TEST(RecordingTime, LogStampIsWhatTheTimestampReaderTakes) {
    // The stamp drops the milliseconds without rounding; rounding up .999 would move this one into
    // the year 2000.
    EXPECT_EQ(LogStamp(*ParseUtcTime("1999-12-31T23:59:59.999Z")), "1999-12-31 23:59:59");
    // One millisecond before the epoch: the split into days and milliseconds must round down, not
    // towards zero.
    EXPECT_EQ(IsoTime(-1), "1969-12-31T23:59:59.999Z");
}

}  // namespace
}  // namespace tavo
