#include "receiver/letter_sequence_decoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <vector>

#include "receiver/fade_evidence.h"
#include "receiver/mark_likelihood.h"
#include "receiver/morse_code.h"
#include "receiver/morse_trellis.h"
#include "receiver/receiver_timing.h"

namespace tavo::receiver {

namespace {

// The programme steps in sixths of a unit.
constexpr int kStepsPerUnit = 6;
// How far a letter may start from its nominal place, steps.
constexpr int kSlackSteps = 2;
constexpr int kElementSlackSteps = static_cast<int>(kElementSlackUnits * kStepsPerUnit + 0.5);
// Weakest unit signal-to-noise assumed, so that a gap never makes a mark impossible.
constexpr double kFloorSnr = 1.0;
constexpr int kLongestLetterUnits = 13;
// Frequency offsets tried on the front end's tone: this many steps of this size either
// side, chosen over this many units either side of each step.
constexpr int kOffsets = 6;
constexpr double kOffsetStepHz = 2.0;
constexpr int kOffsetWindowUnits = 8;
// The phase reference takes the marks within this many seconds, nearer ones weighing
// more; the residual frequency is refined in these steps either side of the offset found.
constexpr double kReferenceSeconds = 1.0;
constexpr int kFineSteps = 12;
constexpr double kFineStepHz = 0.125;
// How much the coherent ratio is trusted over the energy's.
constexpr double kCoherentShare = 0.85;
// A key-up unit of the reading whose energy passes this (noise alone: e^-12, once in
// 160 000 units, so once in a thousand frames) or a quarter of the local mark strength (a mark at
// least half there) is energy the reading cannot explain: a missed mark, an element the timing
// moved, or another signal.
constexpr double kStrayEnergyFloor = 12.0;
constexpr double kStrayShareOfMark = 0.25;
// Each such unit keeps this share of the confidence: one puts a sure frame below the bar.
constexpr double kStrayUnitShare = 0.5;
// A key-down unit of the reading that shows a fade deep enough to have hidden a mark
// (receiver/fade_evidence.h) counts like a stray unit; its neighbours are the units within
// this many units, about a letter either side. A gap this many steps long or longer is
// quiet a lost mark can hide in: a word gap, less the slack.
constexpr double kFadeReachUnits = 8.0;
constexpr int kQuietSteps = (kWordGapUnits - 1) * kStepsPerUnit;

using trellis::kNone;
using trellis::LogAdd;

struct LetterShape {
    std::vector<int> unitSteps;  // step offsets of each key-down unit
    std::vector<int> dotSteps;   // step offsets of the dots
    std::vector<int> dashSteps;  // step offsets of the dashes
    int steps = 0;               // letter length in steps
};

// The frame's letters are symbols 0 to 25; the digits 26 to 35 may only follow the frame
// (the next call sign's 0); symbol 36 is one step of key-up, the quiet after a frame.
constexpr int kLetters = 26;
constexpr int kCharacters = 36;
constexpr int kQuietStep = 36;

const std::array<LetterShape, kCharacters>& Shapes() {
    static const std::array<LetterShape, kCharacters> shapes = [] {
        std::array<LetterShape, kCharacters> all;
        for (std::size_t i = 0; i < kCharacters; ++i) {
            const CharacterTiming timing = TimingOf(
                i < kLetters ? static_cast<char>('A' + i) : static_cast<char>('0' + i - kLetters));
            for (const Mark& mark : timing.marks) {
                for (int u = 0; u < mark.length; ++u)
                    all[i].unitSteps.push_back((mark.start + u) * kStepsPerUnit);
                (mark.length == 1 ? all[i].dotSteps : all[i].dashSteps)
                    .push_back(mark.start * kStepsPerUnit);
            }
            all[i].steps = timing.units * kStepsPerUnit;
        }
        return all;
    }();
    return shapes;
}

// The states of a reading: k letters of the frame read (0 to 11); after the 11th either a
// word gap or longer (the frame has ended: whatever follows, the next call sign or other
// traffic, is read as free text or quiet) or a letter gap and more letters (the reading
// overran: this is no frame, the letters run on). Every reading covers the same frames to
// the end of the window, so a reading that squeezes the frame to borrow the next call
// sign's energy gains nothing over one that reads that call sign as what follows.
enum State : int {
    kFrameRead = kFrameLetters,  // 11 letters read; nothing yet after them
    kOverrun,                    // a 12th letter a letter gap after the 11th: no frame
    kOverrunQuiet,
    kAfter,       // a character after the frame's word gap
    kAfterQuiet,  // quiet after the frame
    kStates
};

// Log weights (priors) of a letter, one of 26, and of a character after the frame, one of
// 36: a reading with more letters pays for each, so two short letters do not pass for one
// long one just because the slack between them lines their marks up a little better.
const double kLetterWeight = -std::log(double(kLetters));
const double kAfterWeight = -std::log(double(kCharacters));
// Log prior of a 12th letter a letter gap after the 11th. The call sign has been read, so
// this is the beacon, and the beacon sends 11 letters: a longer text is a misreading, one
// in a hundred readings at most. Without it, a frame ending in a fade would share its
// confidence with a 12th letter made of the noise after it; a real letter there still
// outweighs it many times over.
const double kOverrunWeight = std::log(0.01);

trellis::Model FrameModel() {
    trellis::Model m;
    m.branches.assign(kStates, {});
    m.finalWeight.assign(kStates, kNone);
    const auto letters = [](int next, double w) {
        std::vector<trellis::Edge> edges;
        for (int l = 0; l < kLetters; ++l)
            edges.push_back({l, next, w});
        return edges;
    };
    const auto characters = [](int next, double w) {
        std::vector<trellis::Edge> edges;
        for (int l = 0; l < kCharacters; ++l)
            edges.push_back({l, next, w});
        return edges;
    };
    const std::vector<trellis::Gap> quietAfterWordGap = {
        {kWordGapUnits * kStepsPerUnit + kSlackSteps, 0.0}};
    const std::vector<trellis::Gap> none = {{0, 0.0}};
    // The call sign is followed by a word gap; letters by a letter or a word gap.
    m.branches[0].push_back(
        {trellis::GapsOf({kWordGapUnits}, kStepsPerUnit, kSlackSteps), letters(1, kLetterWeight)});
    for (int k = 1; k < kFrameLetters; ++k)
        m.branches[static_cast<std::size_t>(k)].push_back(
            {trellis::GapsOf({kLetterGapUnits, kWordGapUnits}, kStepsPerUnit, kSlackSteps),
             letters(k + 1, kLetterWeight)});
    m.branches[kFrameRead] = {{trellis::GapsOf({kLetterGapUnits}, kStepsPerUnit, kSlackSteps),
                               letters(kOverrun, kOverrunWeight + kLetterWeight)},
                              {trellis::GapsOf({kWordGapUnits}, kStepsPerUnit, kSlackSteps),
                               characters(kAfter, kAfterWeight)},
                              {quietAfterWordGap, {{kQuietStep, kAfterQuiet, 0.0}}}};
    for (auto [chars, quiet] :
         {std::pair{kOverrun, kOverrunQuiet}, std::pair{kAfter, kAfterQuiet}}) {
        m.branches[static_cast<std::size_t>(chars)] = {
            {trellis::GapsOf({kLetterGapUnits, kWordGapUnits}, kStepsPerUnit, kSlackSteps),
             characters(chars, kAfterWeight)},
            {quietAfterWordGap, {{kQuietStep, quiet, 0.0}}}};
        m.branches[static_cast<std::size_t>(quiet)] = {{none, characters(chars, kAfterWeight)},
                                                       {none, {{kQuietStep, quiet, 0.0}}}};
    }
    for (State s : {kFrameRead, kOverrun, kOverrunQuiet, kAfter, kAfterQuiet})
        m.finalWeight[static_cast<std::size_t>(s)] = 0.0;
    m.entries.push_back({0, 0, 0.0});
    m.length.assign(kCharacters + 1, 1);
    m.score.assign(kCharacters + 1, {});
    for (int l = 0; l < kCharacters; ++l)
        m.length[static_cast<std::size_t>(l)] = Shapes()[static_cast<std::size_t>(l)].steps;
    return m;
}

class Programme {
  public:
    Programme(const BasebandHistory& history, std::int64_t origin, double unit, bool inputEnded)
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
    void MeasureEnergies() {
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
                prefix[i + 1] =
                    prefix[i] + history_.Frame(first + static_cast<std::int64_t>(i)) *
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
                const double around = (window[static_cast<std::size_t>(high)] -
                                       window[static_cast<std::size_t>(low)]) /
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

    std::int64_t FrameOf(int step) const {
        return origin_ + std::lround(step * unit_ / kStepsPerUnit);
    }
    int Steps() const { return steps_; }
    double Energy(int step) const { return energy_[static_cast<std::size_t>(step)]; }
    // Whether `step` lies inside the window: the last letter of a reading may run past it.
    bool Holds(int step) const { return step >= 0 && step < steps_; }

    // Letter scores for unit signal-to-noise `snrAt(step)`.
    // `ratio(energy, snr)`: the mark's log-likelihood ratio.
    template <class SnrAt, class Ratio>
    void Score(SnrAt snrAt, Ratio ratio) {
        std::vector<double> dot(static_cast<std::size_t>(steps_));
        std::vector<double> dash(static_cast<std::size_t>(steps_));
        for (int t = 0; t < steps_; ++t) {
            const double snr = snrAt(t);
            dot[static_cast<std::size_t>(t)] = ratio(Energy(t), snr);
            // A dash the held frames cannot hold yet says nothing.
            dash[static_cast<std::size_t>(t)] =
                FrameOf(t) + dashLength_ <= history_.End()
                    ? ratio(dashEnergy_[static_cast<std::size_t>(t)], kDashUnits * snr)
                    : 0.0;
        }
        FillElementScores(dot, dash);
    }

    // A reading of the frame: its 11 letters, where they start, where the last ends.
    struct Path {
        std::array<int, kFrameLetters> letter{};
        std::array<int, kFrameLetters> start{};
        int end = 0;
        double score = kNone;                // the frame's part of the best reading
        double bestPartialAfterEnd = kNone;  // best unfinished frame reaching past `end`
        bool found = false;
    };

    // Letter scores with the carrier's phase known. The keyed carrier keeps its phase from
    // mark to mark, so the marks of a first reading around each unit (not the unit itself)
    // give a phase reference: their unit sums, turned back by the local frequency error,
    // add up to a phasor pointing where this unit's tone must point. Projecting the unit
    // onto it is coherent detection, worth up to 3 dB over the energy; where the reference
    // is poor or misleading, the energy's ratio still counts through a mixture of the two.
    template <class SnrAt>
    void ScoreCoherent(const Path& path, SnrAt snrAt) {
        struct MarkUnit {
            int step;
            double seconds;
            std::complex<double> sum;
        };
        std::vector<MarkUnit> marks;
        std::array<double, kFrameLetters> centreSeconds{}, letterHz{};
        std::array<int, kFrameLetters> centreStep{};
        const auto secondsOf = [&](int step) {
            return (double(FrameOf(step)) + length_ / 2.0) * kFrameSeconds;
        };
        for (std::size_t k = 0; k < kFrameLetters; ++k) {
            const LetterShape& shape = shapes_[static_cast<std::size_t>(path.letter[k])];
            // At the input's end the last letter may run past the frames held: its marks
            // there give no reference.
            for (int offset : shape.unitSteps) {
                const int step = path.start[k] + offset;
                if (Holds(step))
                    marks.push_back(
                        {step, secondsOf(step), history_.SpanSum(FrameOf(step), length_)});
            }
            centreStep[k] = std::min(steps_ - 1, path.start[k] + shape.steps / 2);
            centreSeconds[k] = secondsOf(centreStep[k]);
        }
        const auto weight = [](double distance) {
            return std::max(0.0, 1.0 - std::abs(distance) / kReferenceSeconds);
        };
        // The residual frequency around each letter: the one that lines the marks up best.
        for (std::size_t k = 0; k < kFrameLetters; ++k) {
            const double base = offsetHz_[static_cast<std::size_t>(centreStep[k])];
            double best = -1.0;
            for (int i = -kFineSteps; i <= kFineSteps; ++i) {
                const double hz = base + i * kFineStepHz;
                std::complex<double> sum;
                for (const MarkUnit& m : marks) {
                    const double w = weight(m.seconds - centreSeconds[k]);
                    if (w <= 0.0)
                        continue;
                    const double angle =
                        -2.0 * std::numbers::pi * hz * (m.seconds - centreSeconds[k]);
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
                turned[j][k] =
                    marks[j].sum * std::complex<double>(std::cos(angle), std::sin(angle));
            }
        }
        std::vector<double> ratio(static_cast<std::size_t>(steps_));
        std::size_t nearest = 0;
        const double noise = std::sqrt(length_ / 2.0);
        for (int t = 0; t < steps_; ++t) {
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
            const double snr = snrAt(t);
            const double energyRatio = MarkRatio(Energy(t), snr);
            if (std::abs(reference) <= 0.0) {
                ratio[static_cast<std::size_t>(t)] = energyRatio;
                continue;
            }
            const std::complex<double> unit = history_.SpanSum(FrameOf(t), length_);
            const double projected =
                (unit * std::conj(reference)).real() / std::abs(reference) / noise;
            const double coherentRatio = std::sqrt(2.0 * snr) * projected - snr;
            ratio[static_cast<std::size_t>(t)] =
                LogAdd(std::log(kCoherentShare) + coherentRatio,
                       std::log(1.0 - kCoherentShare) + energyRatio);
        }
        // A dash is three units at one phase reference each: their sum.
        std::vector<double> dash(ratio.size(), 0.0);
        for (int t = 0; t < steps_; ++t) {
            for (int u = 0; u < kDashUnits && t + u * kStepsPerUnit < steps_; ++u)
                dash[static_cast<std::size_t>(t)] +=
                    ratio[static_cast<std::size_t>(t + u * kStepsPerUnit)];
        }
        FillElementScores(ratio, dash);
    }

    // The best reading (Viterbi over the frame model).
    Path Best() const {
        Path path;
        trellis::Tables tables;
        // The best reading that makes a frame; readings that overrun only lower the
        // confidence.
        std::vector<double> frameFinal = model_.finalWeight;
        frameFinal[kOverrun] = frameFinal[kOverrunQuiet] = kNone;
        const trellis::Path best = trellis::BestPath(model_, &tables, &frameFinal);
        if (best.symbols.size() < kFrameLetters ||
            best.symbols[kFrameLetters - 1].state != kFrameRead)
            return path;
        for (std::size_t k = 0; k < kFrameLetters; ++k) {
            path.letter[k] = best.symbols[k].symbol;
            path.start[k] = best.symbols[k].start;
        }
        path.end = best.symbols[kFrameLetters - 1].end;
        path.score = tables.end[kFrameRead][static_cast<std::size_t>(path.end)];
        path.found = true;
        for (int k = 1; k < kFrameLetters; ++k) {
            for (int e = path.end + 1; e <= steps_; ++e)
                path.bestPartialAfterEnd =
                    std::max(path.bestPartialAfterEnd,
                             tables.end[static_cast<std::size_t>(k)][static_cast<std::size_t>(e)]);
        }
        return path;
    }

    // Probability that the frame is the path's, letter by letter over all readings
    // (forward-backward): each letter's share among the readings that make a frame, times
    // the share of those among all readings (overrun ones make none).
    // `snrAt(step)`: the marks' strength there.
    template <class SnrAt>
    double Confidence(const Path& path, SnrAt snrAt) const {
        // The readings are weighed with their likelihoods tempered to kBelievedSnr where
        // the marks are stronger: the best reading stays the best, but one that wins only
        // by the model's own exactness (timing, steady strength) no longer looks certain.
        // The strength is taken where each character starts, so that a fade's trough is
        // weighed at its own strength, not at the frame's.
        trellis::Model tempered = model_;  // the copy every pass below reads
        std::vector<double> temper(static_cast<std::size_t>(steps_));
        for (int t = 0; t < steps_; ++t)
            temper[static_cast<std::size_t>(t)] =
                std::min(1.0, kBelievedSnr / std::max(snrAt(t), kFloorSnr));
        for (std::vector<double>& score : tempered.score) {
            for (std::size_t t = 0; t < score.size() && t < temper.size(); ++t)
                score[t] *= temper[t];
        }
        const trellis::Tables forward = trellis::Forward<trellis::LogSumExp>(tempered);
        const double all =
            trellis::Total<trellis::LogSumExp>(tempered, forward, tempered.finalWeight);
        std::vector<double> frameFinal = tempered.finalWeight;
        frameFinal[kOverrun] = frameFinal[kOverrunQuiet] = kNone;
        const double frames = trellis::Total<trellis::LogSumExp>(tempered, forward, frameFinal);
        if (all == kNone || frames == kNone)
            return 0.0;
        const trellis::Tables backward =
            trellis::Backward<trellis::LogSumExp>(tempered, frameFinal);
        std::array<double, kFrameLetters> chosen;
        chosen.fill(kNone);
        trellis::ForEachMass(
            tempered, forward, backward, [&](int state, int, int symbol, double mass) {
                if (state < kFrameLetters && symbol == path.letter[static_cast<std::size_t>(state)])
                    chosen[static_cast<std::size_t>(state)] =
                        LogAdd(chosen[static_cast<std::size_t>(state)], mass);
            });
        double logConfidence = frames - all;
        for (double c : chosen)
            logConfidence += c - frames;
        return std::clamp(std::exp(logConfidence), 0.0, 1.0);
    }

  private:
    // Every character's score at every start from its elements' ratios (`dot`, `dash` at
    // each step), each element taken where it fits best within kElementSlackSteps of its
    // nominal place: a hand's timing moves elements within a letter, not only letters.
    void FillElementScores(const std::vector<double>& dot, const std::vector<double>& dash) {
        const std::vector<double> dots = ShiftTolerant(dot, kElementSlackSteps);
        const std::vector<double> dashes = ShiftTolerant(dash, kElementSlackSteps);
        FillScores([&](const LetterShape& shape, int t) {
            double sum = 0.0;
            for (int offset : shape.dotSteps) {
                if (t + offset < steps_)
                    sum += dots[static_cast<std::size_t>(t + offset)];
            }
            for (int offset : shape.dashSteps) {
                if (t + offset < steps_)
                    sum += dashes[static_cast<std::size_t>(t + offset)];
            }
            return sum;
        });
    }

    // Every letter's score at every start where it fits: `letterSum(shape, start)`.
    template <class LetterSum>
    void FillScores(LetterSum letterSum) {
        for (std::size_t l = 0; l < kCharacters; ++l) {
            const LetterShape& shape = shapes_[l];
            std::vector<double>& score = model_.score[l];
            score.assign(static_cast<std::size_t>(steps_), kNone);
            // A character the window's end cuts off counts the marks it holds; the trellis
            // lets it end there.
            for (int t = 0; t < steps_; ++t)
                score[static_cast<std::size_t>(t)] = letterSum(shape, t);
        }
    }

    const BasebandHistory& history_;
    std::int64_t origin_;
    double unit_;
    int length_;
    int dashLength_;
    trellis::Model model_;
    const std::array<LetterShape, kCharacters>& shapes_ = Shapes();
    int steps_ = 0;
    std::vector<double> energy_;      // per unit, from each step
    std::vector<double> dashEnergy_;  // per dash, from each step
    std::vector<double> offsetHz_;    // the frequency offset each step took
};

// Key-up units of the reading, inside its letters and in the gaps between them and the
// word gap after the last, that hold a mark's energy: where the reading says key-up and
// the tone says otherwise. Units are taken whole, a step clear of the marks around them.
template <class SnrAt>
int StrayUnits(const Programme& programme, const Programme::Path& path, SnrAt snrAt) {
    int stray = 0;
    const auto check = [&](int step) {
        if (!programme.Holds(step))
            return false;
        const double threshold = std::max(kStrayEnergyFloor, kStrayShareOfMark * snrAt(step));
        const bool found = programme.Energy(step) > threshold;
        stray += found;
        return found;
    };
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
        // After it, up to the next letter or through the word gap after the last, at every
        // step: a faded mark left in a long gap may sit anywhere in it.
        const int end = start + shape.steps;
        const int next =
            k + 1 < kFrameLetters ? path.start[k + 1] : end + (kWordGapUnits - 1) * kStepsPerUnit;
        for (int at = end + 1; at + kStepsPerUnit + 1 <= next;)
            at += check(at) ? kStepsPerUnit : 1;
    }
    return stray;
}

// Key-down units of the reading that show a fade deep enough to have hidden a mark: see
// receiver/fade_evidence.h. Each unit is one measure; the first unit of a letter after a
// word gap (or after the call sign) and the last before one (or the quiet after the frame)
// are next to quiet.
int FadedUnits(const Programme& programme, const Programme::Path& path) {
    std::vector<MeasuredMark> units;
    for (std::size_t k = 0; k < kFrameLetters; ++k) {
        const LetterShape& shape = Shapes()[static_cast<std::size_t>(path.letter[k])];
        const int start = path.start[k];
        const bool quietBefore =
            k == 0 || start - (path.start[k - 1] +
                               Shapes()[static_cast<std::size_t>(path.letter[k - 1])].steps) >=
                          kQuietSteps;
        const bool quietAfter =
            k + 1 == kFrameLetters || path.start[k + 1] - (start + shape.steps) >= kQuietSteps;
        for (std::size_t u = 0; u < shape.unitSteps.size(); ++u) {
            const int step = start + shape.unitSteps[u];
            if (!programme.Holds(step))
                continue;
            MeasuredMark m;
            m.at = step;
            m.energy = m.edgeEnergy = programme.Energy(step) - 1.0;
            m.quietBefore = quietBefore && u == 0;
            m.quietAfter = quietAfter && u + 1 == shape.unitSteps.size();
            units.push_back(m);
        }
    }
    return FadedMarks(units, kFadeReachUnits * kStepsPerUnit);
}

}  // namespace

double LongestFrameUnits() {
    return kWordGapUnits + kFrameLetters * (kLongestLetterUnits + kWordGapUnits) + 1.0;
}

LetterReading ReadLetters(const BasebandHistory& history, std::int64_t origin, double unit,
                          double unitSnr, bool inputEnded) {
    LetterReading reading;
    Programme programme(history, origin, unit, inputEnded);
    const double firstSnr = std::max(unitSnr, kFloorSnr);
    // The first reading takes the call sign's strength for every letter; a fade may have
    // taken a letter's marks far below it, so each mark is weighed over strengths around it.
    programme.Score([&](int) { return firstSnr; }, RobustMarkRatio);
    Programme::Path path = programme.Best();
    if (!path.found)
        return reading;

    // The tone's strength letter by letter along the first reading, smoothed over
    // neighbouring letters; between letter centres it is interpolated.
    std::array<double, kFrameLetters> centre{}, strength{};
    std::array<double, kFrameLetters> energy{}, count{};
    for (std::size_t k = 0; k < kFrameLetters; ++k) {
        const LetterShape& shape = Shapes()[static_cast<std::size_t>(path.letter[k])];
        for (int offset : shape.unitSteps) {
            if (!programme.Holds(path.start[k] + offset))
                continue;
            energy[k] += programme.Energy(path.start[k] + offset) - 1.0;
            count[k] += 1.0;
        }
        centre[k] = path.start[k] + shape.steps / 2.0;
    }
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
    programme.Score(strengthAt, MarkRatio);
    path = programme.Best();
    if (!path.found)
        return reading;
    // The coherent pass is the costly one: it waits until the reading could settle.
    // A reading settles when the input has ended, when the longest frame's time has passed,
    // or when enough frames follow its end and no unfinished reading beyond it scores more.
    const auto settles = [&](const Programme::Path& best) {
        const bool atLongest =
            programme.Steps() >= static_cast<int>(LongestFrameUnits() * kStepsPerUnit);
        const bool lastFramesHeld =
            programme.FrameOf(best.end) + std::lround(kSettleUnits * unit) <= history.End();
        return inputEnded || atLongest || (lastFramesHeld && best.bestPartialAfterEnd < best.score);
    };
    if (!settles(path)) {
        reading.complete = true;
        reading.endFrame = programme.FrameOf(path.end);
        return reading;
    }
    programme.ScoreCoherent(path, strengthAt);
    path = programme.Best();
    if (!path.found)
        return reading;

    reading.complete = true;
    for (int l : path.letter)
        reading.letters.push_back(static_cast<char>('A' + l));
    reading.endFrame = programme.FrameOf(path.end);
    // At the end of the input a reading stands only if the quiet after its last letter was
    // heard too; otherwise the frame was cut off and its last letters are guesses.
    const bool gapHeard =
        programme.FrameOf(path.end) + std::lround(kLetterGapUnits * unit) <= history.End();
    if (inputEnded && !gapHeard)
        return reading;
    reading.settled = settles(path);
    double marks = 0.0, units = 0.0;
    for (std::size_t k = 0; k < kFrameLetters; ++k) {
        for (int offset : Shapes()[static_cast<std::size_t>(path.letter[k])].unitSteps) {
            if (!programme.Holds(path.start[k] + offset))
                continue;
            marks += programme.Energy(path.start[k] + offset) - 1.0;
            units += 1.0;
        }
    }
    reading.unitSnr = units > 0.0 ? std::max(0.0, marks / units) : 0.0;
    if (reading.settled) {
        const int unexplained =
            StrayUnits(programme, path, strengthAt) + FadedUnits(programme, path);
        reading.confidence =
            programme.Confidence(path, strengthAt) * std::pow(kStrayUnitShare, unexplained);
    }
    return reading;
}

}  // namespace tavo::receiver
