// A sender's timing learned from spans of known kinds, and other spans told by it: a
// sender with its own dah/dit ratio and weight is read by its own lengths, and a gap no
// keying makes (a dot lost in a fade) is told as nothing.

#include "receiver/sender_timing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>
#include <string>

#include "support/param_name.h"

namespace tavo {
namespace {

using receiver::KnownSpans;

// A sender: frames per unit, dah/dit ratio, weight (units moved from each gap to the mark
// before it) and jitter; the spans of a call sign's worth of marks and gaps by it.
struct Sender {
    double unit = 15.0;
    double dahDit = 3.0;
    double weight = 0.0;
    double jitter = 0.05;
};

KnownSpans CallSignSpans(const Sender& s, unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> normal(0.0, 1.0);
    const auto frames = [&](double units) {
        return static_cast<std::int64_t>(
            std::lround(units * s.unit * (1.0 + s.jitter * normal(random))));
    };
    KnownSpans known;
    for (int i = 0; i < 8; ++i)
        known.dots.push_back(frames(1.0 + s.weight));
    for (int i = 0; i < 11; ++i)
        known.dashes.push_back(frames(s.dahDit + s.weight));
    for (int i = 0; i < 13; ++i)
        known.elementGaps.push_back(frames(1.0 - s.weight));
    for (int i = 0; i < 5; ++i)
        known.letterGaps.push_back(frames(3.0 - s.weight));
    return known;
}

struct TellCase {
    std::string name;
    Sender sender;
    bool mark;
    double units;  // the span told, in the sender's units
    std::optional<int> kind;
};

void PrintTo(const TellCase& row, std::ostream* out) {
    *out << row.name;
}

class SenderTimingTest : public testing::TestWithParam<TellCase> {};

TEST_P(SenderTimingTest, TellsASpanByTheSendersOwnLengths) {
    const TellCase& c = GetParam();
    const auto timing = receiver::LearnTiming(CallSignSpans(c.sender, 5), 1.5);
    const auto length = static_cast<std::int64_t>(std::lround(c.units * c.sender.unit));
    const auto told =
        c.mark ? receiver::TellMark(timing, length) : receiver::TellGap(timing, length);
    ASSERT_EQ(told.has_value(), c.kind.has_value());
    if (told) {
        EXPECT_EQ(told->kind, *c.kind);
        EXPECT_GT(told->probability, 0.99);
    }
}

constexpr Sender kMachine{15.0, 3.0, 0.0, 0.01};
constexpr Sender kShortDahs{15.0, 2.5, 0.0, 0.08};
constexpr Sender kHeavyFist{15.0, 4.0, 0.3, 0.08};

INSTANTIATE_TEST_SUITE_P(
    Spans, SenderTimingTest,
    testing::Values(TellCase{"DotOfAMachine", kMachine, true, 1.0, receiver::kDot},
                    TellCase{"DashOfAMachine", kMachine, true, 3.0, receiver::kDash},
                    TellCase{"ShortDashOfAHand", kShortDahs, true, 2.5, receiver::kDash},
                    TellCase{"DotOfAHeavyFist", kHeavyFist, true, 1.3, receiver::kDot},
                    TellCase{"LongDashOfAHeavyFist", kHeavyFist, true, 4.3, receiver::kDash},
                    TellCase{"ShortElementGapOfAHeavyFist", kHeavyFist, false, 0.7,
                             receiver::kElementGap},
                    TellCase{"LetterGapOfAMachine", kMachine, false, 3.0, receiver::kLetterGap},
                    TellCase{"WordGapOfAMachine", kMachine, false, 7.0, receiver::kWordGap},
                    // A dot lost in a fade between two letters: 3 + 1 + 1 units of quiet.
                    TellCase{"GapOfALostDotIsNoKind", kMachine, false, 5.0, std::nullopt},
                    TellCase{"MarkTwiceADashIsNoKind", kMachine, true, 7.0, std::nullopt},
                    // A heavy fist's dash run into the dot after it: 4.3 + 0.7 + 1.3 units.
                    TellCase{"DashRunIntoADotIsNoKind", kHeavyFist, true, 6.3, std::nullopt}),
    testing_support::ParamName());

// A hand's gap half again as long as its letter gaps may be a letter gap or a word gap: which
// is unsure, but either ends the letter, and that is what the letters read depend on.
TEST(SenderTimingTest, AGapBetweenALetterAndAWordGapSurelyEndsALetter) {
    receiver::SenderTiming hand;
    hand.elementGap = std::log(12.0);
    hand.letterGap = std::log(40.0);
    hand.spread = 0.25;
    const auto told = receiver::TellGap(hand, 58);
    ASSERT_TRUE(told.has_value());
    EXPECT_NE(told->kind, receiver::kElementGap);
    EXPECT_LT(told->probability, 0.8);
    EXPECT_GT(told->sameLetters, 0.9);
}

}  // namespace
}  // namespace tavo
