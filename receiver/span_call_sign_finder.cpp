#include "receiver/span_call_sign_finder.h"

#include <algorithm>
#include <cmath>

#include "receiver/envelope_spans.h"
#include "receiver/morse_code.h"
#include "receiver/receiver_timing.h"
#include "receiver/sender_timing.h"

namespace tavo::receiver {

namespace {

// The spans are cut for a middling speed (25 WPM): short enough smoothing for a 35 WPM dot,
// and the level floors keep a slow sender's long gaps key-up.
const double kCutUnit = UnitFrames(25.0);
// Frames looked through each time: the call sign at 10 WPM with quiet either side.
const auto kWindowFrames = static_cast<std::int64_t>(12.0 / kFrameSeconds);
// Dashes and dots, and letter gaps and element gaps, must lie this many pooled deviations
// apart on a log scale: a hand's dah/dit ratio of 2.5 with 15 % jitter lies 6 apart, and a
// blur of noise that only happens to order its spans like the call sign's does not.
constexpr double kKindSeparation = 4.0;
// No gap inside the call sign may reach this many times its shortest letter gap: that is a
// word gap (QZ0 SAT is not the call sign).
constexpr double kWordGapRatio = 1.9;

// Whether `lengths` split into the `longer` ones and the rest as two kinds of keying: every
// longer one is longer than every other, and the two kinds' mean log lengths lie
// kKindSeparation pooled deviations apart. A single span at the edge of its kind does not
// undo a sender's clear two kinds, as a ratio of the extremes would.
bool SplitsAs(const std::vector<std::int64_t>& lengths, const std::vector<bool>& longer) {
    std::vector<std::int64_t> shorter, longerOnes;
    double edges = 0.0;
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        (longer[i] ? longerOnes : shorter).push_back(lengths[i]);
        const double length = double(std::max<std::int64_t>(1, lengths[i]));
        edges += (kSpanEdgeFrames / length) * (kSpanEdgeFrames / length);
    }
    if (*std::min_element(longerOnes.begin(), longerOnes.end()) <=
        *std::max_element(shorter.begin(), shorter.end()))
        return false;
    const PooledLogLengths pooled = PoolLogLengths({&shorter, &longerOnes});
    const double deviation =
        std::sqrt(pooled.deviation * pooled.deviation + edges / double(lengths.size()));
    return pooled.means[1] - pooled.means[0] >= kKindSeparation * deviation;
}

}  // namespace

bool KeysCallSign(const std::vector<Span>& spans, std::size_t at) {
    const CallSignKeying& pattern = KeyingOfCallSign();
    const std::size_t marks = pattern.dash.size();
    if (at + 2 * marks - 1 > spans.size() || !spans[at].down)
        return false;
    std::vector<std::int64_t> markLengths(marks), gapLengths(marks - 1);
    for (std::size_t i = 0; i < 2 * marks - 1; ++i) {
        const Span& span = spans[at + i];
        if (span.open)
            return false;
        (i % 2 == 0 ? markLengths[i / 2] : gapLengths[i / 2]) = span.length;
    }
    if (!SplitsAs(markLengths, pattern.dash) || !SplitsAs(gapLengths, pattern.letterGap))
        return false;
    std::int64_t shortestLetterGap = INT64_MAX, longestGap = 0;
    for (std::size_t i = 0; i + 1 < marks; ++i) {
        longestGap = std::max(longestGap, gapLengths[i]);
        if (pattern.letterGap[i])
            shortestLetterGap = std::min(shortestLetterGap, gapLengths[i]);
    }
    // Quiet before it at least as long as its letter gaps (unless that quiet is the first
    // span, which the frames cut may begin inside), and no word gap inside.
    return (at < 2 || spans[at - 1].length >= shortestLetterGap) &&
           double(longestGap) < kWordGapRatio * double(shortestLetterGap);
}

void SpanCallSignFinder::Scan(const BasebandHistory& history, const CallSignDetector& detector,
                              std::vector<CallSignHit>& hits) {
    const std::int64_t first = std::max(history.Begin(), history.End() - kWindowFrames);
    const CutEnvelope cut = CutIntoSpans(history, first, history.End(), kCutUnit);
    const std::vector<Span>& spans = cut.spans;
    const CallSignKeying& pattern = KeyingOfCallSign();
    const std::size_t marks = pattern.dash.size();
    // A call sign must follow a whole gap, not the first span, which the window cuts; at
    // the input's first frame nothing was cut, and a beacon keyed from the start of a
    // recording follows its first span.
    const std::size_t firstCallSign = first == 0 ? 1 : 2;
    for (std::size_t s = firstCallSign; s + 2 * marks - 1 <= spans.size(); ++s) {
        if (!spans[s].down || spans[s].begin <= lastHitStart_ || !KeysCallSign(spans, s))
            continue;
        const Span& lastMark = spans[s + 2 * marks - 2];
        CallSignHit hit;
        hit.start = spans[s].begin;
        hit.unit = double(lastMark.begin + lastMark.length - hit.start) / pattern.units;
        if (hit.unit < UnitFrames(kFastestWpm) * 0.9 || hit.unit > UnitFrames(kSlowestWpm) * 1.1 ||
            detector.FirstFrameNeeded(hit.start, hit.unit) < history.Begin() ||
            detector.EndFrameNeeded(hit.start, hit.unit) > history.End())
            continue;
        hit.fit = detector.FitAt(history, hit.start, hit.unit);
        hits.push_back(hit);
        lastHitStart_ = hit.start;
    }
}

}  // namespace tavo::receiver
