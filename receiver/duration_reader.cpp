#include "receiver/duration_reader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "receiver/call_sign_reader.h"
#include "receiver/fade_evidence.h"
#include "receiver/letter_sequence_decoder.h"
#include "receiver/line_window.h"
#include "receiver/mark_likelihood.h"
#include "receiver/morse_code.h"
#include "receiver/morse_trellis.h"
#include "receiver/sender_timing.h"

namespace tavo::receiver {

namespace {

using trellis::kNone;
using trellis::LogSumExp;
using trellis::MaxPlus;

// Steps a unit is read in: a fifth of a unit tells a dot from a dash and an element gap
// from a letter gap at any dah/dit ratio a hand uses (2.2 and up).
constexpr double kStepsPerUnit = 5.0;
// The detector's call sign may start this many units from its first mark.
constexpr double kCallSignReachUnits = 3.0;
// The call sign is aligned on the steps up to this far past its latest nominal end (its
// start found late by the detector's reach): the quiet after it (a frame's end for the
// slowest hand's letter gap, about 6 units), then more text within a word gap, and a
// letter of it (up to 13 units) to tell it from noise.
constexpr double kCallSignTailUnits = 4.0 * kWordGapUnits;
// Before the call sign has taught this sender's timing, every kind is taken at its nominal
// length with this log spread: wide enough for a dah/dit ratio of 2.2 to 4 and a heavy or
// light weight.
constexpr double kFirstSpread = 0.3;
// The marks and gaps aligned on the energy (the call sign's, then the whole line's) measure
// the sender's spread as it is: taken 1.5 times wider, a hand's right frames at -3 dB came
// out doubtful (30 % of them over the bar, 50 % as measured).
constexpr double kSpreadMargin = 1.0;
constexpr double kLeastSpread = 0.08;
// A mark or gap lasts within this many deviations of its kind's length.
constexpr double kLengthDeviations = 3.5;
// A mark that shows a fade deep enough to have hidden another (receiver/fade_evidence.h),
// and one that holds less than a quarter (-6 dB) of the call sign's strength, each keep
// this share of the confidence (a faint mark is often both): the reading may have made it
// up out of the noise or lost one beside it. Marks within this many units (about a letter either
// side) are its neighbours.
constexpr double kFadedMarkShare = 0.5;
constexpr double kFaintMarkShare = 0.25;
constexpr double kFadeReachUnits = 8.0;
// A sender whose dah/dit ratio lies within this (log) of 3 keys on the grid's timing: a
// machine's, measured in steps, lies within 0.05; a hand's ratio of 2.5 at -0.18, measured
// at 2.4 to 2.6. Its element gaps must lie within this of its dots: a heavy weight (0.3 of
// a unit) puts them at -0.6.
constexpr double kGridRatioTolerance = 0.08;
constexpr double kGridWeightTolerance = 0.3;
// An E keyed by this sender (its dot and letter gap) takes at least this share of its
// mean length: a hand's jitter (up to 15 %) and wandering speed (10 %) take a few tenths
// off, its weight moves time between the two.
constexpr double kShortestLetterShare = 0.5;
// Readings further than this below the best at a step are dropped: e^-30 of its weight.
constexpr double kBeamNats = 30.0;
// Quiet this long after the 11th letter (between a letter gap and a word gap, 3 and 7
// units, geometrically) ends the frame.
const double kFrameEndOverLetterGap = std::sqrt(7.0 / 3.0);
const double kWordOverLetterGap = std::log(7.0 / 3.0);
// After the frame's end, the next text (the next call sign, other traffic) starts within
// about a word gap of steps, each equally likely.
constexpr int kNextTextSteps = static_cast<int>(kWordGapUnits * kStepsPerUnit);

// A mark's log-likelihood ratio summed over steps, at each of the strengths around the
// estimate (kStrengthScale): [strength][step], from the first step up to each.
using KeyedSums = std::array<std::vector<double>, kStrengthsAround>;

// How much a mark from step t, d steps long (cut off at the window's end), looks keyed: the
// same for every state of a chain and every run over the same steps, so each length is
// worked out once, over all steps, when first asked for. Its strength is one of those
// around the estimate for the whole mark, as a fade takes seconds; were it drawn anew at
// each step, noise in a short gap would cost a mark run over it little, and two dots would
// read as a dash.
class KeyedMarks {
  public:
    explicit KeyedMarks(KeyedSums prefix)
        : prefix_(std::move(prefix)), steps_(static_cast<int>(prefix_[0].size()) - 1) {}

    int Steps() const { return steps_; }

    // [t]: a mark from step t lasting `d` steps. The column stays where it is while the
    // table lives, however many lengths are asked for after it.
    const std::vector<double>& Lasting(int d) {
        const auto at = static_cast<std::size_t>(d);
        if (at >= lasting_.size())
            lasting_.resize(at + 1);
        std::vector<double>& column = lasting_[at];
        if (column.empty()) {
            column.resize(static_cast<std::size_t>(steps_) + 1);
            for (int t = 0; t <= steps_; ++t) {
                const auto a = static_cast<std::size_t>(t);
                const auto b = static_cast<std::size_t>(std::min(t + d, steps_));
                column[a] = OverStrengthIndices(
                    [&](std::size_t k) { return prefix_[k][b] - prefix_[k][a]; });
            }
        }
        return column;
    }

