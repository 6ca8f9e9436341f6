#include "receiver/sender_timing.h"

#include <cmath>

namespace tavo::receiver {

namespace {

// A span this many deviations from the kind it is told as fits no kind: a mark lost in a
// fade leaves a gap of 5 units, between a letter's and a word's.
constexpr double kOutlierDeviations = 3.5;
// How often a span is a fault rather than keying (a mark lost in a fade, two marks run
// together): rare, but a span between a fault's length and a keying's is then told with
// the doubt it deserves.
constexpr double kFaultPrior = 0.05;
// Word gaps keep the ratio of 7 to 3 units against letter gaps; a dot lost in a fade leaves
// 5 (3 + 1 + 1).
const double kWordOverLetter = std::log(7.0 / 3.0);
const double kLostDotOverLetter = std::log(5.0 / 3.0);

// The kind of `kinds` (log lengths) a span of `length` is, with its probability; the kinds
// from `keying` on stand for a fault and have the prior kFaultPrior. `alike(a, b)`: kinds a
// and b read the same letters. Nullopt when a fault is the likeliest or the span fits no
// kind.
template <typename Alike>
std::optional<Told> TellAmong(const std::vector<double>& kinds, std::size_t keying, double spread,
                              std::int64_t length, Alike alike) {
    const double x = LogLength(length);
    std::vector<double> score, z;
    std::size_t best = 0;
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        // A frame over the span's length adds to the spread of its log length.
        const double edge = kSpanEdgeFrames / std::exp(kinds[k]);
        const double deviation = std::sqrt(spread * spread + edge * edge);
        z.push_back((x - kinds[k]) / deviation);
        score.push_back(-0.5 * z.back() * z.back() - std::log(deviation) +
                        (k < keying ? 0.0 : std::log(kFaultPrior)));
        if (score[k] > score[best])
            best = k;
    }
    if (best >= keying || std::abs(z[best]) > kOutlierDeviations)
        return std::nullopt;
    double total = 0.0, same = 0.0;
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        const double weight = std::exp(score[k] - score[best]);
        total += weight;
        if (k < keying && alike(best, k))
            same += weight;
    }
    return Told{static_cast<int>(best), 1.0 / total, same / total};
}

}  // namespace

double LogLength(std::int64_t frames) {
    return std::log(double(frames < 1 ? 1 : frames));
}

PooledLogLengths PoolLogLengths(std::initializer_list<const std::vector<std::int64_t>*> groups) {
    PooledLogLengths pooled;
    double squares = 0.0;
    std::size_t spans = 0;
    for (const std::vector<std::int64_t>* lengths : groups) {
        double sum = 0.0;
        for (std::int64_t l : *lengths)
            sum += LogLength(l);
        const double mean = sum / double(lengths->size());
        for (std::int64_t l : *lengths)
            squares += (LogLength(l) - mean) * (LogLength(l) - mean);
        pooled.means.push_back(mean);
        spans += lengths->size();
    }
    pooled.deviation = std::sqrt(squares / double(spans - groups.size()));
    return pooled;
}

SenderTiming LearnTiming(const KnownSpans& known, double margin) {
    const PooledLogLengths pooled =
        PoolLogLengths({&known.dots, &known.dashes, &known.elementGaps, &known.letterGaps});
    SenderTiming timing;
    timing.dot = pooled.means[0];
    timing.dash = pooled.means[1];
    timing.elementGap = pooled.means[2];
    timing.letterGap = pooled.means[3];
    timing.spread = margin * pooled.deviation;
    return timing;
}

std::optional<Told> TellMark(const SenderTiming& timing, std::int64_t length) {
    // A dash and the mark after it run together when the gap between them is lost (short
    // with a heavy fist, or filled by noise): as long as the two and the gap, no kind.
    const double dot = std::exp(timing.dot), dash = std::exp(timing.dash);
    const double gap = std::exp(timing.elementGap);
    return TellAmong(
        {timing.dot, timing.dash, std::log(dash + gap + dot), std::log(dash + gap + dash)}, 2,
        timing.spread, length, [](std::size_t a, std::size_t b) { return a == b; });
}

std::optional<Told> TellGap(const SenderTiming& timing, std::int64_t length) {
    return TellAmong({timing.elementGap, timing.letterGap, timing.letterGap + kWordOverLetter,
                      timing.letterGap + kLostDotOverLetter},
                     3, timing.spread, length, [](std::size_t a, std::size_t b) {
                         return a == b || (a != kElementGap && b != kElementGap);
                     });
}

double WordGapFrames(const SenderTiming& timing) {
    return std::exp(timing.letterGap + kWordOverLetter);
}

}  // namespace tavo::receiver
