#include "receiver/letter_sequence_decoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <vector>

#include "receiver/morse_code.h"
#include "receiver/receiver_timing.h"

namespace tavo::receiver {

namespace {

constexpr double kNone = -std::numeric_limits<double>::infinity();
// The programme steps in sixths of a unit.
constexpr int kStepsPerUnit = 6;
// How far a letter may start from its nominal place, steps.
constexpr int kSlackSteps = 2;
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

// log I0(x), from Abramowitz and Stegun 9.8.1 and 9.8.2.
double LogBesselI0(double x) {
    if (x < 3.75) {
        const double t = (x / 3.75) * (x / 3.75);
        return std::log(1.0 + t * (3.5156229 + t * (3.0899424 + t * (1.2067492 + t * (0.2659732 +
                                   t * (0.0360768 + t * 0.0045813))))));
    }
    const double t = 3.75 / x;
    const double p = 0.39894228 + t * (0.01328592 + t * (0.00225319 + t * (-0.00157565 +
                     t * (0.00916281 + t * (-0.02057706 + t * (0.02635537 + t * (-0.01647633 +
                     t * 0.00392377)))))));
    return x - 0.5 * std::log(x) + std::log(p);
}

// Log-likelihood ratio of key-down against key-up for a unit of energy `energy` (noise
// mean 1) when a key-down unit adds `snr`: Rice against exponential.
double MarkRatio(double energy, double snr) {
    return -snr + LogBesselI0(2.0 * std::sqrt(snr * std::max(energy, 0.0)));
}

double LogAdd(double a, double b) {
    if (a == kNone)
        return b;
    if (b == kNone)
        return a;
    return a > b ? a + std::log1p(std::exp(b - a)) : b + std::log1p(std::exp(a - b));
}

struct LetterShape {
    std::vector<int> unitSteps;  // step offsets of each key-down unit
    std::vector<int> dotSteps;   // step offsets of the dots
    std::vector<int> dashSteps;  // step offsets of the dashes
    int steps = 0;               // letter length in steps
};

const std::array<LetterShape, 26>& Shapes() {
    static const std::array<LetterShape, 26> shapes = [] {
        std::array<LetterShape, 26> all;
        for (std::size_t i = 0; i < 26; ++i) {
            const CharacterTiming& timing = LetterTimings()[i];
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

// Gaps between letters (and after the call sign), steps.
std::vector<int> GapSteps() {
    std::vector<int> gaps;
    for (int units : {kLetterGapUnits, kWordGapUnits}) {
        for (int s = -kSlackSteps; s <= kSlackSteps; ++s)
            gaps.push_back(units * kStepsPerUnit + s);
    }
    return gaps;
}

class Programme {
  public:
    Programme(const BasebandHistory& history, std::int64_t origin, double unit)
        : history_(history), origin_(origin), unit_(unit),
          length_(std::max(1, static_cast<int>(std::lround(unit)))),
          dashLength_(std::max(1, static_cast<int>(std::lround(kDashUnits * unit)))),
          gaps_(GapSteps()) {
        const auto maxSteps = static_cast<int>(LongestFrameUnits() * kStepsPerUnit);
        while (steps_ < maxSteps && FrameOf(steps_) + length_ <= history.End())
            ++steps_;
        MeasureEnergies();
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
                prefix[i + 1] = prefix[i] + history_.Frame(first + static_cast<std::int64_t>(i)) *
                                                std::complex<double>(std::cos(angle), std::sin(angle));
            }
            const auto span = [&](std::int64_t from, int length) {
                const std::complex<double> sum = prefix[static_cast<std::size_t>(from - first + length)] -
                                                 prefix[static_cast<std::size_t>(from - first)];
                return std::norm(sum) / length;
            };
            for (int t = 0; t < steps_; ++t) {
                const std::int64_t frame = FrameOf(t);
                unit[static_cast<std::size_t>(t)] = span(frame, length_);
                dash[static_cast<std::size_t>(t)] = frame + dashLength_ <= end ? span(frame, dashLength_) : 0.0;
                window[static_cast<std::size_t>(t) + 1] = window[static_cast<std::size_t>(t)] + unit[static_cast<std::size_t>(t)];
            }
            for (int t = 0; t < steps_; ++t) {
                const int low = std::max(0, t - reach), high = std::min(steps_, t + reach + 1);
                const double around = (window[static_cast<std::size_t>(high)] - window[static_cast<std::size_t>(low)]) / (high - low);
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

    // Letter scores for unit signal-to-noise `snrAt(step)`.
    template <class SnrAt>
    void Score(SnrAt snrAt) {
        std::vector<double> dot(static_cast<std::size_t>(steps_));
        std::vector<double> dash(static_cast<std::size_t>(steps_));
        for (int t = 0; t < steps_; ++t) {
            const double snr = snrAt(t);
            dot[static_cast<std::size_t>(t)] = MarkRatio(Energy(t), snr);
            dash[static_cast<std::size_t>(t)] =
                MarkRatio(dashEnergy_[static_cast<std::size_t>(t)], kDashUnits * snr);
        }
        FillScores([&](const LetterShape& shape, int t) {
            double sum = 0.0;
            for (int offset : shape.dotSteps)
                sum += dot[static_cast<std::size_t>(t + offset)];
            for (int offset : shape.dashSteps)
                sum += dash[static_cast<std::size_t>(t + offset)];
            return sum;
        });
    }

    struct Path {
        std::array<int, kFrameLetters> letter{};
        std::array<int, kFrameLetters> start{};
        int end = 0;
        double score = kNone;
        double bestPartialAfterEnd = kNone;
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
            for (int offset : shape.unitSteps) {
                const int step = path.start[k] + offset;
                marks.push_back({step, secondsOf(step), history_.SpanSum(FrameOf(step), length_)});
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
        FillScores([&](const LetterShape& shape, int t) {
            double sum = 0.0;
            for (int offset : shape.unitSteps)
                sum += ratio[static_cast<std::size_t>(t + offset)];
            return sum;
        });
    }

    // The best reading (Viterbi).
    Path Best() const {
        const std::size_t width = static_cast<std::size_t>(steps_) + 1;
        std::vector<std::vector<double>> ends(kFrameLetters, std::vector<double>(width, kNone));
        std::vector<std::vector<int>> endFrom(kFrameLetters, std::vector<int>(width, -1));
        std::vector<std::vector<int>> endLetter(kFrameLetters, std::vector<int>(width, -1));
        std::vector<std::vector<int>> startFrom(kFrameLetters, std::vector<int>(width, -1));
        std::vector<double> starts(width, kNone);
        for (int g : gaps_) {
            if (g < steps_)
                starts[static_cast<std::size_t>(g)] = 0.0;
        }
        for (int k = 0; k < kFrameLetters; ++k) {
            if (k > 0) {
                std::fill(starts.begin(), starts.end(), kNone);
                for (int t = 0; t < steps_; ++t) {
                    for (int g : gaps_) {
                        if (t - g < 0)
                            continue;
                        const double v = ends[static_cast<std::size_t>(k - 1)][static_cast<std::size_t>(t - g)];
                        if (v > starts[static_cast<std::size_t>(t)]) {
                            starts[static_cast<std::size_t>(t)] = v;
                            startFrom[static_cast<std::size_t>(k)][static_cast<std::size_t>(t)] = t - g;
                        }
                    }
                }
            }
            for (int t = 0; t < steps_; ++t) {
                const double from = starts[static_cast<std::size_t>(t)];
                if (from == kNone)
                    continue;
                for (std::size_t l = 0; l < 26; ++l) {
                    const double s = scores_[l][static_cast<std::size_t>(t)];
                    if (s == kNone)
                        continue;
                    const auto e = static_cast<std::size_t>(t + shapes_[l].steps);
                    if (from + s > ends[static_cast<std::size_t>(k)][e]) {
                        ends[static_cast<std::size_t>(k)][e] = from + s;
                        endFrom[static_cast<std::size_t>(k)][e] = t;
                        endLetter[static_cast<std::size_t>(k)][e] = static_cast<int>(l);
                    }
                }
            }
        }
        Path path;
        for (int e = 0; e <= steps_; ++e) {
            if (ends[kFrameLetters - 1][static_cast<std::size_t>(e)] > path.score) {
                path.score = ends[kFrameLetters - 1][static_cast<std::size_t>(e)];
                path.end = e;
            }
        }
        if (path.score == kNone)
            return path;
        for (int k = 0; k < kFrameLetters - 1; ++k) {
            for (int e = path.end + 1; e <= steps_; ++e)
                path.bestPartialAfterEnd = std::max(path.bestPartialAfterEnd, ends[static_cast<std::size_t>(k)][static_cast<std::size_t>(e)]);
        }
        int e = path.end;
        for (int k = kFrameLetters - 1; k >= 0; --k) {
            const int t = endFrom[static_cast<std::size_t>(k)][static_cast<std::size_t>(e)];
            path.letter[static_cast<std::size_t>(k)] = endLetter[static_cast<std::size_t>(k)][static_cast<std::size_t>(e)];
            path.start[static_cast<std::size_t>(k)] = t;
            if (k > 0)
                e = startFrom[static_cast<std::size_t>(k)][static_cast<std::size_t>(t)];
        }
        return path;
    }

    // Probability of each of the path's letters over all readings (forward-backward).
    double Confidence(const Path& path) const {
        const std::size_t width = static_cast<std::size_t>(steps_) + 1;
        // forward[k][t]: letter k starts at t; backward[k][e]: letter k ended at e.
        std::vector<std::vector<double>> forward(kFrameLetters, std::vector<double>(width, kNone));
        std::vector<double> ends(width, kNone);
        for (int g : gaps_) {
            if (g < steps_)
                forward[0][static_cast<std::size_t>(g)] = 0.0;
        }
        for (int k = 0; k < kFrameLetters; ++k) {
            std::fill(ends.begin(), ends.end(), kNone);
            for (int t = 0; t < steps_; ++t) {
                const double from = forward[static_cast<std::size_t>(k)][static_cast<std::size_t>(t)];
                if (from == kNone)
                    continue;
                for (std::size_t l = 0; l < 26; ++l) {
                    const double s = scores_[l][static_cast<std::size_t>(t)];
                    if (s == kNone)
                        continue;
                    double& e = ends[static_cast<std::size_t>(t + shapes_[l].steps)];
                    e = LogAdd(e, from + s);
                }
            }
            if (k + 1 < kFrameLetters) {
                for (int t = 0; t < steps_; ++t) {
                    double sum = kNone;
                    for (int g : gaps_) {
                        if (t - g >= 0)
                            sum = LogAdd(sum, ends[static_cast<std::size_t>(t - g)]);
                    }
                    forward[static_cast<std::size_t>(k + 1)][static_cast<std::size_t>(t)] = sum;
                }
            }
        }
        double total = kNone;
        for (double e : ends)
            total = LogAdd(total, e);
        if (total == kNone)
            return 0.0;

        // after[t]: all ways for letters k+1.. to follow a letter k that ended at t.
        std::vector<double> after(width, 0.0);
        double logConfidence = 0.0;
        for (int k = kFrameLetters - 1; k >= 0; --k) {
            // Mass of readings whose letter k is the path's letter, and of all readings,
            // both split by where letter k starts.
            std::vector<double> startsHere(width, kNone);
            double chosen = kNone;
            const auto wanted = static_cast<std::size_t>(path.letter[static_cast<std::size_t>(k)]);
            for (int t = 0; t < steps_; ++t) {
                const double from = forward[static_cast<std::size_t>(k)][static_cast<std::size_t>(t)];
                double sum = kNone;
                for (std::size_t l = 0; l < 26; ++l) {
                    const double s = scores_[l][static_cast<std::size_t>(t)];
                    if (s == kNone)
                        continue;
                    const double v = s + after[static_cast<std::size_t>(t + shapes_[l].steps)];
                    sum = LogAdd(sum, v);
                    if (l == wanted && from != kNone)
                        chosen = LogAdd(chosen, from + v);
                }
                startsHere[static_cast<std::size_t>(t)] = sum;
            }
            logConfidence += chosen - total;
            if (k > 0) {
                std::fill(after.begin(), after.end(), kNone);
                for (int e = 0; e < steps_; ++e) {
                    double sum = kNone;
                    for (int g : gaps_) {
                        if (e + g < steps_)
                            sum = LogAdd(sum, startsHere[static_cast<std::size_t>(e + g)]);
                    }
                    after[static_cast<std::size_t>(e)] = sum;
                }
            }
        }
        return std::clamp(std::exp(logConfidence), 0.0, 1.0);
    }

  private:
    // Every letter's score at every start where it fits: `letterSum(shape, start)`.
    template <class LetterSum>
    void FillScores(LetterSum letterSum) {
        for (std::size_t l = 0; l < 26; ++l) {
            const LetterShape& shape = shapes_[l];
            std::vector<double>& score = scores_[l];
            score.assign(static_cast<std::size_t>(steps_), kNone);
            for (int t = 0; t + shape.steps <= steps_; ++t)
                score[static_cast<std::size_t>(t)] = letterSum(shape, t);
        }
    }

    const BasebandHistory& history_;
    std::int64_t origin_;
    double unit_;
    int length_;
    int dashLength_;
    std::vector<int> gaps_;
    const std::array<LetterShape, 26>& shapes_ = Shapes();
    int steps_ = 0;
    std::vector<double> energy_;      // per unit, from each step
    std::vector<double> dashEnergy_;  // per dash, from each step
    std::vector<double> offsetHz_;    // the frequency offset each step took
    std::array<std::vector<double>, 26> scores_;
};

}  // namespace

double LongestFrameUnits() {
    return kWordGapUnits + kFrameLetters * (kLongestLetterUnits + kWordGapUnits) + 1.0;
}

LetterReading ReadLetters(const BasebandHistory& history, std::int64_t origin, double unit,
                          double unitSnr, bool inputEnded) {
    LetterReading reading;
    Programme programme(history, origin, unit);
    const double firstSnr = std::max(unitSnr, kFloorSnr);
    programme.Score([&](int) { return firstSnr; });
    Programme::Path path = programme.Best();
    if (path.score == kNone)
        return reading;

    // The tone's strength letter by letter along the first reading, smoothed over
    // neighbouring letters; between letter centres it is interpolated.
    std::array<double, kFrameLetters> centre{}, strength{};
    std::array<double, kFrameLetters> energy{}, count{};
    for (std::size_t k = 0; k < kFrameLetters; ++k) {
        const LetterShape& shape = Shapes()[static_cast<std::size_t>(path.letter[k])];
        for (int offset : shape.unitSteps) {
            energy[k] += programme.Energy(path.start[k] + offset) - 1.0;
            count[k] += 1.0;
        }
        centre[k] = path.start[k] + shape.steps / 2.0;
    }
    for (std::size_t k = 0; k < kFrameLetters; ++k) {
        double e = 0.0, n = 0.0;
        for (std::size_t j = (k == 0 ? 0 : k - 1); j <= std::min<std::size_t>(k + 1, kFrameLetters - 1); ++j) {
            e += energy[j];
            n += count[j];
        }
        strength[k] = std::max(kFloorSnr, e / n);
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
    programme.Score(strengthAt);
    path = programme.Best();
    if (path.score == kNone)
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
    if (path.score == kNone)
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
            marks += programme.Energy(path.start[k] + offset) - 1.0;
            units += 1.0;
        }
    }
    reading.unitSnr = std::max(0.0, marks / units);
    if (reading.settled)
        reading.confidence = programme.Confidence(path);
    return reading;
}

}  // namespace tavo::receiver
