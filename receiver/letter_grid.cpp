#include "receiver/letter_grid.h"

#include <algorithm>
#include <complex>
#include <numbers>

#include "receiver/mark_likelihood.h"
#include "receiver/morse_code.h"
#include "receiver/receiver_timing.h"

namespace tavo::receiver::letter_decoding {

namespace {

// The slack of an element within its character (receiver/mark_likelihood.h), in steps.
constexpr int kElementSlackSteps = static_cast<int>(kElementSlackUnits * kStepsPerUnit + 0.5);
// Frequency offsets tried on the front end's tone: this many steps of this size either
// side, chosen over kOffsetWindowUnits either side of each step.
constexpr int kOffsets = 6;
constexpr double kOffsetStepHz = 2.0;

using trellis::kNone;
using trellis::LogAdd;

// The frame model's final weights with the readings that overrun taken out: those that
// make a frame.
std::vector<double> FrameFinal(const trellis::Model& model) {
    std::vector<double> frameFinal = model.finalWeight;
    frameFinal[kOverrun] = frameFinal[kOverrunQuiet] = kNone;
    return frameFinal;
}

}  // namespace

LetterGrid::LetterGrid(const BasebandHistory& history, std::int64_t origin, double unit,
                       bool inputEnded)
    : history_(history),
      origin_(origin),
      unit_(unit),
      length_(std::max(1, static_cast<int>(std::lround(unit)))),
      dashLength_(std::max(1, static_cast<int>(std::lround(kDashUnits * unit)))),
      model_(FrameModel()) {
    const auto maxSteps = static_cast<int>(LongestFrameUnits() * kStepsPerUnit);
    while (steps_ < maxSteps && FrameOf(steps_) + length_ <= history.End())
        ++steps_;
    MeasureEnergies();
    dot_.assign(static_cast<std::size_t>(steps_), 0.0);
    dash_.assign(static_cast<std::size_t>(steps_), 0.0);
    model_.steps = steps_;
    // Readings end at the window's end; at the input's end, the frame may also end
    // less than a word gap before it, as nothing more is keyed.
    model_.finalFrom.assign(kStates, steps_);
    if (inputEnded)
        model_.finalFrom[kFrameRead] =
            std::max(0, steps_ - (kWordGapUnits * kStepsPerUnit + kSlackSteps));
    model_.score[kQuietStep].assign(static_cast<std::size_t>(steps_), 0.0);
}

// Unit and dash energies at every step. The front end's tone may be a few hertz off
// while it drifts, which would smear a dash's phase; so the frames are also turned by
// small frequency offsets, and each step takes the offset that gives the units around
// it (a second either side) the most energy.
void LetterGrid::MeasureEnergies() {
    energy_.assign(static_cast<std::size_t>(steps_), 0.0);
    dashEnergy_.assign(static_cast<std::size_t>(steps_), 0.0);
    offsetHz_.assign(static_cast<std::size_t>(steps_), 0.0);
    if (steps_ == 0)
        return;
    const std::int64_t first = origin_;
    const std::int64_t end = history_.End();
    const auto frames = static_cast<std::size_t>(end - first);
    std::vector<std::complex<double>> prefix(frames + 1);
    std::vector<double> unit(static_cast<std::size_t>(steps_)), dash(unit.size());
    std::vector<double> window(unit.size() + 1);
    std::vector<double> best(unit.size(), -1.0);
    const int reach = kOffsetWindowUnits * kStepsPerUnit;
    for (int o = -kOffsets; o <= kOffsets; ++o) {
        const double cyclesPerFrame = o * kOffsetStepHz * kFrameSeconds;
        for (std::size_t i = 0; i < frames; ++i) {
            const double angle = -2.0 * std::numbers::pi * cyclesPerFrame * double(i);
            prefix[i + 1] = prefix[i] + history_.Frame(first + static_cast<std::int64_t>(i)) *
                                            std::complex<double>(std::cos(angle), std::sin(angle));
        }
        const auto span = [&](std::int64_t from, int length) {
            const std::complex<double> sum =
                prefix[static_cast<std::size_t>(from - first + length)] -
                prefix[static_cast<std::size_t>(from - first)];
            return std::norm(sum) / length;
        };
        for (int t = 0; t < steps_; ++t) {
            const std::int64_t frame = FrameOf(t);
            unit[static_cast<std::size_t>(t)] = span(frame, length_);
            dash[static_cast<std::size_t>(t)] =
                frame + dashLength_ <= end ? span(frame, dashLength_) : 0.0;
            window[static_cast<std::size_t>(t) + 1] =
                window[static_cast<std::size_t>(t)] + unit[static_cast<std::size_t>(t)];
        }
        for (int t = 0; t < steps_; ++t) {
            const int low = std::max(0, t - reach), high = std::min(steps_, t + reach + 1);
            const double around =
                (window[static_cast<std::size_t>(high)] - window[static_cast<std::size_t>(low)]) /
                (high - low);
            if (around > best[static_cast<std::size_t>(t)]) {
                best[static_cast<std::size_t>(t)] = around;
                energy_[static_cast<std::size_t>(t)] = unit[static_cast<std::size_t>(t)];
                dashEnergy_[static_cast<std::size_t>(t)] = dash[static_cast<std::size_t>(t)];
                offsetHz_[static_cast<std::size_t>(t)] = o * kOffsetStepHz;
            }
        }
    }
}

void LetterGrid::Score(const Strength& snr, MarkRatioOf ratio) {
    std::vector<double> dot(static_cast<std::size_t>(steps_));
    std::vector<double> dash(static_cast<std::size_t>(steps_));
    for (int t = 0; t < steps_; ++t) {
        const double unitSnr = snr[static_cast<std::size_t>(t)];
        dot[static_cast<std::size_t>(t)] = ratio(Energy(t), unitSnr);
        // A dash the held frames cannot hold yet says nothing.
        dash[static_cast<std::size_t>(t)] =
            FrameOf(t) + dashLength_ <= history_.End()
                ? ratio(dashEnergy_[static_cast<std::size_t>(t)], kDashUnits * unitSnr)
                : 0.0;
    }
    ScoreElements(dot, dash);
}

void LetterGrid::ScoreElements(const std::vector<double>& dot, const std::vector<double>& dash) {
    dot_ = dot;
    dash_ = dash;
    FillScores(dot, dash, model_);
}

void LetterGrid::FillScores(const std::vector<double>& dot, const std::vector<double>& dash,
                            trellis::Model& model) const {
    const std::vector<double> dots = ShiftTolerant(dot, kElementSlackSteps);
    const std::vector<double> dashes = ShiftTolerant(dash, kElementSlackSteps);
    for (std::size_t l = 0; l < kCharacters; ++l) {
        const LetterShape& shape = Shapes()[l];
        std::vector<double>& score = model.score[l];
        score.assign(static_cast<std::size_t>(steps_), kNone);
        // A character the window's end cuts off counts the marks it holds; the trellis
        // lets it end there.
        for (int t = 0; t < steps_; ++t) {
            double sum = 0.0;
            for (int offset : shape.dotSteps) {
                if (t + offset < steps_)
                    sum += dots[static_cast<std::size_t>(t + offset)];
            }
            for (int offset : shape.dashSteps) {
                if (t + offset < steps_)
                    sum += dashes[static_cast<std::size_t>(t + offset)];
            }
            score[static_cast<std::size_t>(t)] = sum;
        }
    }
}

LetterPath LetterGrid::Best() const {
    LetterPath path;
    trellis::Tables tables;
    // The best reading that makes a frame; readings that overrun only lower the
    // confidence.
    const std::vector<double> frameFinal = FrameFinal(model_);
    const trellis::Path best = trellis::BestPath(model_, &tables, &frameFinal);
    if (best.symbols.size() < kFrameLetters || best.symbols[kFrameLetters - 1].state != kFrameRead)
        return path;
    for (std::size_t k = 0; k < kFrameLetters; ++k) {
        path.letter[k] = best.symbols[k].symbol;
        path.start[k] = best.symbols[k].start;
    }
    path.end = best.symbols[kFrameLetters - 1].end;
    path.score = tables.end[kFrameRead][static_cast<std::size_t>(path.end)];
    path.found = true;
    // Unfinished readings include those whose 11th letter ends later but has not yet
    // been followed by a word gap's quiet: the last letter's last mark may still be
    // ahead of the best reading's end (an S that is an H).
    for (int k = 1; k <= kFrameLetters; ++k) {
        for (int e = path.end + 1; e <= steps_; ++e)
            path.bestPartialAfterEnd =
                std::max(path.bestPartialAfterEnd,
                         tables.end[static_cast<std::size_t>(k)][static_cast<std::size_t>(e)]);
    }
    return path;
}

double LetterGrid::Confidence(const LetterPath& path, const Strength& snr) const {
    // The readings are weighed with their likelihoods tempered to kBelievedSnr where
    // the marks are stronger: the best reading stays the best, but one that wins only
    // by the model's own exactness (timing, steady strength) no longer looks certain.
    // Each unit's ratio is tempered at its own strength, so that a fade's trough is
    // weighed at its own strength, not at the frame's, and every reading of the same
    // units is tempered alike, however it cuts them into letters.
    const auto steps = static_cast<std::size_t>(steps_);
    std::vector<double> dot(steps), dash(steps);
    for (std::size_t t = 0; t < steps; ++t) {
        const double temper = std::min(1.0, kBelievedSnr / std::max(snr[t], kFloorSnr));
        dot[t] = dot_[t] * temper;
        dash[t] = dash_[t] * temper;
    }
    trellis::Model tempered = model_;  // the copy every pass below reads
    FillScores(dot, dash, tempered);
    const trellis::Tables forward = trellis::Forward<trellis::LogSumExp>(tempered);
    const double all = trellis::Total<trellis::LogSumExp>(tempered, forward, tempered.finalWeight);
    const std::vector<double> frameFinal = FrameFinal(tempered);
    const double frames = trellis::Total<trellis::LogSumExp>(tempered, forward, frameFinal);
    if (all == kNone || frames == kNone)
        return 0.0;
    const trellis::Tables backward = trellis::Backward<trellis::LogSumExp>(tempered, frameFinal);
    std::array<double, kFrameLetters> chosen;
    chosen.fill(kNone);
    trellis::ForEachMass(tempered, forward, backward, [&](int state, int, int symbol, double mass) {
        if (state < kFrameLetters && symbol == path.letter[static_cast<std::size_t>(state)])
            chosen[static_cast<std::size_t>(state)] =
                LogAdd(chosen[static_cast<std::size_t>(state)], mass);
    });
    double logConfidence = frames - all;
    for (double c : chosen)
        logConfidence += c - frames;
    return std::clamp(std::exp(logConfidence), 0.0, 1.0);
}

}  // namespace tavo::receiver::letter_decoding
