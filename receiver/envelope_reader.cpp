#include "receiver/envelope_reader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string_view>
#include <vector>

#include "receiver/call_sign_reader.h"
#include "receiver/fade_evidence.h"
#include "receiver/letter_sequence_decoder.h"
#include "receiver/mark_likelihood.h"
#include "receiver/morse_code.h"

namespace tavo::receiver {

namespace {

// Frames are smoothed over a third of a unit: enough to even out the noise of single 4 ms
// frames, short against a dot.
constexpr double kSmoothingUnits = 1.0 / 3.0;
// The marks' strength is the strongest smoothed energy within this many units either side:
// a letter's marks are never further apart, while fading (spin, QSB) takes seconds.
constexpr double kStrengthReachUnits = 4.0;
// Key-down once the energy passes this share of the strength (-5 dB), key-up again below
// this share (-8 dB): the hysteresis keeps a noisy mark from chattering.
constexpr double kOnShare = 0.3;
constexpr double kOffShare = 0.15;
// Levels smoothed noise alone (mean 1, over at least 3 frames) passes in well under one
// frame in a thousand, so that quiet stays key-up whatever the strength.
constexpr double kOnFloor = 4.0;
constexpr double kOffFloor = 2.0;
// A span shorter than this is a click or a dropout, not keying: a dot with a heavy
// hand's weight taken off is still 0.7 units.
constexpr double kShortestUnits = 0.3;
// A span this many deviations from the kind it is told as fits no kind: a mark lost in a
// fade leaves a gap of 5 units, between a letter's and a word's.
constexpr double kOutlierDeviations = 3.5;
// The spread of span lengths is taken this much wider than the call sign's 19 marks and 18
// gaps show, as so few estimate it only roughly.
constexpr double kSpreadMargin = 1.5;
// A mark that shows a fade deep enough to have hidden another (receiver/fade_evidence.h)
// keeps this share of the confidence; its neighbours are the marks within this many units,
// about a letter either side.
constexpr double kFadedMarkShare = 0.5;
constexpr double kFadeReachUnits = 8.0;
// Energy in a gap between letters over this share of the typical mark (-10 dB), and over
// what noise reaches, is a mark faded below the key-down level: a letter next to it may
// have lost it. Each such gap keeps kFadedMarkShare of the confidence.
constexpr double kStrayShare = 0.1;
// Detection smears an edge by about a frame: the least spread of a span's log length is a
// frame over a unit.
constexpr double kEdgeFrames = 1.0;

struct Span {
    bool down = false;
    std::int64_t begin = 0;
    std::int64_t length = 0;
    bool open = false;  // runs to the end of the frames held: its length is not known yet
};

// Cuts frames [first, last) into key-down and key-up spans.
// `prefix` gets the frames' energies summed from `first` on.
std::vector<Span> CutSpans(const BasebandHistory& history, std::int64_t first, std::int64_t last,
                           double unit, double& markEnergy, std::vector<double>& prefix,
                           std::vector<double>& smooth) {
    const auto count = static_cast<std::size_t>(last - first);
    std::vector<double> energy(count);
    for (std::size_t i = 0; i < count; ++i)
        energy[i] = std::norm(history.Frame(first + static_cast<std::int64_t>(i)));
    const auto width = static_cast<std::size_t>(std::max(3L, std::lround(kSmoothingUnits * unit)));
    prefix.assign(count + 1, 0.0);
    smooth.assign(count, 0.0);
    for (std::size_t i = 0; i < count; ++i)
        prefix[i + 1] = prefix[i] + energy[i];
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t from = i >= width / 2 ? i - width / 2 : 0;
        const std::size_t to = std::min(count, from + width);
        smooth[i] = (prefix[to] - prefix[from]) / double(to - from);
    }
    const auto reach = static_cast<std::size_t>(std::lround(kStrengthReachUnits * unit));
    std::vector<Span> spans;
    bool down = false;
    double marks = 0.0, markFrames = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        double strength = 0.0;
        for (std::size_t j = i >= reach ? i - reach : 0; j < std::min(count, i + reach + 1); ++j)
            strength = std::max(strength, smooth[j]);
        if (!down && smooth[i] > std::max(kOnFloor, kOnShare * strength))
            down = true;
        else if (down && smooth[i] < std::max(kOffFloor, kOffShare * strength))
            down = false;
        if (down) {
            marks += energy[i];
            markFrames += 1.0;
        }
        const std::int64_t frame = first + static_cast<std::int64_t>(i);
        if (spans.empty() || spans.back().down != down)
            spans.push_back({down, frame, 0, false});
        ++spans.back().length;
    }
    markEnergy = markFrames > 0.0 ? marks / markFrames : 0.0;
    if (!spans.empty())
        spans.back().open = true;
    // Clicks and dropouts join the spans around them: short marks first, then short gaps.
    const auto shortest = static_cast<std::int64_t>(kShortestUnits * unit);
    for (bool mark : {true, false}) {
        std::vector<Span> joined;
        for (Span span : spans) {
            const bool inside = !joined.empty() && !span.open;
            if (span.down == mark && inside && span.length < shortest)
                span.down = !mark;
            if (!joined.empty() && joined.back().down == span.down) {
                joined.back().length += span.length;
                joined.back().open = span.open;
            } else {
                joined.push_back(span);
            }
        }
        spans.swap(joined);
    }
    return spans;
}

