#include "receiver/letter_strength.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

#include "receiver/receiver_timing.h"

namespace tavo::receiver::letter_decoding {

namespace {

// The marks a step's strength is measured from lie within this many seconds of it. Spin
// fading at a 2 s period falls from its peak to its null in half a second, and a null 15 dB
// deep lasts about a third of a second: the strength must follow that.
constexpr double kLocalStrengthSeconds = 0.3;
// ...and at least this many units: at 10 WPM 0.3 s is only two and a half.
constexpr double kLeastLocalUnits = 3.0;
// A local strength counts only as far as it differs from the letters' by more than this
// many standard deviations of the noise of its mean: a weak signal's strength should not
// follow the noise of a few units.
constexpr double kLocalStrengthDeviations = 3.0;

}  // namespace

Strength LetterStrengthAlong(const LetterGrid& grid, const LetterPath& path) {
    std::array<double, kFrameLetters> centre{}, strength{};
    std::array<double, kFrameLetters> energy{}, count{};
    ForEachHeldMark(grid, path, [&](std::size_t k, int step) {
        energy[k] += grid.Energy(step) - 1.0;
        count[k] += 1.0;
    });
    for (std::size_t k = 0; k < kFrameLetters; ++k)
        centre[k] = path.start[k] + Shapes()[static_cast<std::size_t>(path.letter[k])].steps / 2.0;
    for (std::size_t k = 0; k < kFrameLetters; ++k) {
        double e = 0.0, n = 0.0;
        for (std::size_t j = (k == 0 ? 0 : k - 1);
             j <= std::min<std::size_t>(k + 1, kFrameLetters - 1); ++j) {
            e += energy[j];
            n += count[j];
        }
        strength[k] = n > 0.0 ? std::max(kFloorSnr, e / n) : kFloorSnr;
    }
    const auto strengthAt = [&](int t) {
        if (t <= centre[0])
            return strength[0];
        for (std::size_t k = 1; k < kFrameLetters; ++k) {
            if (t <= centre[k]) {
                const double w = (t - centre[k - 1]) / (centre[k] - centre[k - 1]);
                return strength[k - 1] + w * (strength[k] - strength[k - 1]);
            }
        }
        return strength[kFrameLetters - 1];
    };
    Strength along(static_cast<std::size_t>(grid.Steps()));
    for (int t = 0; t < grid.Steps(); ++t)
        along[static_cast<std::size_t>(t)] = strengthAt(t);
    return along;
}

Strength StrengthAlong(const LetterGrid& grid, const LetterPath& path) {
    struct MarkUnit {
        double seconds;
        double energy;  // over the noise
    };
    const auto secondsOf = [&](int step) { return double(grid.FrameOf(step)) * kFrameSeconds; };
    const std::vector<HeldMark> held = HeldMarksByStep(grid, path);
    std::vector<MarkUnit> marks;
    for (const HeldMark& mark : held)
        marks.push_back({secondsOf(mark.step), mark.energy});
    const Strength letters = LetterStrengthAlong(grid, path);
    Strength along = letters;
    // At the slowest speeds the window still holds a few units.
    const double reach =
        std::max(kLocalStrengthSeconds, kLeastLocalUnits * grid.UnitFrames() * kFrameSeconds);
    std::size_t first = 0;
    for (std::size_t t = 0; t < along.size(); ++t) {
        const double at = secondsOf(static_cast<int>(t));
        while (first < marks.size() && marks[first].seconds < at - reach)
            ++first;
        double sum = 0.0, weight = 0.0, squares = 0.0;
        for (std::size_t j = first; j < marks.size() && marks[j].seconds <= at + reach; ++j) {
            const double w = 1.0 - std::abs(marks[j].seconds - at) / reach;
            sum += w * marks[j].energy;
            weight += w;
            squares += w * w;
        }
        if (weight <= 0.0)
            continue;
        // A weighted mean of unit energies of strength s varies by (1 + 2 s) / n, n the
        // units it amounts to, taken at the letters' strength. A difference within
        // kLocalStrengthDeviations of that is shrunk away; beyond it, the share kept grows
        // with the difference (three quarters of it at twice that).
        const double units = weight * weight / squares;
        const double variance = (1.0 + 2.0 * letters[t]) / units;
        const double difference = sum / weight - letters[t];
        const double spread = kLocalStrengthDeviations * kLocalStrengthDeviations * variance;
        const double kept = std::max(0.0, 1.0 - spread / std::max(difference * difference, 1e-12));
        along[t] = std::max(kFloorSnr, letters[t] + kept * difference);
    }
    // Past the reading's last mark the strength is only carried on from the marks before
    // it. Where a fade is falling there, the last mark is the nearest measure of how far,
    // as the stray check weighs a gap after a letter: a unit past it is weighed at no more
    // than that mark's own energy, so that a last letter whose tail the fade took reads as
    // doubtful, not as a sure shorter letter.
    if (!held.empty()) {
        const double lastMark = std::max(held.back().energy, kFloorSnr);
        for (int t = held.back().step + kStepsPerUnit; t < grid.Steps(); ++t)
            along[static_cast<std::size_t>(t)] =
                std::min(along[static_cast<std::size_t>(t)], lastMark);
    }
    return along;
}

double MeanMarkSnr(const LetterGrid& grid, const LetterPath& path) {
    double marks = 0.0, units = 0.0;
    ForEachHeldMark(grid, path, [&](std::size_t, int step) {
        marks += grid.Energy(step) - 1.0;
        units += 1.0;
    });
    return units > 0.0 ? std::max(0.0, marks / units) : 0.0;
}

}  // namespace tavo::receiver::letter_decoding
