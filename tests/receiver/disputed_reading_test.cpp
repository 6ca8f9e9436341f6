// A reading that another reader disputes: a rival unsure of its own takes little from a
// clear reading, an equally sure one leaves neither a frame, and a disputed reading is
// never surer than it was, nor in the top confidence bin.

#include "receiver/disputed_reading.h"

#include <gtest/gtest.h>

#include <string>

#include "support/param_name.h"

namespace tavo::receiver {
namespace {

struct DisputeCase {
    std::string name;
    double sure, rival;
    double atLeast, below;  // where the confidence must come out: [atLeast, below)
};

void PrintTo(const DisputeCase& row, std::ostream* out) {
    *out << row.name;
}

class DisputedReadingTest : public testing::TestWithParam<DisputeCase> {};

TEST_P(DisputedReadingTest, WeighsBothBeliefs) {
    const DisputeCase& c = GetParam();
    const double confidence = DisputedConfidence(c.sure, c.rival);
    EXPECT_GE(confidence, c.atLeast);
    EXPECT_LT(confidence, c.below);
}

INSTANTIATE_TEST_SUITE_P(
    Beliefs, DisputedReadingTest,
    testing::Values(
        // A jittered hand: every span told clearly, the grid's reading halved twice.
        DisputeCase{"ClearSpansOverAnUnsureGrid", 1.0, 0.25, 0.97, 0.99},
        DisputeCase{"ClearSpansOverAHalfSureGrid", 0.999, 0.5, 0.95, 0.99},
        // Stays out of the top bin even against a rival that believes nothing.
        DisputeCase{"NeverTheTopBin", 1.0, 0.0, 0.9, 0.99},
        DisputeCase{"EqualBeliefsLeaveLessThanEvenOdds", 0.9, 0.9, 0.0, 0.5},
        DisputeCase{"AnUnsureReadingStaysUnderItsOwn", 0.85, 0.2, 0.0, 0.85},
        DisputeCase{"ASureRivalTakesNearlyAll", 0.99, 0.999, 0.0, 0.1}),
    testing_support::ParamName());

}  // namespace
}  // namespace tavo::receiver