  private:
    KeyedSums prefix_;
    int steps_;
    std::deque<std::vector<double>> lasting_;  // by length; grown at its end only
};

// The letters A to Z as a tree of their marks: every prefix of a letter is a letter.
struct LetterTree {
    std::vector<std::array<int, 2>> child{{-1, -1}};  // by kDot, kDash; -1: none
    std::vector<char> letter{0};
    std::vector<int> reachedBy{kDot};  // the kind of the mark that reaches the node
    std::vector<int> parent{0};        // the node that mark leaves from
    LetterTree() {
        for (char c = 'A'; c <= 'Z'; ++c) {
            int node = 0;
            for (char e : MorsePattern(c)) {
                const int kind = e == '-' ? kDash : kDot;
                if (child[static_cast<std::size_t>(node)][static_cast<std::size_t>(kind)] < 0) {
                    child[static_cast<std::size_t>(node)][static_cast<std::size_t>(kind)] =
                        static_cast<int>(child.size());
                    child.push_back({-1, -1});
                    letter.push_back(0);
                    reachedBy.push_back(kind);
                    parent.push_back(node);
                }
                node = child[static_cast<std::size_t>(node)][static_cast<std::size_t>(kind)];
            }
            letter[static_cast<std::size_t>(node)] = c;
        }
    }
    int Nodes() const { return static_cast<int>(child.size()); }
};

const LetterTree& Tree() {
    static const LetterTree tree;
    return tree;
}

// How long a kind lasts, in steps: log-probabilities from `first` on.
struct Law {
    int first = 1;
    std::vector<double> logP;
    int Last() const { return first + static_cast<int>(logP.size()) - 1; }
    double At(int steps) const {
        return steps < first || steps > Last() ? kNone
                                               : logP[static_cast<std::size_t>(steps - first)];
    }
};

// A kind's length: its mean in frames and its deviation as a share of the mean (the
// sender's spread of log lengths, alike for the spreads a hand has), to which a step's
// rounding (uniform over a step) adds.
struct Length {
    double frames = 0.0;
    double deviation = 0.0;
    Length(double logFrames, double spread, double stepFrames) : frames(std::exp(logFrames)) {
        const double edge = stepFrames / std::sqrt(12.0) / frames;
        deviation = std::sqrt(spread * spread + edge * edge);
    }
    int Shortest(double stepFrames) const {
        return std::max(1, static_cast<int>(std::floor(
                               frames * (1.0 - kLengthDeviations * deviation) / stepFrames)));
    }
    int Longest(double stepFrames) const {
        return std::max(1, static_cast<int>(std::ceil(
                               frames * (1.0 + kLengthDeviations * deviation) / stepFrames)));
    }
};

// The law of `length` on steps of `stepFrames`: normal in the length itself, its deviation
// a share of the mean. A hand's jitter stretches or shortens each element by a share of
// its time, and its short side reaches further down than a log-normal law's: a dash keyed
// 45 % short is three deviations off at 15 % jitter, not four, and taken for a dot with
// the log-normal's certainty, a heavy fist's O came out as a W at 0.991. Over the steps
// of both kinds a length could be told as (a dot and a dash, an element gap and a letter
// gap): cut off at its own few deviations, a dash keyed as short as a dot's longest could
// only be a dot, and the wrong letter would be certain.
Law LawOf(const Length& length, const Length& other, double stepFrames) {
    Law law;
    law.first = std::min(length.Shortest(stepFrames), other.Shortest(stepFrames));
    const int last = std::max(length.Longest(stepFrames), other.Longest(stepFrames));
    double total = kNone;
    for (int d = law.first; d <= last; ++d) {
        const double z = (d * stepFrames / length.frames - 1.0) / length.deviation;
        law.logP.push_back(-0.5 * z * z);
        total = trellis::LogAdd(total, law.logP.back());
    }
    for (double& p : law.logP)
        p -= total;
    return law;
}

// The laws of every kind for one sender, in steps.
struct Laws {
    Law mark[2];  // by kDot, kDash
    Law elementGap, letterGap, wordGap;
    int frameEnd = 0;  // quiet of this many steps after the 11th letter ends the frame
};

Laws LawsOf(const SenderTiming& timing, double stepFrames) {
    const Length dot(timing.dot, timing.spread, stepFrames);
    const Length dash(timing.dash, timing.spread, stepFrames);
    const Length elementGap(timing.elementGap, timing.spread, stepFrames);
    const Length letterGap(timing.letterGap, timing.spread, stepFrames);
    const Length wordGap(timing.letterGap + kWordOverLetterGap, timing.spread, stepFrames);
    Laws laws;
    laws.mark[kDot] = LawOf(dot, dash, stepFrames);
    laws.mark[kDash] = LawOf(dash, dot, stepFrames);
    laws.elementGap = LawOf(elementGap, letterGap, stepFrames);
    laws.letterGap = LawOf(letterGap, elementGap, stepFrames);
    laws.wordGap = LawOf(wordGap, wordGap, stepFrames);
    laws.frameEnd = static_cast<int>(
        std::ceil(std::exp(timing.letterGap) * kFrameEndOverLetterGap / stepFrames));
    return laws;
}

// The states of a reading. A mark state holds readings whose mark has just ended, a gap
// state readings whose gap has just ended (a mark starts). The call sign's marks come
// first, one state each; then, for each letter read after it, one state per node of the
// letter tree.
struct Layout {
    int callMarks = 0;
    int letters = 0;
    int nodes = 0;
    int MarkStates() const { return callMarks + letters * nodes; }
    // Gap states: before each call sign mark, then per letter per node (node 0: the
    // letter's start).
    int GapStates() const { return callMarks + letters * nodes; }
    int LetterMark(int k, int node) const { return callMarks + k * nodes + node; }
    int LetterGap(int k, int node) const { return callMarks + k * nodes + node; }
};

// QZ0SAT's marks, then (unless the call sign is read alone) the letter tree for each of
// the frame's letters.
Layout LayoutOfChain(bool callSignOnly) {
    Layout layout;
    layout.callMarks = static_cast<int>(KeyingOfCallSign().dash.size());
    layout.letters = callSignOnly ? 0 : kFrameLetters;
    layout.nodes = Tree().Nodes();
    return layout;
}

// A value for each state at each step, a step's states side by side: they are scanned
// together at each step.
template <class T>
class StepTable {
  public:
    void Assign(int states, int steps, T value) {
        states_ = static_cast<std::size_t>(states);
        cells_.assign(states_ * (static_cast<std::size_t>(steps) + 1), value);
    }
    T& At(int state, int t) { return cells_[Index(state, t)]; }
    const T& At(int state, int t) const { return cells_[Index(state, t)]; }

