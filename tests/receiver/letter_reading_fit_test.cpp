// The checks of a reading against the tone, on a noise-free tone keyed on the unit grid: a
// reading that matches the keying leaves nothing unexplained; one that misses a mark leaves
// a stray unit, and a letter keyed far weaker than its neighbours shows as a fade.

#include "receiver/letter_reading_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstddef>
#include <string>
#include <vector>

#include "receiver/baseband_history.h"
#include "receiver/morse_code.h"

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

// `letters` keyed a word gap after frame 0, a letter gap apart, then 40 units of quiet; letter
// `weakLetter` (if any) at a tenth of the others' energy.
Keyed Key(const std::string& letters, std::size_t weakLetter = kFrameLetters) {
    Keyed keyed;
    std::vector<double> amplitude;
    int unit = kWordGapUnits;
    for (std::size_t k = 0; k < kFrameLetters; ++k) {
        const CharacterTiming timing = TimingOf(letters[k]);
        const double snr = k == weakLetter ? kMarkSnr / 10.0 : kMarkSnr;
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

TEST(LetterReadingFitTest, AMissedMarkIsAStrayUnit) {
    // H read as S: H's last dot lies in the gap after S.
    const Keyed keyed = Key(kKeyed);
    LetterPath misread = keyed.path;
    misread.letter[0] = 'S' - 'A';
    const LetterGrid grid(keyed.history, 0, kUnit, true);
    const Strength snr(static_cast<std::size_t>(grid.Steps()), kMarkSnr);
    EXPECT_EQ(StrayUnits(grid, misread, snr), 1);
    EXPECT_EQ(FadedUnits(grid, misread), 0);
    EXPECT_EQ(UnexplainedShare(grid, misread, snr), 0.5);
}

TEST(LetterReadingFitTest, ALetterFarWeakerThanItsNeighboursShowsAFade) {
    const Keyed keyed = Key(kKeyed, 5);
    const LetterGrid grid(keyed.history, 0, kUnit, true);
    EXPECT_GT(FadedUnits(grid, keyed.path), 0);
}

}  // namespace
}  // namespace tavo::receiver::letter_decoding
