// The call-sign reader on keyed baseband frames: QZ0SAT reads as the call sign, and a call
// sign that only shares most of its marks, or fills its pattern with other keying, does not.

#include "receiver/call_sign_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "receiver/baseband_history.h"
#include "receiver/morse_code.h"
#include "receiver/noisy_baseband.h"
#include "tests/support/param_name.h"

namespace tavo::receiver {
namespace {

constexpr int kUnitFrames = 11;    // 28 WPM
constexpr double kUnitSnr = 24.0;  // a unit's energy over noise: -6 dB in 2500 Hz at 28 WPM
constexpr int kLeadUnits = 10;

struct ReaderCase {
    std::string name;
    std::string text;
    // The strength of the text's last two marks against the others (1: as strong).
    double lastMarksShare = 1.0;
    bool read = false;  // taken for the call sign: read, and its gaps quiet
    // The first letter keyed by a heavy fist: dashes of four units, the gaps between its
    // marks two thirds of a unit.
    bool heavyFirstLetter = false;
};

// The text keyed at kUnitSnr in unit-variance complex noise, quiet around it; `start` is
// set to the frame of its first key-down.
BasebandHistory Keyed(const ReaderCase& c, std::int64_t& start) {
    const CharacterTiming timing = TimingOfWord(c.text);
    const int units = kLeadUnits + timing.units + 20;
    std::vector<double> amplitude(static_cast<std::size_t>(units * kUnitFrames), 0.0);
    const double full = std::sqrt(kUnitSnr / kUnitFrames);
    const int firstLetterMarks = static_cast<int>(TimingOf(c.text[0]).marks.size());
    int shift = 0;  // frames the heavy fist has moved the marks so far
    for (std::size_t m = 0; m < timing.marks.size(); ++m) {
        const Mark& mark = timing.marks[m];
        const double share = m + 2 >= timing.marks.size() ? c.lastMarksShare : 1.0;
        const bool heavy = c.heavyFirstLetter && static_cast<int>(m) < firstLetterMarks;
        const int longer = heavy && mark.length > 1 ? kUnitFrames : 0;
        const int from = (kLeadUnits + mark.start) * kUnitFrames + shift;
        const int to = from + mark.length * kUnitFrames + longer;
        for (int f = from; f < to; ++f)
            amplitude[static_cast<std::size_t>(f)] = full * std::sqrt(share);
        if (heavy)
            shift += longer - (static_cast<int>(m) + 1 < firstLetterMarks ? kUnitFrames / 3 : 0);
    }
    BasebandHistory history = testing_support::InUnitNoise(amplitude, 17);
    start = kLeadUnits * kUnitFrames;
    return history;
}

class CallSignReaderTest : public testing::TestWithParam<ReaderCase> {};

TEST_P(CallSignReaderTest, ReadsOnlyTheCallSign) {
    const ReaderCase& c = GetParam();
    std::int64_t start = 0;
    const BasebandHistory history = Keyed(c, start);
    const CallSignReading reading = ReadCallSign(history, start, kUnitFrames, kUnitSnr);
    EXPECT_EQ(reading.read && reading.strayUnits == 0, c.read)
        << "log odds " << reading.logOdds << ", stray units " << reading.strayUnits;
}

INSTANTIATE_TEST_SUITE_P(Texts, CallSignReaderTest,
                         testing::Values(ReaderCase{"CallSign", "QZ0SAT", 1.0, true},
                                         ReaderCase{"CallSignWithFadingEnd", "QZ0SAT", 0.25, true},
                                         ReaderCase{"CallSignWithDeepFadeAtItsEnd", "QZ0SAT", 0.1,
                                                    true},
                                         ReaderCase{"EndsInS", "QZ0SAS", 1.0, false},
                                         // The S's last two dots 8 dB down: a dash taken as dot,
                                         // gap and dot once read the S as the call sign's T.
                                         ReaderCase{"EndsInSWithFaintDots", "QZ0SAS", 0.15, false},
                                         // An I fills the T's dash but for its middle unit;
                                         // faint, it could pass for a faded dash.
                                         ReaderCase{"EndsInI", "QZ0SAI", 1.0, false},
                                         ReaderCase{"EndsInIWithFaintDots", "QZ0SAI", 0.4, false},
                                         // At a quarter strength the I's two dots fit a
                                         // few nats better than a T: too little against
                                         // random text's prior, enough against a
                                         // look-alike's.
                                         ReaderCase{"EndsInIAtAQuarter", "QZ0SAI", 0.25, false},
                                         // A heavy fist's O is as long as a Q, and the end of
                                         // its second dash sits where Q's dot does: only the
                                         // marks in Q's gaps tell them apart.
                                         ReaderCase{"HeavyFistO", "OZ0SAT", 1.0, false, true}),
                         testing_support::ParamName());

}  // namespace
}  // namespace tavo::receiver