// The kinds a span is told as, and the log length each has for this sender.
struct Kinds {
    std::vector<double> logLength;
    double spread = 0.0;  // deviation of a span's log length from the sender's timing
    // Kinds from `firstRejected` on stand for a fault, not for keying: a span told as one
    // of them makes no frame.
    std::size_t firstRejected = 0;
};

// Which kind of `kinds` a span of `length` frames is, with the probability it is right;
// nullopt when it fits none of them.
std::optional<std::pair<int, double>> Tell(const Kinds& kinds, std::int64_t length) {
    const double x = std::log(double(std::max<std::int64_t>(1, length)));
    std::vector<double> score;
    int best = 0;
    for (std::size_t k = 0; k < kinds.logLength.size(); ++k) {
        // The edges' own smear adds to the sender's spread: a frame over the span's length.
        const double edge = kEdgeFrames / std::exp(kinds.logLength[k]);
        const double deviation = std::sqrt(kinds.spread * kinds.spread + edge * edge);
        const double z = (x - kinds.logLength[k]) / deviation;
        score.push_back(-0.5 * z * z - std::log(deviation));
        if (score.back() > score[static_cast<std::size_t>(best)])
            best = static_cast<int>(k);
    }
    const auto b = static_cast<std::size_t>(best);
    const double edge = kEdgeFrames / std::exp(kinds.logLength[b]);
    const double z =
        (x - kinds.logLength[b]) / std::sqrt(kinds.spread * kinds.spread + edge * edge);
    if (b >= kinds.firstRejected || z * z > kOutlierDeviations * kOutlierDeviations)
        return std::nullopt;
    // The kinds that stand for a fault only reject: a span nearer to one of them is no
    // frame, one nearer to a kind of keying is told among those.
    double total = 0.0;
    for (std::size_t k = 0; k < kinds.firstRejected; ++k)
        total += std::exp(score[k] - score[b]);
    return std::pair{best, 1.0 / total};
}

double MeanLog(const std::vector<std::int64_t>& lengths) {
    double sum = 0.0;
    for (std::int64_t l : lengths)
        sum += std::log(double(std::max<std::int64_t>(1, l)));
    return sum / double(lengths.size());
}

}  // namespace