  private:
    std::size_t Index(int state, int t) const {
        return static_cast<std::size_t>(t) * states_ + static_cast<std::size_t>(state);
    }
    std::size_t states_ = 0;
    std::vector<T> cells_;
};

// A value for each state at the steps from the one being scanned up to the longest piece
// ahead of it, the only ones a run writes to or reads. The steps are scanned in order and
// each is released once scanned: its row is cleared for the step it stands for next.
class RollingTable {
  public:
    // At least `rows` rows: as many as a power of two, so that a step's row is a mask away.
    void Assign(int states, int rows, double value) {
        states_ = static_cast<std::size_t>(states);
        std::size_t ring = 1;
        while (ring < static_cast<std::size_t>(rows))
            ring *= 2;
        mask_ = ring - 1;
        value_ = value;
        cells_.assign(states_ * ring, value);
    }
    double& At(int state, int t) { return cells_[Index(state, t)]; }
    double At(int state, int t) const { return cells_[Index(state, t)]; }
    // Step t has been scanned: its row stands for a step to come from now on, cleared.
    void Release(int t) {
        const auto row = cells_.begin() + static_cast<std::ptrdiff_t>(Index(0, t));
        std::fill(row, row + static_cast<std::ptrdiff_t>(states_), value_);
    }

  private:
    std::size_t Index(int state, int t) const {
        return (static_cast<std::size_t>(t) & mask_) * states_ + static_cast<std::size_t>(state);
    }
    std::size_t states_ = 0, mask_ = 0;
    double value_ = 0.0;
    std::vector<double> cells_;
};

// Where the best reading into a state came from (max-plus only).
struct Back {
    int from = -1;  // mark states: unused; gap states: the mark state before the gap
    int at = -1;    // the step the mark or gap began
};

// Where the best reading into each state came from, at every step: written by a chain's
// max-plus run and read by Trace before the next such run of any chain that shares them
// (the tables are large, and a line is read twice).
struct BackPointers {
    StepTable<Back> mark, gap;
};

struct Outcome {
    double frame = kNone;    // all readings that make a frame (or the best, max-plus)
    double overrun = kNone;  // all readings whose 11th letter runs on
    // All readings with a mark or gap still going on at the window's end (log-sum-exp
    // over every reading only): they make no frame in what the window holds.
    double unfinished = kNone;
    // Max-plus: the best frame reading's end.
    int endStep = -1, endState = -1;
    // Max-plus, the whole line: the furthest letter (0 to 10) that a reading within the
    // beam over the last piece's time before the window's end has come to (it may have
    // ended there: the count errs towards asking again early); -1: none has passed the call
    // sign.
    int furthestLetter = -1;
};

class Chain {
  public:
    Chain(KeyedMarks& keyed, BackPointers& backs, Laws laws, int entryFrom, int entryTo,
          bool callSignOnly)
        : keyed_(keyed),
          backs_(backs),
          laws_(std::move(laws)),
          steps_(keyed.Steps()),
          entryFrom_(std::max(0, entryFrom)),
          entryTo_(std::max(entryFrom_, entryTo)),
          callSignOnly_(callSignOnly) {
        layout_ = LayoutOfChain(callSignOnly);
    }

    const Layout& Shape() const { return layout_; }
    const Laws& LawsUsed() const { return laws_; }
    // The last max-plus run's, while no other chain sharing them has run since.
    const StepTable<Back>& MarkBack() const { return backs_.mark; }
    const StepTable<Back>& GapBack() const { return backs_.gap; }

