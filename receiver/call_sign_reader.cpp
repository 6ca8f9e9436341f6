#include "receiver/call_sign_reader.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "core/beacon_call_sign.h"
#include "receiver/mark_likelihood.h"
#include "receiver/morse_code.h"
#include "receiver/morse_trellis.h"
#include "receiver/stray_energy.h"

namespace tavo::receiver {

// How often a false call sign gets through, per hour of busy CW.
//
// The statistic is a likelihood ratio, Lambda = p(x | QZ0SAT) / p(x | other text), with
// the other text's probability a proper prior (characters uniform over the alphabet, a
// reading continues with probability kContinue, gaps and start uniform). Look-alike call
// signs get kLookAlikeLogPrior each on top of that, so the prior sums to a hair over one
// (about 1e-8 over); that only makes Lambda smaller. For any x drawn
// from the other-text model, P(Lambda >= e^theta) <= e^-theta (Markov's inequality on
// Lambda, whose mean under that model is at most 1). Each reading covers starts within
// kLeadUnits of the hit, and its letter-gap slack lets the speed be about 2 % off (a
// third of a unit over each of 5 gaps, 77 units long); so the tests that can each
// produce a false call sign are:
//   starts:  one per 5 units; at 20 WPM (60 ms units) 12 000 an hour, averaged over the
//            10-35 WPM the detector searches about 10 000 an hour;
//   speeds:  10 to 35 WPM in cells of +-2 %: ln(3.5) / 0.04 = 31 cells;
//   so about 3.1e5 tests an hour. With theta = kCallSignLogOdds = 20 nats the expected
//   false call signs are at most 3.1e5 * e^-20 = 6.4e-4 an hour: below one per thousand
//   hours, even if every start and speed were tried (the detector tries only the few that
//   pass its own threshold). A true call sign reaches about 6 * ln(59) + 5 * ln 2 = 28
//   nats before the noise takes its share, which leaves room at -9 dB.

namespace {

constexpr int kCallSignLetters = static_cast<int>(kBeaconCallSign.size());
// The trellis steps in sixths of a unit: fine enough for the letter-gap slack below.
constexpr int kStepsPerUnit = 6;
// A letter may start this many steps from its nominal place: a third of a unit, the
// drift of a slightly wrong speed or of a human fist between letters.
constexpr int kSlackSteps = 2;
// Key-up read before the call sign and after it: a word gap (7 units) precedes it even
// when beacons follow back to back, and the frame's first letter starts a word gap after
// it; a unit less on each side leaves room for timing error.
constexpr double kLeadUnits = 5.0;
constexpr double kTailUnits = 6.0;
// The other-text model: a reading goes on after each character with this probability.
constexpr double kContinue = 0.9;
// Prior of each look-alike call sign (ours with one character changed into another of the
// same length), nats. Random text comes that close to the call sign only about e^-28 of
// the time, but on a band other stations and satellites with calls one character off ours
// are far likelier than that. With this prior a look-alike that fits the units more than
// 2 nats (a factor of 7) better than QZ0SAT keeps the call sign under the bar. An I keyed
// by ebook2cw at 28 WPM, -6 dB, fits 3 to 7 nats better than a T: at that strength one
// key-up unit that holds a little noise is about as unlikely as the middle of a dash.
constexpr double kLookAlikeLogPrior = -(kCallSignLogOdds + 2.0);
// The unit signal-to-noise assumed at the least, so a gap never makes a mark impossible.
constexpr double kFloorSnr = 1.0;
// Above this unit signal-to-noise, noise alone makes a key-up unit look keyed too seldom to
// matter: a key-up unit's energy over noise is exponential, a key-down one fits it better
// from about a quarter of the unit SNR on (e^-s/4), and the call sign's 40 key-up units
// flip once in ten thousand readings at s = 4 ln(40 * 10^4) = 52.
constexpr double kNoiseFillsUnitSnr = 52.0;

struct Shape {
    std::vector<int> dots, dashes;  // step offsets
    int steps = 0;
};

Shape ShapeOf(std::string_view pattern) {
    Shape shape;
    const CharacterTiming timing = TimingOfPattern(pattern);
    for (const Mark& mark : timing.marks)
        (mark.length == 1 ? shape.dots : shape.dashes).push_back(mark.start * kStepsPerUnit);
    shape.steps = timing.units * kStepsPerUnit;
    return shape;
}

// Key-up units of the call sign as best read, inside its letters and in the letter gaps,
// that hold a mark's energy wherever they are placed within the slack. The beacon's keyer
// leaves them quiet; a heavy fist's O, its dashes long and its gaps short, fills the units
// of a Q's pattern but for the gaps, and only they tell the two apart.
int StrayUnitsAlong(const trellis::Path& best, const std::vector<double>& unitEnergy, double snr) {
    const auto quietest = [&](int step) {
        double least = -1.0;
        for (int d = -kSlackSteps; d <= kSlackSteps; ++d) {
            const int at = step + d;
            if (at < 0 || at >= static_cast<int>(unitEnergy.size()))
                continue;
            const double energy = unitEnergy[static_cast<std::size_t>(at)];
            if (energy >= 0.0 && (least < 0.0 || energy < least))
                least = energy;
        }
        return least;
    };
    const auto& alphabet = MorseAlphabet();
    int stray = 0;
    for (std::size_t k = 0; k < best.symbols.size(); ++k) {
        const trellis::Placed& letter = best.symbols[k];
        const CharacterTiming timing =
            TimingOfPattern(alphabet[static_cast<std::size_t>(letter.symbol)].pattern);
        // Inside a letter the key-up units are the one-unit gaps after all but its last mark.
        std::vector<int> keyUp;  // unit starts, in steps
        for (std::size_t m = 0; m + 1 < timing.marks.size(); ++m) {
            const Mark& mark = timing.marks[m];
            keyUp.push_back(letter.start + (mark.start + mark.length) * kStepsPerUnit);
        }
        if (k + 1 < best.symbols.size()) {
            for (int at = letter.end; at + kStepsPerUnit <= best.symbols[k + 1].start;
                 at += kStepsPerUnit)
                keyUp.push_back(at);
        }
        for (int step : keyUp)
            stray += IsStrayEnergy(quietest(step), snr);
    }
    return stray;
}

}  // namespace

std::int64_t CallSignReadingBegin(std::int64_t start, double unit) {
    return start - std::lround(kLeadUnits * unit);
}

std::int64_t CallSignReadingEnd(std::int64_t start, double unit) {
    const int units = KeyingOfCallSign().units;
    return start + std::lround((units + kTailUnits) * unit) +
           std::max(1L, std::lround(kDashUnits * unit));
}

CallSignReading ReadCallSign(const BasebandHistory& history, std::int64_t start, double unit,
                             double unitSnr) {
    const std::int64_t first = CallSignReadingBegin(start, unit);
    const int units = KeyingOfCallSign().units;
    const int steps = static_cast<int>((kLeadUnits + units + kTailUnits) * kStepsPerUnit);
    const int length = std::max(1, static_cast<int>(std::lround(unit)));
    const int dashLength = std::max(1, static_cast<int>(std::lround(kDashUnits * unit)));
    const double snr = std::max(unitSnr, kFloorSnr);
    const auto frameOf = [&](int step) { return first + std::lround(step * unit / kStepsPerUnit); };
    const std::int64_t end = history.End();

    // Soft decisions: a dot or a dash starting at each step, against key-up.
    std::vector<double> dot(static_cast<std::size_t>(steps)), dash(dot.size());
    std::vector<double> unitEnergy(dot.size(), -1.0);  // -1 where the history holds none
    for (int t = 0; t < steps; ++t) {
        const std::int64_t f = frameOf(t);
        const auto i = static_cast<std::size_t>(t);
        if (f >= history.Begin() && f + length <= end)
            unitEnergy[i] = history.SpanEnergy(f, length);
        dot[i] = unitEnergy[i] >= 0.0 ? RobustMarkRatio(unitEnergy[i], snr) : 0.0;
        dash[i] = f >= history.Begin() && f + dashLength <= end
                      ? RobustMarkRatio(history.SpanEnergy(f, dashLength), kDashUnits * snr)
                      : 0.0;
    }
    // A dash is also three key-down units taken one by one: the tone may be a few hertz
    // off while the front end settles, and a dash summed coherently then loses energy
    // that a reading of dots and gaps would take instead. The three units are weighed at
    // one strength, over the strengths a fade may leave: a fade dims a dash's units alike
    // and does not take out its middle alone. Each unit at a strength of its own let a
    // dot, an empty unit and a dot pass for a dash, and QZ0SAI or an S with faint dots
    // for the call sign.
    for (int t = 0; t + 2 * kStepsPerUnit < steps; ++t) {
        const auto i = static_cast<std::size_t>(t);
        const double opening = unitEnergy[i];
        const double middle = unitEnergy[i + kStepsPerUnit];
        const double last = unitEnergy[i + 2 * kStepsPerUnit];
        if (opening < 0.0 || middle < 0.0 || last < 0.0)
            continue;
        dash[i] =
            std::max(dash[i], OverStrengths(snr, [&](double s) {
                         return MarkRatio(opening, s) + MarkRatio(middle, s) + MarkRatio(last, s);
                     }));
    }

    // Each element weighed over the places near its own: a hand's timing.
    const int elementSlack = static_cast<int>(kElementSlackUnits * kStepsPerUnit + 0.5);
    dot = ShiftTolerant(dot, elementSlack);
    dash = ShiftTolerant(dash, elementSlack);

    const auto& alphabet = MorseAlphabet();
    const auto symbols = alphabet.size();
    trellis::Model other;
    other.steps = steps;
    for (const MorseCharacter& c : alphabet) {
        const Shape shape = ShapeOf(c.pattern);
        std::vector<double> score(static_cast<std::size_t>(steps), trellis::kNone);
        for (int t = 0; t + shape.steps <= steps; ++t) {
            double sum = 0.0;
            for (int o : shape.dots)
                sum += dot[static_cast<std::size_t>(t + o)];
            for (int o : shape.dashes)
                sum += dash[static_cast<std::size_t>(t + o)];
            score[static_cast<std::size_t>(t)] = sum;
        }
        other.length.push_back(shape.steps);
        other.score.push_back(std::move(score));
    }
    std::vector<int> callSymbol;
    for (char letter : kBeaconCallSign) {
        for (std::size_t i = 0; i < symbols; ++i) {
            if (alphabet[i].name == std::string_view(&letter, 1))
                callSymbol.push_back(static_cast<int>(i));
        }
    }
    const double startWeight = -std::log(double(steps));
    // Key-up before the call sign's k-th character: none before the first (the reading
    // starts there), a letter gap before the others.
    const auto callSignGapsBefore = [](int k) {
        return k == 0 ? std::vector<trellis::Gap>{{0, 0.0}}
                      : trellis::GapsOf({kLetterGapUnits}, kStepsPerUnit, kSlackSteps);
    };

    // The call sign: Q, Z, 0, S, A, T with letter gaps, starting anywhere in the span.
    trellis::Model call = other;
    call.branches.assign(kCallSignLetters + 1, {});
    call.finalWeight.assign(kCallSignLetters + 1, trellis::kNone);
    call.finalWeight[kCallSignLetters] = 0.0;
    for (int k = 0; k < kCallSignLetters; ++k) {
        call.branches[static_cast<std::size_t>(k)].push_back(
            {callSignGapsBefore(k), {{callSymbol[static_cast<std::size_t>(k)], k + 1, 0.0}}});
    }
    for (int t = 0; t < steps; ++t)
        call.entries.push_back({0, t, startWeight});

    // Any other text: states 0..6 say the text so far is the call sign's first k
    // characters, state 7 that it is not; a reading may end anywhere but after exactly
    // the call sign. Half the prior goes to no text at all, a sliver to look-alikes below.
    constexpr int kDeviated = kCallSignLetters + 1;
    other.branches.assign(kDeviated + 1, {});
    const double charWeight = std::log(kContinue) - std::log(double(symbols));
    for (int k = 0; k <= kDeviated; ++k) {
        trellis::Branch branch{
            k == 0 ? std::vector<trellis::Gap>{{0, 0.0}}
                   : trellis::GapsOf({kLetterGapUnits, kWordGapUnits}, kStepsPerUnit, kSlackSteps),
            {}};
        for (std::size_t i = 0; i < symbols; ++i) {
            const bool matches =
                k < kCallSignLetters && int(i) == callSymbol[static_cast<std::size_t>(k)];
            branch.edges.push_back({static_cast<int>(i), matches ? k + 1 : kDeviated, charWeight});
        }
        other.branches[static_cast<std::size_t>(k)].push_back(std::move(branch));
    }
    other.finalWeight.assign(kDeviated + 1, std::log(1.0 - kContinue));
    other.finalWeight[0] = trellis::kNone;
    other.finalWeight[kCallSignLetters] = trellis::kNone;
    for (int t = 0; t < steps; ++t)
        other.entries.push_back({0, t, std::log(0.5) + startWeight - std::log(kContinue)});

    // A look-alike call sign: states that say k of its characters were read exactly as
    // ours, then states that say k + 1 were read with one of them changed. Its gaps are
    // the call sign's own, so the two differ only in the changed character, and that is one
    // of the same length. A character of another length would move the letters after it
    // or, at the ends, put marks where the call sign keeps quiet; marks that are there
    // cost our reading their whole energy, so random text's prior is enough for those. In
    // the same units a look-alike can also lack a mark ours has (an I for a T), and a fade
    // explains a missing mark for a few nats.
    const int firstExact = static_cast<int>(other.branches.size());
    const int firstChanged = firstExact + kCallSignLetters;
    other.branches.resize(static_cast<std::size_t>(firstChanged + kCallSignLetters));
    other.finalWeight.resize(other.branches.size(), trellis::kNone);
    other.finalWeight.back() = 0.0;
    for (int k = 0; k < kCallSignLetters; ++k) {
        const std::vector<trellis::Gap> gaps = callSignGapsBefore(k);
        const int own = callSymbol[static_cast<std::size_t>(k)];
        const int ownLength = other.length[static_cast<std::size_t>(own)];
        trellis::Branch exact{gaps, {}};
        for (std::size_t i = 0; i < symbols; ++i) {
            if (int(i) == own) {
                if (k + 1 < kCallSignLetters)
                    exact.edges.push_back({own, firstExact + k + 1, 0.0});
            } else if (other.length[i] == ownLength) {
                exact.edges.push_back({static_cast<int>(i), firstChanged + k, 0.0});
            }
        }
        other.branches[static_cast<std::size_t>(firstExact + k)].push_back(std::move(exact));
        if (k > 0) {
            other.branches[static_cast<std::size_t>(firstChanged + k - 1)].push_back(
                {gaps, {{own, firstChanged + k, 0.0}}});
        }
    }
    for (int t = 0; t < steps; ++t)
        other.entries.push_back({firstExact, t, kLookAlikeLogPrior + startWeight});

    const double callTotal = trellis::Total<trellis::LogSumExp>(
        call, trellis::Forward<trellis::LogSumExp>(call), call.finalWeight);
    const double otherTotal = trellis::LogAdd(
        std::log(0.5), trellis::Total<trellis::LogSumExp>(
                           other, trellis::Forward<trellis::LogSumExp>(other), other.finalWeight));
    CallSignReading reading;
    reading.logOdds = callTotal - otherTotal;
    reading.read = reading.logOdds >= kCallSignLogOdds;
    if (reading.read) {
        reading.strayUnits = StrayUnitsAlong(trellis::BestPath(call), unitEnergy, snr);
        // Where noise can fill a key-up unit, the noise decides between ours and a
        // look-alike near the bar: at a unit SNR of 24 (-6 dB at 28 WPM) a QZ0SAI's middle
        // key-up unit fits the T's key-down within 2 nats about one time in forty. The bar is
        // then taken as the even chance, each nat over it as e times the odds: 0.9 at 2.2
        // nats over, 0.999 at 7. Stronger, a look-alike that fits nearly as well shows keying
        // the model does not follow (a chirp, a fist), which the letters' own confidence
        // answers for.
        reading.chanceOurs = snr >= kNoiseFillsUnitSnr
                                 ? 1.0
                                 : 1.0 / (1.0 + std::exp(kCallSignLogOdds - reading.logOdds));
    }
    return reading;
}

}  // namespace tavo::receiver
