// Frames turned back to a steady tone: a carrier mixed down by an oscillator whose tone
// wanders keeps one phase once turned back to the line the tone should have followed, and
// the line is fitted to the tone the front end mixed at.

#include "receiver/steady_frames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

#include "receiver/receiver_timing.h"
#include "support/param_name.h"

namespace tavo::receiver {
namespace {

constexpr double kCarrierHz = 1000.0;
constexpr int kFrames = 1000;  // four seconds
constexpr int kUnitFrames = 15;

struct WanderCase {
    std::string name;
    double driftHzPerSecond;  // the carrier's own steady drift, which the line follows
    double wanderHz;          // how far the oscillator's tone strays from it
    double wanderPeriodFrames;
};

void PrintTo(const WanderCase& row, std::ostream* out) {
    *out << row.name;
}

double CarrierHz(const WanderCase& c, int frame) {
    return kCarrierHz + c.driftHzPerSecond * frame * kFrameSeconds;
}

// The frames a front end makes of a carrier of unit amplitude while its oscillator's tone
// wanders around the carrier's: each frame turned by the phase between them so far, at the
// middle of its own turn.
BasebandHistory MixedWithWander(const WanderCase& c) {
    BasebandHistory history;
    double cycles = 0.0;  // carrier less oscillator
    for (int f = 0; f < kFrames; ++f) {
        const double tone = CarrierHz(c, f) + c.wanderHz * std::sin(2.0 * std::numbers::pi * f /
                                                                    c.wanderPeriodFrames);
        const double turn = (CarrierHz(c, f) - tone) * kFrameSeconds;
        const double angle = 2.0 * std::numbers::pi * (cycles + turn / 2.0);
        cycles += turn;
        BasebandFrame frame;
        frame.value = std::complex<float>(static_cast<float>(std::cos(angle)),
                                          static_cast<float>(std::sin(angle)));
        frame.toneHz = static_cast<float>(tone);
        history.Append(frame);
    }
    return history;
}

class SteadyFramesTest : public testing::TestWithParam<WanderCase> {};

TEST_P(SteadyFramesTest, HoldTheCarrierAtOnePhase) {
    const WanderCase& c = GetParam();
    const BasebandHistory history = MixedWithWander(c);
    // The line as it should be: the carrier's own.
    const ToneLine line{0, kCarrierHz, c.driftHzPerSecond * kFrameSeconds};
    const SteadyFrames steady(history, 0, kFrames, line);
    const std::complex<double> first = steady.SpanSum(0, kUnitFrames);
    for (int from = 0; from + kUnitFrames <= kFrames; from += kUnitFrames) {
        const std::complex<double> unit = steady.SpanSum(from, kUnitFrames);
        // Every unit sums whole, at the first unit's phase.
        EXPECT_NEAR(std::abs(unit), kUnitFrames, 1e-3) << "unit at frame " << from;
        EXPECT_NEAR(std::arg(unit * std::conj(first)), 0.0, 1e-4) << "unit at frame " << from;
    }
    // The wander averages out over whole periods of it.
    EXPECT_NEAR(steady.MeanWander(0, kFrames), 0.0, 1e-3);
}

TEST_P(SteadyFramesTest, FitsTheLineTheToneFollowed) {
    const WanderCase& c = GetParam();
    const BasebandHistory history = MixedWithWander(c);
    // Whole periods of the wander, in two spans apart, as marks with a gap between.
    const ToneLine line = FitToneLine(history, {{0, 400}, {600, 1000}});
    const double tolerance = c.wanderHz > 0.0 ? 0.5 : 1e-3;
    EXPECT_NEAR(line.At(0), CarrierHz(c, 0), tolerance);
    EXPECT_NEAR(line.At(kFrames - 1), CarrierHz(c, kFrames - 1), tolerance);
}

INSTANTIATE_TEST_SUITE_P(
    Tones, SteadyFramesTest,
    testing::Values(WanderCase{"SteadyOscillator", 0.0, 0.0, 100.0},
                    // A tracker following the noise: a few hertz either way over a fifth of a
                    // second, enough to turn a carrier half round between two marks.
                    WanderCase{"WanderingOscillator", 0.0, 3.0, 50.0},
                    // The carrier drifts with Doppler and the tracker wanders about it.
                    WanderCase{"WanderAboutADrift", 100.0, 3.0, 50.0}),
    testing_support::ParamName());

TEST(SteadyFramesTest, FitsNoLineToNothing) {
    BasebandHistory history;
    BasebandFrame frame;
    frame.toneHz = 700.0f;
    history.Append(frame);
    const ToneLine none = FitToneLine(history, {});
    EXPECT_EQ(none.At(0), 0.0);
    // One frame is a level, not a slope.
    const ToneLine level = FitToneLine(history, {{0, 1}});
    EXPECT_NEAR(level.At(0), 700.0, 1e-3);
    EXPECT_EQ(level.hzPerFrame, 0.0);
}

}  // namespace
}  // namespace tavo::receiver
