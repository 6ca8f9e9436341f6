#pragma once

// The frames after the call sign on a grid of steps (receiver/letter_frame_model.h): each
// step's unit and dash energies, the characters' scores from them, the best reading of the
// frame model and how sure the readings are of it.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "receiver/baseband_history.h"
#include "receiver/letter_frame_model.h"
#include "receiver/morse_trellis.h"

namespace tavo::receiver::letter_decoding {

// Each step's frequency offset (LetterGrid::OffsetHz) is the one that gives the units
// within this many units either side of it the most energy.
inline constexpr int kOffsetWindowUnits = 8;

// Weakest unit signal-to-noise assumed, so that a gap never makes a mark impossible.
inline constexpr double kFloorSnr = 1.0;

// The marks' unit signal-to-noise at every step of the grid.
using Strength = std::vector<double>;

// Log-likelihood ratio of a mark of `energy` against key-up when a unit adds `snr`.
using MarkRatioOf = double (*)(double energy, double snr);

// A reading of the frame: its 11 letters, where they start, where the last ends.
struct LetterPath {
    std::array<int, kFrameLetters> letter{};
    std::array<int, kFrameLetters> start{};
    int end = 0;
    double score = trellis::kNone;                // the frame's part of the best reading
    double bestPartialAfterEnd = trellis::kNone;  // best unfinished frame ending past `end`
    bool found = false;
};

class LetterGrid {
  public:
    // `origin`: frame where the call sign's last key-down ends; `unit`: frames per unit.
    // The grid runs to the longest frame or the last frame held, whichever comes first.
    LetterGrid(const BasebandHistory& history, std::int64_t origin, double unit, bool inputEnded);

    const BasebandHistory& History() const { return history_; }
    std::int64_t FrameOf(int step) const {
        return origin_ + std::lround(step * unit_ / kStepsPerUnit);
    }
    int Steps() const { return steps_; }
    // Frames a unit's energy is summed over.
    int UnitFrames() const { return length_; }
    // The unit's energy from `step` over the noise's (noise alone: 1).
    double Energy(int step) const { return energy_[static_cast<std::size_t>(step)]; }
    // The frequency offset from the front end's tone that `step`'s energies were taken at.
    double OffsetHz(int step) const { return offsetHz_[static_cast<std::size_t>(step)]; }
    // Whether `step` lies inside the window: the last letter of a reading may run past it.
    bool Holds(int step) const { return step >= 0 && step < steps_; }

    // Letter scores for unit signal-to-noise `snr`.
    // `ratio(energy, snr)`: the mark's log-likelihood ratio.
    void Score(const Strength& snr, MarkRatioOf ratio);

    // Every character's score at every start from its elements' ratios (`dot`, `dash`: one
    // at each step), each element weighed over the places within kElementSlackUnits of its
    // nominal place: a hand's timing moves elements within a letter, not only letters.
    void ScoreElements(const std::vector<double>& dot, const std::vector<double>& dash);

    // The best reading (Viterbi over the frame model).
    LetterPath Best() const;

    // Probability that the frame is the path's, letter by letter over all readings
    // (forward-backward): each letter's share among the readings that make a frame, times
    // the share of those among all readings (overrun ones make none).
    // `snr`: the marks' strength, one at each step.
    double Confidence(const LetterPath& path, const Strength& snr) const;

  private:
    void MeasureEnergies();
    // Every character's score at every start into `model`, from the elements' ratios
    // (ScoreElements).
    void FillScores(const std::vector<double>& dot, const std::vector<double>& dash,
                    trellis::Model& model) const;

    const BasebandHistory& history_;
    std::int64_t origin_;
    double unit_;
    int length_;
    int dashLength_;
    trellis::Model model_;
    int steps_ = 0;
    std::vector<double> energy_;      // per unit, from each step
    std::vector<double> dashEnergy_;  // per dash, from each step
    std::vector<double> offsetHz_;    // the frequency offset each step took
    std::vector<double> dot_, dash_;  // the elements' ratios the scores were last made from
};

// Calls `visit(k, step)` for every key-down unit of the path's letters that the grid holds
// (at the input's end the last letter may run past it): `k`, the letter; `step`, the unit's.
template <class Visit>
void ForEachHeldMark(const LetterGrid& grid, const LetterPath& path, Visit visit) {
    for (std::size_t k = 0; k < kFrameLetters; ++k) {
        const std::vector<int>& units =
            Shapes()[static_cast<std::size_t>(path.letter[k])].unitSteps;
        for (int offset : units) {
            if (grid.Holds(path.start[k] + offset))
                visit(k, path.start[k] + offset);
        }
    }
}

// A key-down unit of a path: its step and its energy over the noise's.
struct HeldMark {
    int step = 0;
    double energy = 0.0;
};

// The path's key-down units the grid holds, in step order.
inline std::vector<HeldMark> HeldMarksByStep(const LetterGrid& grid, const LetterPath& path) {
    std::vector<HeldMark> marks;
    ForEachHeldMark(grid, path, [&](std::size_t, int step) {
        marks.push_back({step, grid.Energy(step) - 1.0});
    });
    std::sort(marks.begin(), marks.end(),
              [](const HeldMark& a, const HeldMark& b) { return a.step < b.step; });
    return marks;
}

}  // namespace tavo::receiver::letter_decoding