EnvelopeReading ReadEnvelope(const BasebandHistory& history, std::int64_t start, double unit,
                             bool inputEnded) {
    EnvelopeReading reading;
    const CharacterTiming call = TimingOfWord("QZ0SAT");
    const std::int64_t first = std::max(history.Begin(), CallSignReadingBegin(start, unit));
    const std::int64_t needed =
        start + std::lround((call.units + LongestFrameUnits() + kWordGapUnits) * unit);
    const std::int64_t last = std::min(history.End(), needed);
    // Past this, what is held is all the frame can be.
    const bool allHeld = inputEnded || last >= needed;
    if (last - first < std::lround(call.units * unit)) {
        reading.complete = allHeld;
        return reading;
    }
    double markEnergy = 0.0;
    std::vector<double> prefix, smooth;
    const std::vector<Span> spans =
        CutSpans(history, first, last, unit, markEnergy, prefix, smooth);
    // The strongest smoothed energy inside a gap, clear of the smear of the marks around it.
    const auto strayIn = [&](const Span& gap) {
        const auto clear = std::lround(kSmoothingUnits * unit);
        double strongest = 0.0;
        for (std::int64_t f = gap.begin + clear; f < gap.begin + gap.length - clear; ++f)
            strongest = std::max(strongest, smooth[static_cast<std::size_t>(f - first)]);
        return strongest;
    };
    std::vector<double> gapStray;  // of the gaps between and after the letters
    // Of the marks read: each one's mean frame energy and the frames it is the mean of.
    std::vector<std::pair<double, double>> markEnergies;
    const auto meanEnergy = [&](const Span& span) {
        const auto from = static_cast<std::size_t>(span.begin - first);
        return std::pair{(prefix[from + static_cast<std::size_t>(span.length)] - prefix[from]) /
                             double(span.length),
                         double(span.length)};
    };
    // The mean energy of a mark's first or last unit (all of a shorter one): where a fade
    // into the quiet next to it would show.
    const auto edgeEnergy = [&](const Span& span, bool atStart) {
        const std::int64_t length = std::min(span.length, std::max(1L, std::lround(unit)));
        return meanEnergy(
            {true, atStart ? span.begin : span.begin + span.length - length, length, false});
    };

    // The call sign: its marks and gaps, each of a known kind, from a mark near `start`.
    const std::size_t callMarks = call.marks.size();
    const auto nominalDash = [&](std::size_t i) { return call.marks[i].length > 1; };
    const auto nominalLetterGap = [&](std::size_t i) {
        return call.marks[i + 1].start - call.marks[i].start - call.marks[i].length > 1;
    };
    std::optional<std::size_t> callAt;
    for (std::size_t s = 0; s < spans.size() && !callAt; ++s) {
        if (!spans[s].down || std::abs(double(spans[s].begin - start)) > 3.0 * unit)
            continue;
        // A call sign follows quiet (unless the frames held begin in that quiet).
        if (s > 1 && double(spans[s - 1].length) < 2.0 * unit)
            continue;
        if (s + 2 * callMarks - 1 > spans.size())
            break;
        bool fits = true;
        for (std::size_t i = 0; i < callMarks && fits; ++i) {
            const Span& mark = spans[s + 2 * i];
            fits = !mark.open && (double(mark.length) > 2.0 * unit) == nominalDash(i);
            if (fits && i + 1 < callMarks) {
                const Span& gap = spans[s + 2 * i + 1];
                // A gap of a word's length splits the call sign: QZ0 SAT is not it.
                fits = !gap.open && (double(gap.length) > 2.0 * unit) == nominalLetterGap(i) &&
                       double(gap.length) < 5.0 * unit;
            }
        }
        if (fits)
            callAt = s;
    }
    if (!callAt) {
        reading.complete = allHeld;
        return reading;
    }

    // This sender's lengths, from the call sign.
    std::vector<std::int64_t> dots, dashes, elementGaps, letterGaps;
    for (std::size_t i = 0; i < callMarks; ++i) {
        (nominalDash(i) ? dashes : dots).push_back(spans[*callAt + 2 * i].length);
        markEnergies.push_back(meanEnergy(spans[*callAt + 2 * i]));
        if (i + 1 < callMarks)
            (nominalLetterGap(i) ? letterGaps : elementGaps)
                .push_back(spans[*callAt + 2 * i + 1].length);
    }
    const double dot = MeanLog(dots), dash = MeanLog(dashes);
    const double elementGap = MeanLog(elementGaps), letterGap = MeanLog(letterGaps);
    double squares = 0.0;
    for (auto [lengths, mean] :
         {std::pair{&dots, dot}, std::pair{&dashes, dash}, std::pair{&elementGaps, elementGap},
          std::pair{&letterGaps, letterGap}}) {
        for (std::int64_t l : *lengths) {
            const double d = std::log(double(std::max<std::int64_t>(1, l))) - mean;
            squares += d * d;
        }
    }
    const double deviation = std::sqrt(squares / double(2 * callMarks - 1 - 4));
    const double spread = kSpreadMargin * deviation;
    const Kinds marks{{dot, dash}, spread, 2};
    // Word gaps keep the ratio of 7 to 3 units against letter gaps.
    // A dot lost in a fade leaves a gap of 5 units (3 + 1 + 1): a kind of its own, so that
    // such a gap is no frame rather than a letter or word gap.
    const Kinds gaps{
        {elementGap, letterGap, letterGap + std::log(7.0 / 3.0), letterGap + std::log(5.0 / 3.0)},
        spread,
        3};
    constexpr int kElement = 0, kWord = 2;

    // The call sign's own spans, told as any other: each must be the kind it is keyed as.
    double confidence = 1.0;
    for (std::size_t i = 0; i + 1 < 2 * callMarks; ++i) {
        const bool mark = i % 2 == 0;
        const auto told = Tell(mark ? marks : gaps, spans[*callAt + i].length);
        const int kind = mark ? (nominalDash(i / 2) ? 1 : 0) : (nominalLetterGap(i / 2) ? 1 : 0);
        if (!told || told->first != kind) {
            reading.complete = true;
            return reading;
        }
        confidence *= told->second;
    }
    std::size_t at = *callAt + 2 * callMarks - 1;  // the gap after the call sign
    // Tells the gap at `at`; nullopt when it is not held whole yet or fits no kind.
    bool waiting = false;
    const auto tellGap = [&]() -> std::optional<int> {
        if (at >= spans.size()) {
            waiting = !allHeld;
            return std::nullopt;
        }
        const Span& gap = spans[at];
        // Quiet as long as a word gap or longer ends the text, however long it lasts; a mark
        // faded into it would lie within a word gap of the letter before.
        const double wordGap = std::exp(gaps.logLength[kWord]);
        if (double(gap.length) >= wordGap || (gap.open && inputEnded)) {
            Span near = gap;
            near.length = std::min(gap.length, static_cast<std::int64_t>(wordGap));
            gapStray.push_back(strayIn(near));
            return kWord;
        }
        if (gap.open) {
            waiting = !allHeld;
            return std::nullopt;
        }
        const auto told = Tell(gaps, gap.length);
        if (!told)
            return std::nullopt;
        confidence *= told->second;
        if (told->first != kElement)
            gapStray.push_back(strayIn(gap));
        return told->first;
    };
    if (tellGap() != kWord) {
        reading.complete = !waiting;
        return reading;
    }
    int lastGap = kWord;
    std::vector<MeasuredMark> frameMarks;
    bool nextAtEdge = true;  // the next mark follows a word gap or more
    // A mark as the fade evidence takes it: energies over the noise.
    const auto measured = [&](const Span& span, bool atStart) {
        const auto [mean, frames] = meanEnergy(span);
        const auto [edge, edgeFrames] = edgeEnergy(span, atStart);
        MeasuredMark m;
        m.at = double(span.begin);
        m.energy = mean - 1.0;
        m.frames = frames;
        m.edgeEnergy = edge - 1.0;
        m.edgeFrames = edgeFrames;
        return m;
    };
    for (int letter = 0; letter < kFrameLetters; ++letter) {
        std::string pattern;
        for (;;) {
            ++at;
            if (at >= spans.size() || spans[at].open) {
                reading.complete = allHeld;
                return reading;
            }
            const auto told = Tell(marks, spans[at].length);
            if (!told) {
                reading.complete = true;
                return reading;
            }
            confidence *= told->second;
            markEnergies.push_back(meanEnergy(spans[at]));
            frameMarks.push_back(measured(spans[at], nextAtEdge));
            frameMarks.back().quietBefore = nextAtEdge;
            nextAtEdge = false;
            pattern.push_back(told->first == 1 ? '-' : '.');
            reading.endFrame = spans[at].begin + spans[at].length;
            ++at;
            const std::optional<int> gap = tellGap();
            if (!gap) {
                reading.complete = !waiting;
                return reading;
            }
            lastGap = *gap;
            if (*gap == kWord) {
                // A mark between two word gaps is judged by its first unit alone.
                if (!frameMarks.back().quietBefore) {
                    const auto [edge, frames] = edgeEnergy(spans[at - 1], false);
                    frameMarks.back().edgeEnergy = edge - 1.0;
                    frameMarks.back().edgeFrames = frames;
                }
                frameMarks.back().quietAfter = true;
                nextAtEdge = true;
            }
            if (*gap != kElement)
                break;
        }
        char found = 0;
        for (char c = 'A'; c <= 'Z' && found == 0; ++c) {
            if (MorsePattern(c) == pattern)
                found = c;
        }
        if (found == 0) {
            reading.complete = true;
            return reading;
        }
        reading.letters.push_back(found);
    }
    // The 11th letter must be followed by a word gap or more: after a letter gap it would
    // be part of a longer text.
    reading.complete = true;
    if (lastGap != kWord) {
        reading.letters.clear();
        return reading;
    }
    std::vector<double> sorted;
    for (const auto& mark : markEnergies)
        sorted.push_back(mark.first);
    std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(sorted.size() / 2),
                     sorted.end());
    const double typical = sorted[sorted.size() / 2];
    for (int i = FadedMarks(frameMarks, kFadeReachUnits * unit); i > 0; --i)
        confidence *= kFadedMarkShare;
    for (double e : gapStray) {
        if (e > std::max(kOnFloor, kStrayShare * typical))
            confidence *= kFadedMarkShare;
    }
    reading.found = true;
    reading.confidence = confidence;
    reading.unitSnr = std::max(0.0, markEnergy - 1.0) * unit;
    return reading;
}

}  // namespace tavo::receiver
