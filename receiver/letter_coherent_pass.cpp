#include "receiver/letter_coherent_pass.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <utility>
#include <vector>

#include "receiver/coherent_share.h"
#include "receiver/mark_likelihood.h"
#include "receiver/morse_code.h"
#include "receiver/receiver_timing.h"
#include "receiver/steady_frames.h"

namespace tavo::receiver::letter_decoding {

namespace {

// The phase reference takes the marks within this many seconds, nearer ones weighing
// more; the residual frequency is refined in these steps either side of the offset found.
constexpr double kReferenceSeconds = 1.0;
constexpr int kFineSteps = 12;
constexpr double kFineStepHz = 0.125;
}  // namespace

void ScoreCoherent(LetterGrid& grid, const LetterPath& path, const Strength& snr) {
    const BasebandHistory& history = grid.History();
    const int length = grid.UnitFrames();
    const int steps = grid.Steps();
    struct MarkUnit {
        int step;
        double seconds;
        std::complex<double> sum;
    };
    // The reading's key-down units, once. At the input's end the last letter may run past the
    // frames held: its marks there give no reference.
    std::vector<int> markSteps;
    ForEachHeldMark(grid, path, [&](std::size_t, int step) { markSteps.push_back(step); });
    // The frames turned back to the tone the tracker heard during the reading's marks: the
    // carrier's phase then holds from mark to mark, however the tracker wandered between.
    std::vector<std::pair<std::int64_t, std::int64_t>> markFrames;
    for (int step : markSteps)
        markFrames.emplace_back(grid.FrameOf(step), grid.FrameOf(step) + length);
    const std::int64_t gridEnd = steps > 0 ? grid.FrameOf(steps - 1) + length : grid.FrameOf(0);
    const SteadyFrames steady(history, grid.FrameOf(0), gridEnd, FitToneLine(history, markFrames));
    const auto secondsOf = [&](int step) {
        return (double(grid.FrameOf(step)) + length / 2.0) * kFrameSeconds;
    };
    std::vector<MarkUnit> marks;
    for (int step : markSteps)
        marks.push_back({step, secondsOf(step), steady.SpanSum(grid.FrameOf(step), length)});
    std::array<double, kFrameLetters> centreSeconds{}, letterHz{};
    std::array<int, kFrameLetters> centreStep{};
    for (std::size_t k = 0; k < kFrameLetters; ++k) {
        const LetterShape& shape = Shapes()[static_cast<std::size_t>(path.letter[k])];
        centreStep[k] = std::min(steps - 1, path.start[k] + shape.steps / 2);
        centreSeconds[k] = secondsOf(centreStep[k]);
    }
    const auto weight = [](double distance) {
        return std::max(0.0, 1.0 - std::abs(distance) / kReferenceSeconds);
    };
    // The residual frequency around each letter: the one that lines the marks up best, near
    // the grid's offset there, which was found on the frames as mixed (the tracker's wander
    // there is now part of the offset).
    const int offsetReach = kOffsetWindowUnits * kStepsPerUnit;
    for (std::size_t k = 0; k < kFrameLetters; ++k) {
        const double base = grid.OffsetHz(centreStep[k]) +
                            steady.MeanWander(grid.FrameOf(centreStep[k] - offsetReach),
                                              grid.FrameOf(centreStep[k] + offsetReach) + length);
        double best = -1.0;
        for (int i = -kFineSteps; i <= kFineSteps; ++i) {
            const double hz = base + i * kFineStepHz;
            std::complex<double> sum;
            for (const MarkUnit& m : marks) {
                const double w = weight(m.seconds - centreSeconds[k]);
                if (w <= 0.0)
                    continue;
                const double angle = -2.0 * std::numbers::pi * hz * (m.seconds - centreSeconds[k]);
                sum += w * m.sum * std::complex<double>(std::cos(angle), std::sin(angle));
            }
            if (std::norm(sum) > best) {
                best = std::norm(sum);
                letterHz[k] = hz;
            }
        }
    }
    // Each mark turned back by each letter's frequency once, so that a step needs no
    // trigonometry but its own turn: m e^(-i w (s_m - s_t)) = e^(i w s_t) m e^(-i w s_m).
    std::vector<std::array<std::complex<double>, kFrameLetters>> turned(marks.size());
    for (std::size_t j = 0; j < marks.size(); ++j) {
        for (std::size_t k = 0; k < kFrameLetters; ++k) {
            const double angle = -2.0 * std::numbers::pi * letterHz[k] * marks[j].seconds;
            turned[j][k] = marks[j].sum * std::complex<double>(std::cos(angle), std::sin(angle));
        }
    }
    // Each step's ratio two ways: projected onto its reference (none where no mark lies
    // within reach) and from its energy alone.
    std::vector<double> coherentRatio(static_cast<std::size_t>(steps), kNoReference);
    std::vector<double> energyRatio(static_cast<std::size_t>(steps));
    std::size_t nearest = 0;
    const double noise = std::sqrt(length / 2.0);
    for (int t = 0; t < steps; ++t) {
        while (nearest + 1 < kFrameLetters &&
               std::abs(centreStep[nearest + 1] - t) < std::abs(centreStep[nearest] - t))
            ++nearest;
        const double at = secondsOf(t);
        std::complex<double> reference;
        for (std::size_t j = 0; j < marks.size(); ++j) {
            if (std::abs(marks[j].step - t) < kStepsPerUnit)
                continue;
            const double w = weight(marks[j].seconds - at);
            if (w > 0.0)
                reference += w * turned[j][nearest];
        }
        const double angle = 2.0 * std::numbers::pi * letterHz[nearest] * at;
        reference *= std::complex<double>(std::cos(angle), std::sin(angle));
        const double unitSnr = snr[static_cast<std::size_t>(t)];
        energyRatio[static_cast<std::size_t>(t)] = MarkRatio(grid.Energy(t), unitSnr);
        if (std::abs(reference) <= 0.0)
            continue;
        const std::complex<double> unit = steady.SpanSum(grid.FrameOf(t), length);
        const double projected = (unit * std::conj(reference)).real() / std::abs(reference) / noise;
        coherentRatio[static_cast<std::size_t>(t)] = std::sqrt(2.0 * unitSnr) * projected - unitSnr;
    }
    const double share = CoherentShare(markSteps, coherentRatio, energyRatio);
    std::vector<double> ratio(static_cast<std::size_t>(steps));
    for (std::size_t t = 0; t < ratio.size(); ++t)
        ratio[t] = coherentRatio[t] == kNoReference
                       ? energyRatio[t]
                       : trellis::LogAdd(std::log(share) + coherentRatio[t],
                                         std::log(1.0 - share) + energyRatio[t]);
    // A dash is three units at one phase reference each: their sum.
    std::vector<double> dash(ratio.size(), 0.0);
    for (int t = 0; t < steps; ++t) {
        for (int u = 0; u < kDashUnits && t + u * kStepsPerUnit < steps; ++u)
            dash[static_cast<std::size_t>(t)] +=
                ratio[static_cast<std::size_t>(t + u * kStepsPerUnit)];
    }
    grid.ScoreElements(ratio, dash);
}

}  // namespace tavo::receiver::letter_decoding