    // Every reading (or the best), with the letters held to `only` where it is given; such a
    // run follows one over every reading of the same chain.
    template <class Semiring>
    Outcome Run(const std::string* only) {
        const bool best = std::is_same_v<Semiring, MaxPlus>;
        const CallSignKeying& call = KeyingOfCallSign();
        const LetterTree& tree = Tree();
        const auto cells = static_cast<std::size_t>(steps_ + 1);
        // A piece pushed from a step ends at most the longest piece's steps ahead.
        const int ahead = LongestPiece();
        mark_.Assign(layout_.MarkStates(), ahead + 1, kNone);
        gap_.Assign(layout_.GapStates(), ahead + 1, kNone);
        if (best) {
            backs_.mark.Assign(layout_.MarkStates(), steps_, Back{});
            backs_.gap.Assign(layout_.GapStates(), steps_, Back{});
        }
        // What may follow the line is the same for every run of a semiring.
        Tails& tails = best ? tailsBest_ : tailsAll_;
        if (tails.freeMark.empty()) {
            FreeText<Semiring>(tails.freeMark);
            tails.afterFrame = TailAfterFrame<Semiring>(tails.freeMark);
            if (!callSignOnly_)
                tails.runOn = TailRunOn<Semiring>(tails.freeMark);
        }
        const std::vector<double>& tailFrame = tails.afterFrame;
        const std::vector<double>& tailRunOn = tails.runOn;
        const bool countUnfinished = !best && !only;
        if (!only)
            floors_.assign(cells, kNone);
        Outcome out;
        // The call sign's first mark starts near where the detector found it.
        const double entry = -std::log(double(entryTo_ - entryFrom_ + 1));
        const bool seekFurthest = best && !callSignOnly_;
        const int lastPieceFrom = steps_ - ahead;

        auto offerMark = [&](int state, int t, double score, int from) {
            double& cell = mark_.At(state, t);
            if (best && score > cell)
                backs_.mark.At(state, t) = {-1, from};
            cell = Semiring::Add(cell, score);
        };
        auto offerGap = [&](int state, int t, double score, int fromState, int from) {
            double& cell = gap_.At(state, t);
            if (best && score > cell)
                backs_.gap.At(state, t) = {fromState, from};
            cell = Semiring::Add(cell, score);
        };
        // The dot's and the dash's laws share their steps.
        std::vector<const std::vector<double>*> lasting(
            static_cast<std::size_t>(laws_.mark[kDot].Last() + 1));
        for (int d = laws_.mark[kDot].first; d <= laws_.mark[kDot].Last(); ++d)
            lasting[static_cast<std::size_t>(d)] = &keyed_.Lasting(d);
        auto pushMark = [&](int m, int kind, int t, double score) {
            const Law& law = laws_.mark[kind];
            const int last = law.Last();
            for (int d = law.first; d <= last; ++d) {
                const double keyed =
                    (*lasting[static_cast<std::size_t>(d)])[static_cast<std::size_t>(t)];
                const double p = law.logP[static_cast<std::size_t>(d - law.first)];
                if (t + d > steps_) {
                    if (countUnfinished)
                        out.unfinished = Semiring::Add(out.unfinished, score + p + keyed);
                    continue;
                }
                offerMark(m, t + d, score + p + keyed, t);
            }
        };
        auto pushGap = [&](int g, const Law& law, int t, double score, int fromState) {
            const int last = law.Last();
            for (int d = law.first; d <= last; ++d) {
                const double p = law.logP[static_cast<std::size_t>(d - law.first)];
                if (t + d > steps_) {
                    if (countUnfinished)
                        out.unfinished = Semiring::Add(out.unfinished, score + p);
                    continue;
                }
                offerGap(g, t + d, score + p, fromState, t);
            }
        };

        for (int t = 0; t <= steps_; ++t) {
            const auto at = static_cast<std::size_t>(t);
            if (t >= entryFrom_ && t <= entryTo_)
                gap_.At(0, t) = entry;
            double top = kNone;
            for (int g = 0; g < layout_.GapStates(); ++g)
                top = std::max(top, gap_.At(g, t));
            for (int m = 0; m < layout_.MarkStates(); ++m)
                top = std::max(top, mark_.At(m, t));
            // Readings held to given letters are pruned where all readings were, so that
            // they stay a part of them.
            double floor = top - kBeamNats;
            if (only)
                floor = floors_[at];
            else
                floors_[at] = floor;
            if (seekFurthest && t >= lastPieceFrom)
                out.furthestLetter = std::max(out.furthestLetter, FurthestLetterAt(t, floor));
            if (top == kNone) {
                mark_.Release(t);
                gap_.Release(t);
                continue;
            }
            // Gaps that end here: the next mark starts.
            for (int g = 0; g < layout_.GapStates(); ++g) {
                const double s = gap_.At(g, t);
                if (s == kNone || s < floor)
                    continue;
                if (g < layout_.callMarks) {
                    pushMark(g, call.dash[static_cast<std::size_t>(g)] ? kDash : kDot, t, s);
                    continue;
                }
                const int k = (g - layout_.callMarks) / layout_.nodes;
                const int node = (g - layout_.callMarks) % layout_.nodes;
                for (int kind : {int(kDot), int(kDash)}) {
                    const int next =
                        tree.child[static_cast<std::size_t>(node)][static_cast<std::size_t>(kind)];
                    if (next >= 0)
                        pushMark(layout_.LetterMark(k, next), kind, t, s);
                }
            }
            // Marks that end here: a gap follows.
            for (int m = 0; m < layout_.MarkStates(); ++m) {
                const double s = mark_.At(m, t);
                if (s == kNone || s < floor)
                    continue;
                if (m < layout_.callMarks) {
                    if (m + 1 < layout_.callMarks) {
                        pushGap(m + 1,
                                call.letterGap[static_cast<std::size_t>(m)] ? laws_.letterGap
                                                                            : laws_.elementGap,
                                t, s, m);
                    } else if (callSignOnly_) {
                        // The call sign is followed by quiet and then anything: ended
                        // anywhere else, it could stretch over the letters after it.
                        const double ended = s + tailFrame[at];
                        if (ended != kNone)
                            Offer<Semiring>(out, ended, t, m);
                    } else {
                        pushGap(layout_.LetterGap(0, 0), laws_.wordGap, t, s, m);
                    }
                    continue;
                }
                const int k = (m - layout_.callMarks) / layout_.nodes;
                const int node = (m - layout_.callMarks) % layout_.nodes;
                const std::array<int, 2>& children = tree.child[static_cast<std::size_t>(node)];
                if (children[0] >= 0 || children[1] >= 0)
                    pushGap(layout_.LetterGap(k, node), laws_.elementGap, t, s, m);
                const char letter = tree.letter[static_cast<std::size_t>(node)];
                if (only && (*only)[static_cast<std::size_t>(k)] != letter)
                    continue;
                if (k + 1 < kFrameLetters) {
                    pushGap(layout_.LetterGap(k + 1, 0), laws_.letterGap, t, s, m);
                } else {
                    const double frame = s + tailFrame[at];
                    if (frame != kNone)
                        Offer<Semiring>(out, frame, t, m);
                    out.overrun = Semiring::Add(out.overrun, s + tailRunOn[at]);
                }
            }
            mark_.Release(t);
            gap_.Release(t);
        }
        return out;
    }

