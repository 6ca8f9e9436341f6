#include "receiver/letter_sequence_decoder.h"

#include <algorithm>
#include <cmath>

#include "receiver/letter_coherent_pass.h"
#include "receiver/letter_grid.h"
#include "receiver/letter_reading_fit.h"
#include "receiver/letter_strength.h"
#include "receiver/mark_likelihood.h"
#include "receiver/morse_code.h"

namespace tavo::receiver {

using letter_decoding::kFloorSnr;
using letter_decoding::kStepsPerUnit;
using letter_decoding::LetterGrid;
using letter_decoding::LetterPath;
using letter_decoding::Strength;

namespace {

// A frame whose letters' strengths differ by this much (6 dB) was read through a fade. A
// fade puts several letters in doubt at once, where the reading takes each letter's doubt
// as its own, so such a frame's confidence is stated raised to this power: squared, 0.97
// reads 0.94 and 0.95 reads 0.90. Over the channel matrix (three seeds, 20 frames a
// condition) frames so stated at 0.9 or above were right 2 717 times in 2 718; cubed, as
// when the strength was taken letter by letter, a third of the spin frames read right came
// out at 0.55 to 0.87.
constexpr double kFadedFrameRatio = 4.0;
constexpr double kFadedFrameCalibration = 2.0;

// `confidence` as stated for a frame whose letters read at `letterStrength`
// (letter_decoding::LetterStrengthAlong: a few units' noise does not make a fade).
double Calibrated(double confidence, const Strength& letterStrength) {
    const auto [weakest, strongest] =
        std::minmax_element(letterStrength.begin(), letterStrength.end());
    const bool faded =
        strongest != letterStrength.end() && *strongest >= kFadedFrameRatio * *weakest;
    return faded ? std::pow(confidence, kFadedFrameCalibration) : confidence;
}

// True once the longest frame's time has passed since the call sign.
bool AtLongest(const LetterGrid& grid) {
    return grid.Steps() >= static_cast<int>(LongestFrameUnits() * kStepsPerUnit);
}

// True when a letter gap's frames follow the reading's end: its last letter is whole.
bool GapHeardAfter(const LetterGrid& grid, const LetterPath& best, double unit) {
    return grid.FrameOf(best.end) + std::lround(kLetterGapUnits * unit) <= grid.History().End();
}

// A reading that is complete but not yet settled: it is read again later.
LetterReading Unsettled(const LetterGrid& grid, const LetterPath& best) {
    LetterReading reading;
    reading.complete = true;
    reading.endFrame = grid.FrameOf(best.end);
    return reading;
}

// A reading settles when the input has ended, when the longest frame's time has passed,
// or when enough frames follow its end and no unfinished reading beyond it scores more.
bool Settles(const LetterGrid& grid, const LetterPath& best, double unit, bool inputEnded) {
    const bool lastFramesHeld =
        grid.FrameOf(best.end) + std::lround(kSettleUnits * unit) <= grid.History().End();
    return inputEnded || AtLongest(grid) ||
           (lastFramesHeld && best.bestPartialAfterEnd < best.score);
}

}  // namespace

LetterReading ReadLetters(const BasebandHistory& history, std::int64_t origin, double unit,
                          double unitSnr, bool inputEnded) {
    LetterReading reading;
    LetterGrid grid(history, origin, unit, inputEnded);
    // The first reading takes the call sign's strength for every letter; a fade may have
    // taken a letter's marks far below it, so each mark is weighed over strengths around it.
    grid.Score(Strength(static_cast<std::size_t>(grid.Steps()), std::max(unitSnr, kFloorSnr)),
               RobustMarkRatio);
    LetterPath path = grid.Best();
    if (!path.found)
        return reading;
    // While the frame is still coming in, its best reading runs to the newest frames, not
    // even a letter gap before them, and cannot settle: the passes below wait until it could.
    if (!inputEnded && !AtLongest(grid) && !GapHeardAfter(grid, path, unit))
        return Unsettled(grid, path);

    // The second weighs each mark at the tone's strength measured along the first, step by
    // step, so that a fade's trough is weighed at its own strength.
    const Strength strength = letter_decoding::StrengthAlong(grid, path);
    grid.Score(strength, MarkRatio);
    path = grid.Best();
    if (!path.found)
        return reading;
    // The coherent pass is the costly one: it waits until the reading could settle.
    if (!Settles(grid, path, unit, inputEnded))
        return Unsettled(grid, path);
    letter_decoding::ScoreCoherent(grid, path, strength);
    path = grid.Best();
    if (!path.found)
        return reading;

    reading.complete = true;
    for (int l : path.letter)
        reading.letters.push_back(static_cast<char>('A' + l));
    reading.endFrame = grid.FrameOf(path.end);
    // At the end of the input a reading stands only if the quiet after its last letter was
    // heard too; otherwise the frame was cut off and its last letters are guesses.
    if (inputEnded && !GapHeardAfter(grid, path, unit))
        return reading;
    reading.settled = Settles(grid, path, unit, inputEnded);
    reading.unitSnr = letter_decoding::MeanMarkSnr(grid, path);
    if (reading.settled)
        reading.confidence = Calibrated(grid.Confidence(path, strength) *
                                            letter_decoding::UnexplainedShare(grid, path, strength),
                                        letter_decoding::LetterStrengthAlong(grid, path)) *
                             letter_decoding::HiddenMarkShare(grid, path, strength);
    return reading;
}

}  // namespace tavo::receiver
