#include "receiver/letter_reading_fit.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

#include "receiver/fade_evidence.h"
#include "receiver/morse_code.h"
#include "receiver/stray_energy.h"

namespace tavo::receiver::letter_decoding {

namespace {

// A key-down unit of the reading that shows a fade deep enough to have hidden a mark
// (receiver/fade_evidence.h) counts like a stray unit; its neighbours are the units within
// this many units, about a letter either side. A gap this many steps long or longer is
// quiet a lost mark can hide in: a word gap, less the slack.
constexpr double kFadeReachUnits = 8.0;
constexpr int kQuietSteps = (kWordGapUnits - 1) * kStepsPerUnit;
// How far a unit is looked for its best alignment: the letter slack, a third of a unit.
constexpr int kAlignSlackSteps = kSlackSteps;
// Below this unit signal-to-noise a mark is not told from the noise: noise alone gives as
// much energy one unit in twenty. In a Rayleigh fade a unit's power falls below x times its
// mean with probability 1 - e^-x.
constexpr double kLostMarkSnr = 3.0;
// A letter this many times weaker than the frame's strongest (9 dB) lies in a fade that
// may go on to the noise: a Rayleigh null does, and so does a spin null at a weak signal.
// The 6 dB swing of a slow QSB or a pumping AGC stays far above the noise and hides nothing.
constexpr double kHidingFadeRatio = 8.0;

// Whether quiet a lost mark can hide in (a word gap or more, or the frame's ends) lies
// before and after letter k of the path.
struct QuietSides {
    bool before = false;
    bool after = false;
};

QuietSides QuietAround(const LetterPath& path, std::size_t k) {
    const auto endOf = [&](std::size_t j) {
        return path.start[j] + Shapes()[static_cast<std::size_t>(path.letter[j])].steps;
    };
    return {k == 0 || path.start[k] - endOf(k - 1) >= kQuietSteps,
            k + 1 == kFrameLetters || path.start[k + 1] - endOf(k) >= kQuietSteps};
}

}  // namespace

int StrayUnits(const LetterGrid& grid, const LetterPath& path, const Strength& snr) {
    // A key-up unit is weighed against the marks' strength there, or against the nearest
    // mark's own energy where that is weaker: a fade still falling past a letter's last
    // mark leaves the strength measured over the marks around behind it, and a faint mark
    // in the gap after that letter then passed for less than half a mark.
    const std::vector<HeldMark> marks = HeldMarksByStep(grid, path);
    const auto markSnrAt = [&](int step) {
        double strength = snr[static_cast<std::size_t>(step)];
        const auto after =
            std::lower_bound(marks.begin(), marks.end(), step,
                             [](const HeldMark& mark, int at) { return mark.step < at; });
        const auto nearer = [&](auto a, auto b) {
            return std::abs(a->step - step) <= std::abs(b->step - step) ? a : b;
        };
        if (!marks.empty()) {
            const auto nearest = after == marks.end()     ? std::prev(after)
                                 : after == marks.begin() ? after
                                                          : nearer(std::prev(after), after);
            strength = std::min(strength, std::max(nearest->energy, kFloorSnr));
        }
        return strength;
    };
    int stray = 0;
    const auto check = [&](int step) {
        if (!grid.Holds(step))
            return false;
        const bool found = IsStrayEnergy(grid.Energy(step), markSnrAt(step));
        stray += found;
        return found;
    };
    // A gap from `first` to the mark at `next`, at every step: a faded mark left in a long
    // gap may sit anywhere in it. A unit found stray is taken whole.
    const auto checkGap = [&](int first, int next) {
        for (int at = first; at + kStepsPerUnit + 1 <= next;)
            at += check(at) ? kStepsPerUnit : 1;
    };
    // Before the first letter, in the word gap after the call sign, clear of the call
    // sign's last mark by the letter slack: a hand's short word gap puts the first letter's
    // first marks there, before the earliest start the grid allows, and a reading that
    // starts at the later marks leaves them unexplained.
    checkGap(kSlackSteps + 1, path.start[0]);
    for (std::size_t k = 0; k < kFrameLetters; ++k) {
        const LetterShape& shape = Shapes()[static_cast<std::size_t>(path.letter[k])];
        const int start = path.start[k];
        // Inside the letter: units that are no mark's.
        for (int u = 0; u * kStepsPerUnit < shape.steps; ++u) {
            const int at = u * kStepsPerUnit;
            if (std::find(shape.unitSteps.begin(), shape.unitSteps.end(), at) ==
                shape.unitSteps.end())
                check(start + at);
        }
        // After it, up to the next letter or through the word gap after the last.
        const int end = start + shape.steps;
        const int next =
            k + 1 < kFrameLetters ? path.start[k + 1] : end + (kWordGapUnits - 1) * kStepsPerUnit;
        checkGap(end + 1, next);
    }
    return stray;
}

// A unit's energy where it is best aligned within kAlignSlackSteps of `step`: the grid
// puts a unit up to a third of a unit off its mark after a frame's worth of a speed a
// little off, and a unit half off its mark holds only a quarter of its energy. A fade
// shows wherever the unit lies.
double AlignedEnergy(const LetterGrid& grid, int step) {
    double best = grid.Energy(step);
    for (int d = -kAlignSlackSteps; d <= kAlignSlackSteps; ++d) {
        if (d != 0 && grid.Holds(step + d))
            best = std::max(best, grid.Energy(step + d));
    }
    return best;
}

int FadedUnits(const LetterGrid& grid, const LetterPath& path) {
    std::vector<MeasuredMark> units;
    for (std::size_t k = 0; k < kFrameLetters; ++k) {
        const LetterShape& shape = Shapes()[static_cast<std::size_t>(path.letter[k])];
        const int start = path.start[k];
        const auto [quietBefore, quietAfter] = QuietAround(path, k);
        for (std::size_t u = 0; u < shape.unitSteps.size(); ++u) {
            const int step = start + shape.unitSteps[u];
            if (!grid.Holds(step))
                continue;
            MeasuredMark m;
            m.at = step;
            m.energy = m.edgeEnergy = AlignedEnergy(grid, step) - 1.0;
            m.quietBefore = quietBefore && u == 0;
            m.quietAfter = quietAfter && u + 1 == shape.unitSteps.size();
            units.push_back(m);
        }
    }
    return FadedMarks(units, kFadeReachUnits * kStepsPerUnit, kHideUnits * kStepsPerUnit);
}

double HiddenMarkShare(const LetterGrid& grid, const LetterPath& path, const Strength& snr) {
    if (snr.empty() || grid.Steps() == 0)
        return 1.0;
    const double strongest = *std::max_element(snr.begin(), snr.end());
    double kept = 1.0;
    for (std::size_t k = 0; k < kFrameLetters; ++k) {
        const int first = path.start[k];
        const int last =
            std::max(first, first + Shapes()[static_cast<std::size_t>(path.letter[k])].steps - 1);
        const auto [quietBefore, quietAfter] = QuietAround(path, k);
        for (const auto& [step, quiet] :
             {std::pair{first, quietBefore}, std::pair{last, quietAfter}}) {
            if (!quiet)
                continue;
            const double strength =
                snr[static_cast<std::size_t>(std::clamp(step, 0, grid.Steps() - 1))];
            if (strength * kHidingFadeRatio <= strongest)
                kept *= std::exp(-kLostMarkSnr / std::max(strength, kFloorSnr));
        }
    }
    return kept;
}

double UnexplainedShare(const LetterGrid& grid, const LetterPath& path, const Strength& snr) {
    return std::pow(kStrayUnitShare, StrayUnits(grid, path, snr) + FadedUnits(grid, path));
}

}  // namespace tavo::receiver::letter_decoding