  private:
    // Steps the longest mark or gap lasts.
    int LongestPiece() const {
        return std::max({laws_.mark[kDot].Last(), laws_.mark[kDash].Last(), laws_.elementGap.Last(),
                         laws_.letterGap.Last(), laws_.wordGap.Last()});
    }

    // Of the readings within the beam (`floor`) at step t, the furthest letter any has come
    // to; -1: none has passed the call sign. Asked of the last piece's time before the
    // window's end.
    int FurthestLetterAt(int t, double floor) const {
        int furthest = -1;
        for (int state = layout_.callMarks; state < layout_.MarkStates(); ++state) {
            const double mark = mark_.At(state, t), gap = gap_.At(state, t);
            if ((mark != kNone && mark >= floor) || (gap != kNone && gap >= floor))
                furthest = std::max(furthest, (state - layout_.callMarks) / layout_.nodes);
        }
        return furthest;
    }

    template <class Semiring>
    static void Offer(Outcome& out, double score, int t, int state) {
        if (std::is_same_v<Semiring, MaxPlus> && score > out.frame) {
            out.endStep = t;
            out.endState = state;
        }
        out.frame = Semiring::Add(out.frame, score);
    }

    // Other text from step t to the window's end, starting with a mark at t: [t]. After a
    // mark, quiet to the end, an element or a letter gap, or a longer gap (from a frame's
    // end on, within a word gap of steps), each a quarter.
    template <class Semiring>
    void FreeText(std::vector<double>& mark) const {
        const auto cells = static_cast<std::size_t>(steps_ + 1);
        mark.assign(cells, kNone);
        std::vector<double> gap(cells, kNone);  // after a mark ending at t
        const double half = std::log(0.5), quarter = std::log(0.25);
        for (int t = steps_; t >= 0; --t) {
            const auto at = static_cast<std::size_t>(t);
            double g = quarter;  // quiet to the end
            for (const Law* law : {&laws_.elementGap, &laws_.letterGap}) {
                for (int d = law->first; d <= law->Last() && t + d <= steps_; ++d)
                    g = Semiring::Add(g,
                                      quarter + law->At(d) + mark[static_cast<std::size_t>(t + d)]);
            }
            g = Semiring::Add(g, quarter + NextText<Semiring>(mark, t + laws_.frameEnd));
            gap[at] = g;
            double m = kNone;
            for (int kind : {int(kDot), int(kDash)}) {
                const Law& law = laws_.mark[kind];
                for (int d = law.first; d <= law.Last(); ++d) {
                    const double keyed = keyed_.Lasting(d)[at];
                    if (t + d > steps_) {
                        // Cut off by the window's end.
                        m = Semiring::Add(m, half + law.At(d) + keyed);
                        continue;
                    }
                    m = Semiring::Add(
                        m, half + law.At(d) + keyed + gap[static_cast<std::size_t>(t + d)]);
                }
            }
            mark[at] = t == steps_ ? 0.0 : m;
        }
    }

    // Text whose first mark starts within a word gap of steps from `from` on, each step
    // alike.
    template <class Semiring>
    double NextText(const std::vector<double>& mark, int from) const {
        double sum = kNone;
        for (int u = from; u < from + kNextTextSteps && u <= steps_; ++u)
            sum = Semiring::Add(sum, mark[static_cast<std::size_t>(u)]);
        return sum == kNone ? kNone : sum - std::log(double(kNextTextSteps));
    }

    // After the 11th letter ends at [t]: quiet of a frame's end or longer, then quiet to the
    // window's end or more text, each a half.
    template <class Semiring>
    std::vector<double> TailAfterFrame(const std::vector<double>& freeMark) const {
        std::vector<double> tail(freeMark.size(), kNone);
        for (int t = 0; t <= steps_; ++t) {
            const int next = t + laws_.frameEnd;
            // Quiet to the window's end counts only where the window holds a frame's end.
            if (next > steps_)
                continue;
            tail[static_cast<std::size_t>(t)] =
                std::log(0.5) +
                Semiring::Add(std::log(0.5), std::log(0.5) + NextText<Semiring>(freeMark, next));
        }
        return tail;
    }

