// The checks of a reading against the tone, on a noise-free tone keyed on the unit grid: a
// reading that matches the keying leaves nothing unexplained; one that misses a mark leaves
// a stray unit, after a letter or in the word gap before the first, and a letter keyed far
// weaker than its neighbours shows as a fade. A fade shows only where it could have hidden
// a mark: a round null whose marks stay above the noise does not, nor a shallow dip; a deep
// fade next to quiet costs the chance that it took a mark whole. A frame read through a
// deep round null keeps its confidence.

#include "receiver/letter_reading_fit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <string>
#include <vector>

#include "receiver/baseband_history.h"
#include "receiver/fade_evidence.h"
#include "receiver/letter_strength.h"
#include "receiver/mark_likelihood.h"
#include "receiver/morse_code.h"
#include "support/param_name.h"

namespace tavo::receiver::letter_decoding {
namespace {

// Frames per unit: odd, so that no unit holds exactly half a mark, which would sit right on
// the stray check's threshold (a quarter of a mark's energy).
constexpr int kUnit = 9;
// A unit's energy over the noise: a strong signal.
constexpr double kMarkSnr = 100.0;
const std::string kKeyed = "HUVSBDWKRGF";

struct Keyed {
    BasebandHistory history;
    LetterPath path;  // the keyed letters, where they start
};

// `letters` keyed a word gap after frame 0, a letter gap apart, then 40 units of quiet;
// letter k at `share[k]` of `peakSnr` (all at `peakSnr` when `share` is empty).
Keyed Key(const std::string& letters, const std::vector<double>& share = {},
          double peakSnr = kMarkSnr) {
    Keyed keyed;
    std::vector<double> amplitude;
    int unit = kWordGapUnits;
    for (std::size_t k = 0; k < kFrameLetters; ++k) {
        const CharacterTiming timing = TimingOf(letters[k]);
        const double snr = peakSnr * (share.empty() ? 1.0 : share[k]);
        amplitude.resize(static_cast<std::size_t>((unit + timing.units) * kUnit), 0.0);
        for (const Mark& mark : timing.marks) {
            for (int f = (unit + mark.start) * kUnit; f < (unit + mark.start + mark.length) * kUnit;
                 ++f)
                amplitude[static_cast<std::size_t>(f)] = std::sqrt(snr / kUnit);
        }
        keyed.path.letter[k] = letters[k] - 'A';
        keyed.path.start[k] = unit * kStepsPerUnit;
        unit += timing.units + kLetterGapUnits;
    }
    amplitude.resize(amplitude.size() + 40 * kUnit, 0.0);
    for (double a : amplitude)
        keyed.history.Append({std::complex<float>(static_cast<float>(a), 0.0f), 1000.0f, 1.0f});
    keyed.path.found = true;
    return keyed;
}

TEST(LetterReadingFitTest, AReadingOfTheKeyedLettersLeavesNothingUnexplained) {
    const Keyed keyed = Key(kKeyed);
    const LetterGrid grid(keyed.history, 0, kUnit, true);
    const Strength snr(static_cast<std::size_t>(grid.Steps()), kMarkSnr);
    EXPECT_EQ(StrayUnits(grid, keyed.path, snr), 0);
    EXPECT_EQ(FadedUnits(grid, keyed.path), 0);
    EXPECT_EQ(UnexplainedShare(grid, keyed.path, snr), 1.0);
}

// The keyed letters read with the first letter taken for another that starts `laterUnits`
// later: one of its marks is left out of the reading.
struct MissedMarkCase {
    std::string name;
    std::string keyed;
    char readAs;
    int laterUnits;
};

void PrintTo(const MissedMarkCase& row, std::ostream* out) {
    *out << row.name;
}

class MissedMarkTest : public testing::TestWithParam<MissedMarkCase> {};

TEST_P(MissedMarkTest, IsAStrayUnit) {
    const MissedMarkCase& c = GetParam();
    const Keyed keyed = Key(c.keyed);
    LetterPath misread = keyed.path;
    misread.letter[0] = c.readAs - 'A';
    misread.start[0] += c.laterUnits * kStepsPerUnit;
    const LetterGrid grid(keyed.history, 0, kUnit, true);
    const Strength snr(static_cast<std::size_t>(grid.Steps()), kMarkSnr);
    EXPECT_EQ(StrayUnits(grid, misread, snr), 1);
    EXPECT_EQ(FadedUnits(grid, misread), 0);
    EXPECT_EQ(UnexplainedShare(grid, misread, snr), 0.5);
}

INSTANTIATE_TEST_SUITE_P(
    Misread, MissedMarkTest,
    testing::Values(
        // H's last dot lies in the gap after S.
        MissedMarkCase{"LastDotInTheGapAfter", kKeyed, 'S', 0},
        // A hand's short word gap puts W's dot before the first letter's earliest start:
        // the reading starts at its dashes, and the dot lies in the word gap before them.
        MissedMarkCase{"FirstDotInTheWordGapBefore", "WUVSBDWKRGF", 'M', 2}),
    testing_support::ParamName());

TEST(LetterReadingFitTest, AMissedMarkOfAFadedLetterIsStrayWhereTheStrengthLags) {
    // H keyed at a fifth of its neighbours and read as S, the strength taken at the
    // neighbours': H's last dot, left in the gap, is under a quarter of that strength, but
    // as strong as the marks beside it.
    std::vector<double> share(kFrameLetters, 1.0);
    share[0] = 0.2;
    const Keyed keyed = Key(kKeyed, share);
    LetterPath misread = keyed.path;
    misread.letter[0] = 'S' - 'A';
    const LetterGrid grid(keyed.history, 0, kUnit, true);
    const Strength snr(static_cast<std::size_t>(grid.Steps()), kMarkSnr);
    EXPECT_EQ(StrayUnits(grid, misread, snr), 1);
}

TEST(LetterReadingFitTest, ALetterFarWeakerThanItsNeighboursShowsAFade) {
    std::vector<double> share(kFrameLetters, 1.0);
    share[5] = 0.1;
    const Keyed keyed = Key(kKeyed, share);
    const LetterGrid grid(keyed.history, 0, kUnit, true);
    EXPECT_GT(FadedUnits(grid, keyed.path), 0);
}

// Marks two units apart with these energies over the noise, one measure each.
struct FadeShapeCase {
    std::string name;
    std::vector<double> energy;
    int faded;
};

void PrintTo(const FadeShapeCase& row, std::ostream* out) {
    *out << row.name;
}

class FadeShapeTest : public testing::TestWithParam<FadeShapeCase> {};

TEST_P(FadeShapeTest, ShowsAFadeOnlyWhereAMarkCouldHide) {
    constexpr double kSpacing = 2.0 * kStepsPerUnit;
    std::vector<MeasuredMark> marks;
    for (double e : GetParam().energy) {
        MeasuredMark m;
        m.at = kSpacing * static_cast<double>(marks.size());
        m.energy = m.edgeEnergy = e;
        marks.push_back(m);
    }
    EXPECT_EQ(FadedMarks(marks, 8.0 * kStepsPerUnit, kHideUnits * kStepsPerUnit), GetParam().faded);
}

INSTANTIATE_TEST_SUITE_P(
    Fade, FadeShapeTest,
    testing::Values(
        // A spin null at +10 dB: the marks fall to about 25 units of SNR and rise again; the
        // noise takes one of them to 14, a quarter of those around it. Its neighbours are
        // within the noise of it, so the amplitude falls no faster than the marks further
        // out show, and it cannot reach the noise two units on.
        FadeShapeCase{"RoundNullAboveTheNoise",
                      {300, 200, 120, 60, 35, 25, 14, 25, 35, 60, 120, 200, 300},
                      0},
        // The same mark between marks at full strength: the tone falls and rises within
        // units, and a mark beside it could have gone to the noise.
        FadeShapeCase{"SteepDip", {300, 300, 300, 300, 300, 300, 14, 300, 300, 300, 300}, 1},
        FadeShapeCase{"Steady", {300, 290, 310, 300, 305, 295, 300, 300}, 0}),
    testing_support::ParamName());

// The strength a reading was measured at: `peak` everywhere, `weak` over the letters named.
Strength StrengthWith(const LetterGrid& grid, const LetterPath& path, double peak, double weak,
                      const std::vector<std::size_t>& weakLetters) {
    Strength snr(static_cast<std::size_t>(grid.Steps()), peak);
    for (std::size_t k : weakLetters) {
        const int end = path.start[k] + Shapes()[static_cast<std::size_t>(path.letter[k])].steps;
        for (int t = path.start[k]; t < std::min(end, grid.Steps()); ++t)
            snr[static_cast<std::size_t>(t)] = weak;
    }
    return snr;
}

struct HiddenMarkCase {
    std::string name;
    std::string frame;
    double weak;  // strength of the letters named
    std::vector<std::size_t> weakLetters;
    double kept;  // the share of the confidence kept
};

void PrintTo(const HiddenMarkCase& row, std::ostream* out) {
    *out << row.name;
}

class HiddenMarkTest : public testing::TestWithParam<HiddenMarkCase> {};

TEST_P(HiddenMarkTest, CostsTheChanceThatADeepFadeTookAMarkBesideQuiet) {
    const HiddenMarkCase& c = GetParam();
    const Keyed keyed = Key(c.frame);
    const LetterGrid grid(keyed.history, 0, kUnit, true);
    const Strength snr = StrengthWith(grid, keyed.path, 1000.0, c.weak, c.weakLetters);
    EXPECT_NEAR(HiddenMarkShare(grid, keyed.path, snr), c.kept, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Fade, HiddenMarkTest,
    testing::Values(
        HiddenMarkCase{"Steady", "EUVSBDWKRGT", 1000.0, {}, 1.0},
        // 6 dB down: a slow QSB's swing, which never reaches the noise.
        HiddenMarkCase{"ShallowDipAtTheEnd", "EUVSBDWKRGT", 250.0, {10}, 1.0},
        // In a deep fade a unit falls below 3 units of SNR with probability 1 - e^(-3 / s).
        HiddenMarkCase{"DeepFadeAtTheEnd", "EUVSBDWKRGT", 30.0, {10}, std::exp(-3.0 / 30.0)},
        HiddenMarkCase{"DeepFadeAtBothEnds", "EUVSBDWKRGT", 30.0, {0, 10}, std::exp(-6.0 / 30.0)},
        // Between letter gaps a lost mark leaves a gap no frame has.
        HiddenMarkCase{"DeepFadeInside", "EUVSBDWKRGT", 30.0, {5}, 1.0}),
    testing_support::ParamName());

// A frame keyed through a null 17 dB deep, round as a spin null is, every mark of it well
// above the noise: read at the strength measured along it, the keyed letters are the best
// reading and a sure one, however the strength changes between the units that other
// readings cut into other letters.
TEST(LetterReadingFitTest, AFrameReadThroughARoundNullIsSure) {
    const std::vector<double> share = {1, 1, 0.5, 0.15, 0.05, 0.02, 0.05, 0.15, 0.5, 1, 1};
    const Keyed keyed = Key(kKeyed, share, 1000.0);
    LetterGrid grid(keyed.history, 0, kUnit, true);
    const Strength snr = StrengthAlong(grid, keyed.path);
    grid.Score(snr, MarkRatio);
    const LetterPath best = grid.Best();
    ASSERT_TRUE(best.found);
    EXPECT_EQ(best.letter, keyed.path.letter);
    EXPECT_GE(grid.Confidence(best, snr), 0.99);
}

}  // namespace
}  // namespace tavo::receiver::letter_decoding
