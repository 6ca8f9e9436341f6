// The soft decisions every reading is built from, on noise alone: a likelihood ratio of a
// mark against key-up must average 1 there, or a reading gains by claiming more marks.

#include "receiver/mark_likelihood.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace tavo::receiver {
namespace {

// The mean of exp(ratio) over unit energies of noise alone (exponential, mean 1), each
// ratio taken after the element slack of `reach` steps.
double MeanRatioOverNoise(int reach) {
    constexpr int kUnits = 200000;
    constexpr double kSnr = 2.0;  // weak enough that one unit's ratio varies little
    std::mt19937 random(20261214);
    std::exponential_distribution<double> noise(1.0);
    std::vector<double> ratio(kUnits);
    for (double& r : ratio)
        r = MarkRatio(noise(random), kSnr);
    const std::vector<double> tolerant = ShiftTolerant(ratio, reach);
    double sum = 0.0;
    for (double r : tolerant)
        sum += std::exp(r);
    return sum / kUnits;
}

TEST(MarkLikelihoodTest, AnElementsSlackGainsNothingInNoise) {
    // Without slack the ratio is a proper one; with it, an element free to take the best
    // of three noisy places came out at 2.2 here, and readings with more elements won
    // where a fade left only noise.
    EXPECT_NEAR(MeanRatioOverNoise(0), 1.0, 0.02);
    EXPECT_NEAR(MeanRatioOverNoise(1), 1.0, 0.02);
}

}  // namespace
}  // namespace tavo::receiver