    // After the 11th letter ends at [t]: a letter gap (shorter than a frame's end) and more
    // keying.
    template <class Semiring>
    std::vector<double> TailRunOn(const std::vector<double>& freeMark) const {
        std::vector<double> tail(freeMark.size(), kNone);
        const Law& law = laws_.letterGap;
        for (int t = 0; t <= steps_; ++t) {
            double s = kNone;
            for (int d = law.first; d <= law.Last() && d < laws_.frameEnd && t + d <= steps_; ++d)
                s = Semiring::Add(s, law.At(d) + freeMark[static_cast<std::size_t>(t + d)]);
            tail[static_cast<std::size_t>(t)] = std::log(0.5) + s;
        }
        return tail;
    }

    KeyedMarks& keyed_;
    BackPointers& backs_;
    Laws laws_;
    int steps_;
    int entryFrom_, entryTo_;
    bool callSignOnly_;
    Layout layout_;
    RollingTable mark_, gap_;
    std::vector<double> floors_;  // the beam's floor at each step
    // Other text from each step on, and what may follow the call sign or the 11th letter
    // there: FreeText, TailAfterFrame, TailRunOn.
    struct Tails {
        std::vector<double> freeMark, afterFrame, runOn;
    };
    Tails tailsBest_, tailsAll_;  // by max-plus and by log-sum-exp
};

// One mark or gap of the best reading: its state, kind and steps.
struct Piece {
    bool mark = false;
    int state = 0;
    int begin = 0, end = 0;
};

// The best reading's marks and gaps, first to last, from its end.
std::vector<Piece> Trace(const Chain& chain, int endState, int endStep) {
    std::vector<Piece> pieces;
    int state = endState, t = endStep;
    bool mark = true;
    while (t >= 0 && state >= 0) {
        if (mark) {
            const Back& b = chain.MarkBack().At(state, t);
            pieces.push_back({true, state, b.at, t});
            // The gap before: a unique state for each mark state.
            const Layout& l = chain.Shape();
            int gapState;
            if (state < l.callMarks) {
                gapState = state;
            } else {
                const int k = (state - l.callMarks) / l.nodes;
                const int node = (state - l.callMarks) % l.nodes;
                gapState = l.LetterGap(k, Tree().parent[static_cast<std::size_t>(node)]);
            }
            state = gapState;
            t = b.at;
            mark = false;
        } else {
            const Back& b = chain.GapBack().At(state, t);
            if (b.from < 0)
                break;  // the entry
            pieces.push_back({false, state, b.at, t});
            state = b.from;
            t = b.at;
            mark = true;
        }
    }
    std::reverse(pieces.begin(), pieces.end());
    return pieces;
}

// The marks and gaps of a reading, by their kinds, lengths in frames (the gaps before the
// call sign and before the first letter are left out: their lengths are not keying's).
KnownSpans SpansOf(const std::vector<Piece>& pieces, const Layout& layout, double stepFrames) {
    const CallSignKeying& call = KeyingOfCallSign();
    KnownSpans known;
    for (const Piece& p : pieces) {
        const auto frames = std::lround((p.end - p.begin) * stepFrames);
        if (p.state < layout.callMarks) {
            const auto i = static_cast<std::size_t>(p.state);
            if (p.mark)
                (call.dash[i] ? known.dashes : known.dots).push_back(frames);
            else if (i > 0)
                (call.letterGap[i - 1] ? known.letterGaps : known.elementGaps).push_back(frames);
            continue;
        }
        const int k = (p.state - layout.callMarks) / layout.nodes;
        const int node = (p.state - layout.callMarks) % layout.nodes;
        if (p.mark)
            (Tree().reachedBy[static_cast<std::size_t>(node)] == kDash ? known.dashes : known.dots)
                .push_back(frames);
        else if (node != 0)
            known.elementGaps.push_back(frames);
        else if (k > 0)
            known.letterGaps.push_back(frames);
    }
    return known;
}

// A sender's timing as `known` measures it, its spread within what a hand's keying can
// have: never narrower than a machine's measured in steps, never wider than before any
// was measured (wider laws would also take ever longer to weigh).
SenderTiming Learned(const KnownSpans& known) {
    SenderTiming timing = LearnTiming(known, kSpreadMargin);
    timing.spread = std::clamp(timing.spread, kLeastSpread, kFirstSpread);
    return timing;
}

// The tone's energy in steps of a fifth of a unit over a line's window, and where the
// call sign may start in them.
struct Steps {
    std::int64_t first = 0;  // the frame the first step starts at
    int stepFrames = 1;
    double stepUnits = 0.0;  // a step's length in units
    std::vector<double> energy;
    int entryFrom = 0, entryTo = 0;  // the call sign's first mark starts in these steps
    int Count() const { return static_cast<int>(energy.size()); }
};

Steps StepsOf(const BasebandHistory& history, const LineWindow& window, std::int64_t start,
              double unit) {
    Steps steps;
    steps.first = window.first;
    steps.stepFrames = std::max(1, static_cast<int>(std::lround(unit / kStepsPerUnit)));
    const int count = static_cast<int>((window.last - window.first) / steps.stepFrames);
    steps.energy.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        steps.energy[static_cast<std::size_t>(i)] =
            history.SpanEnergy(steps.first + std::int64_t(i) * steps.stepFrames, steps.stepFrames);
    steps.stepUnits = double(steps.stepFrames) / unit;
    const double startStep = double(start - steps.first) / steps.stepFrames;
    steps.entryFrom = static_cast<int>(startStep - kCallSignReachUnits / steps.stepUnits);
    steps.entryTo = static_cast<int>(startStep + kCallSignReachUnits / steps.stepUnits);
    return steps;
}

// The steps' likelihood ratios, up to step `count`, for a tone of `strength` (energy per
// step over the noise) and the strengths around it.
KeyedSums KeyedSumsOf(const Steps& steps, double strength, int count) {
    KeyedSums prefix;
    for (std::size_t k = 0; k < std::size_t(kStrengthsAround); ++k) {
        std::vector<double>& sums = prefix[k];
        sums.assign(static_cast<std::size_t>(count) + 1, 0.0);
        for (int i = 0; i < count; ++i) {
            const auto at = static_cast<std::size_t>(i);
            sums[at + 1] = sums[at] + MarkRatio(steps.energy[at], kStrengthScale[k] * strength);
        }
    }
    return prefix;
}

// The mean energy over noise of steps [from, to).
double MeanOver(const Steps& steps, int from, int to) {
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += steps.energy[static_cast<std::size_t>(i)] - 1.0;
    return sum / double(std::max(1, to - from));
}

// The call sign aligned on the energy: this sender's timing and strength as its marks and
// gaps measure them.
struct CallSignAlignment {
    bool found = false;
    SenderTiming timing;
    double strength = 0.0;  // a step's energy over the noise, key-down
};

// First the call sign alone, on nominal timing and a strength from its strongest steps.
CallSignAlignment AlignCallSign(const Steps& steps, double unit) {
    CallSignAlignment fit;
    const int count = steps.Count();
    const int callFrom = std::clamp(steps.entryFrom, 0, count);
    const int callEnd = std::clamp(
        steps.entryTo +
            static_cast<int>((KeyingOfCallSign().units + kCallSignReachUnits) / steps.stepUnits),
        callFrom, count);
    std::vector<double> strongest(steps.energy.begin() + callFrom, steps.energy.begin() + callEnd);
    if (strongest.size() < 8)
        return fit;
    // The call sign keys 43 of its 71 units; of the steps around it, the strongest two
    // fifths are its marks' middles.
    std::sort(strongest.begin(), strongest.end(), std::greater<>());
    strongest.resize(strongest.size() * 2 / 5);
    double guess = 0.0;
    for (double e : strongest)
        guess += e - 1.0;
    guess = std::max(0.5, guess / double(strongest.size()));
    SenderTiming nominal;
    nominal.dot = std::log(unit);
    nominal.dash = std::log(kDashUnits * unit);
    nominal.elementGap = std::log(unit);
    nominal.letterGap = std::log(kLetterGapUnits * unit);
    nominal.spread = kFirstSpread;
    const Laws laws = LawsOf(nominal, steps.stepFrames);
    // Aligned on the call sign and what follows it, not on the whole line: the letters far
    // past its end weigh alike on every alignment of it.
    const int callSteps =
        std::min(count, callEnd + static_cast<int>(kCallSignTailUnits / steps.stepUnits));
    KeyedMarks keyed(KeyedSumsOf(steps, guess, callSteps));
    BackPointers backs;
    Chain chain(keyed, backs, laws, steps.entryFrom, steps.entryTo, true);
    const Outcome call = chain.Run<MaxPlus>(nullptr);
    if (call.endState < 0)
        return fit;
    const std::vector<Piece> pieces = Trace(chain, call.endState, call.endStep);
    const KnownSpans known = SpansOf(pieces, chain.Shape(), steps.stepFrames);
    if (known.dots.empty() || known.dashes.empty() || known.elementGaps.empty() ||
        known.letterGaps.empty())
        return fit;
    fit.found = true;
    fit.timing = Learned(known);
    // The strength: the call sign's marks, clear of their edges.
    double keyedEnergy = 0.0, keyedSteps = 0.0;
    for (const Piece& p : pieces) {
        if (!p.mark)
            continue;
        for (int i = p.begin + 1; i + 1 < p.end; ++i) {
            keyedEnergy += steps.energy[static_cast<std::size_t>(i)] - 1.0;
            keyedSteps += 1.0;
        }
    }
    fit.strength = keyedSteps > 0.0 ? std::max(0.5, keyedEnergy / keyedSteps) : guess;
    return fit;
}

// A line's chain with the laws it reads by, and its best reading.
struct LineChain {
    std::unique_ptr<Chain> chain;
    Outcome best;
    SenderTiming timing;
    std::vector<Piece> pieces;  // the best frame reading's, if there is one
};

LineChain ReadLine(KeyedMarks& keyed, BackPointers& backs, const SenderTiming& timing,
                   const Steps& steps) {
    LineChain line;
    line.timing = timing;
    line.chain = std::make_unique<Chain>(keyed, backs, LawsOf(timing, steps.stepFrames),
                                         steps.entryFrom, steps.entryTo, false);
    line.best = line.chain->Run<MaxPlus>(nullptr);
    // Traced at once: the next line read shares the back pointers.
    if (line.best.endState >= 0)
        line.pieces = Trace(*line.chain, line.best.endState, line.best.endStep);
    return line;
}

// The letters of a line's reading.
std::string LettersOf(const std::vector<Piece>& pieces, const Layout& layout) {
    std::string letters;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const Piece& p = pieces[i];
        if (!p.mark || p.state < layout.callMarks)
            continue;
        const bool lastOfLetter =
            i + 1 == pieces.size() || (pieces[i + 1].state - layout.callMarks) % layout.nodes == 0;
        if (lastOfLetter) {
            const int node = (p.state - layout.callMarks) % layout.nodes;
            letters.push_back(Tree().letter[static_cast<std::size_t>(node)]);
        }
    }
    return letters;
}

// The share of the confidence a reading keeps for what its letters' marks show of fading:
// kFadedMarkShare for each faded or faint mark.
double FadeKept(const std::vector<Piece>& pieces, const Layout& layout, const Laws& laws,
                const Steps& steps, double strength) {
    std::vector<MeasuredMark> marks;
    const int edgeSteps = std::max(1, static_cast<int>(std::lround(1.0 / steps.stepUnits)));
    int faint = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const Piece& p = pieces[i];
        if (!p.mark || p.state < layout.callMarks)
            continue;
        MeasuredMark m;
        m.at = p.begin;
        m.energy = MeanOver(steps, p.begin, p.end);
        m.frames = p.end - p.begin;
        m.quietBefore = i == 0 || pieces[i - 1].end - pieces[i - 1].begin >= laws.frameEnd;
        m.quietAfter = i + 1 == pieces.size();
        const int edge = std::min(edgeSteps, p.end - p.begin);
        m.edgeFrames = edge;
        m.edgeEnergy = m.quietAfter && !m.quietBefore ? MeanOver(steps, p.end - edge, p.end)
                                                      : MeanOver(steps, p.begin, p.begin + edge);
        if (FarBelow(m.energy, strength, kFaintMarkShare,
                     std::sqrt((1.0 + 2.0 * strength) / m.frames)))
            ++faint;
        marks.push_back(m);
    }
    return std::pow(kFadedMarkShare, faint + FadedMarks(marks, kFadeReachUnits / steps.stepUnits));
}

// How sure: the letters' share of every reading. The steps are not tempered as the grid's
// units are (kBelievedSnr): here the timing's doubt is in the laws and the strength's in
// the robust ratio, and tempered steps would blur the edges that tell a dot from a dash.
double ShareOf(Chain& chain, const std::string& letters) {
    const Outcome all = chain.Run<LogSumExp>(nullptr);
    const Outcome these = chain.Run<LogSumExp>(&letters);
    const double total = trellis::LogAdd(trellis::LogAdd(all.frame, all.overrun), all.unfinished);
    const double share =
        these.frame == kNone || total == kNone ? 0.0 : std::exp(these.frame - total);
    return std::isfinite(share) ? share : 0.0;
}

bool OnGridTiming(const SenderTiming& timing) {
    return std::abs(timing.dash - timing.dot - std::log(double(kDashUnits))) <
               kGridRatioTolerance &&
           std::abs(timing.elementGap - timing.dot) < kGridWeightTolerance;
}

}  // namespace

DurationReading ReadByDurations(const BasebandHistory& history, std::int64_t start, double unit,
                                bool inputEnded) {
    DurationReading reading;
    const LineWindow window = LineWindowOf(history, start, unit, inputEnded);
    reading.complete = window.allHeld;
    if (!window.holdsCallSign)
        return reading;
    const Steps steps = StepsOf(history, window, start, unit);
    const CallSignAlignment call = AlignCallSign(steps, unit);
    if (!call.found)
        return reading;
    reading.unitSnr = call.strength / steps.stepUnits;

    // Then the whole line on this sender's timing; and once more on the timing of the
    // whole line as that reading cut it, which three times as many spans measure better
    // and which follows a speed that has moved since the call sign.
    KeyedMarks keyed(KeyedSumsOf(steps, call.strength, steps.Count()));
    BackPointers backs;
    LineChain line = ReadLine(keyed, backs, call.timing, steps);
    if (line.best.endState < 0) {
        // No frame can end before the letters no reading has come to are keyed: at least
        // an E (a dot and a letter gap) each.
        const int lettersToCome = kFrameLetters - 1 - line.best.furthestLetter;
        const double letterFrames =
            kShortestLetterShare * (std::exp(line.timing.dot) + std::exp(line.timing.letterGap));
        reading.askAgainFrame = std::min(
            window.heldAt, window.last + std::int64_t(std::llround(lettersToCome * letterFrames)));
        return reading;
    }
    LineChain again = ReadLine(
        keyed, backs, Learned(SpansOf(line.pieces, line.chain->Shape(), steps.stepFrames)), steps);
    if (again.best.endState >= 0)
        line = std::move(again);
    // Frames still to come could change the reading until the quiet after it is held:
    // the grid's settling time, which holds a frame's end and more.
    const int settle =
        std::max(line.chain->LawsUsed().frameEnd, static_cast<int>(kSettleUnits / steps.stepUnits));
    if (!window.allHeld && line.best.endStep + settle > steps.Count()) {
        reading.askAgainFrame =
            std::min(window.heldAt,
                     steps.first + std::int64_t(line.best.endStep + settle) * steps.stepFrames);
        return reading;
    }
    reading.complete = true;
    const std::vector<Piece>& pieces = line.pieces;
    const Layout& layout = line.chain->Shape();
    const std::string letters = LettersOf(pieces, layout);
    const double fadeKept = FadeKept(pieces, layout, line.chain->LawsUsed(), steps, call.strength);
    if (letters.size() != std::size_t(kFrameLetters))
        return reading;
    const double share = ShareOf(*line.chain, letters);
    if (share <= 0.0)
        return reading;
    reading.found = true;
    reading.letters = letters;
    reading.confidence = std::clamp(share * fadeKept, 0.0, 1.0);
    reading.endFrame = steps.first + std::int64_t(line.best.endStep) * steps.stepFrames;
    reading.onGridTiming = OnGridTiming(line.timing);
    return reading;
}

}  // namespace tavo::receiver
