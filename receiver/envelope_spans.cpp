#include "receiver/envelope_spans.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <deque>

namespace tavo::receiver {

namespace {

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

// The largest of `values` within `reach` either side of each index (a monotonic queue:
// each value enters and leaves once).
std::vector<double> SlidingMax(const std::vector<double>& values, std::size_t reach) {
    std::vector<double> out(values.size());
    std::deque<std::size_t> window;  // indices whose values decrease front to back
    std::size_t added = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        for (; added < values.size() && added <= i + reach; ++added) {
            while (!window.empty() && values[window.back()] <= values[added])
                window.pop_back();
            window.push_back(added);
        }
        while (window.front() + reach < i)
            window.pop_front();
        out[i] = values[window.front()];
    }
    return out;
}

// Spans shorter than `shortest` that are `down` (or not) join the spans around them.
void JoinShort(std::vector<Span>& spans, bool down, std::int64_t shortest) {
    std::vector<Span> joined;
    for (Span span : spans) {
        const bool inside = !joined.empty() && !span.open;
        if (span.down == down && inside && span.length < shortest)
            span.down = !down;
        if (!joined.empty() && joined.back().down == span.down) {
            joined.back().length += span.length;
            joined.back().open = span.open;
        } else {
            joined.push_back(span);
        }
    }
    spans.swap(joined);
}

}  // namespace

std::pair<double, double> CutEnvelope::MeanEnergy(std::int64_t begin, std::int64_t length) const {
    const auto from = static_cast<std::size_t>(begin - first);
    const auto to = from + static_cast<std::size_t>(length);
    return {(energyPrefix[to] - energyPrefix[from]) / double(length), double(length)};
}

CutEnvelope CutIntoSpans(const BasebandHistory& history, std::int64_t first, std::int64_t last,
                         double unit) {
    CutEnvelope cut;
    cut.first = first;
    const auto count = static_cast<std::size_t>(std::max<std::int64_t>(0, last - first));
    std::vector<double> energy(count);
    cut.energyPrefix.assign(count + 1, 0.0);
    for (std::size_t i = 0; i < count; ++i) {
        energy[i] = std::norm(history.Frame(first + static_cast<std::int64_t>(i)));
        cut.energyPrefix[i + 1] = cut.energyPrefix[i] + energy[i];
    }
    const auto width =
        static_cast<std::size_t>(std::max(3L, std::lround(kEnvelopeSmoothingUnits * unit)));
    cut.smoothed.assign(count, 0.0);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t from = i >= width / 2 ? i - width / 2 : 0;
        const std::size_t to = std::min(count, from + width);
        cut.smoothed[i] = (cut.energyPrefix[to] - cut.energyPrefix[from]) / double(to - from);
    }
    const std::vector<double> strength =
        SlidingMax(cut.smoothed, static_cast<std::size_t>(std::lround(kStrengthReachUnits * unit)));
    bool down = false;
    double marks = 0.0, markFrames = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        if (!down && cut.smoothed[i] > std::max(kOnFloor, kOnShare * strength[i]))
            down = true;
        else if (down && cut.smoothed[i] < std::max(kOffFloor, kOffShare * strength[i]))
            down = false;
        if (down) {
            marks += energy[i];
            markFrames += 1.0;
        }
        if (cut.spans.empty() || cut.spans.back().down != down)
            cut.spans.push_back({down, first + static_cast<std::int64_t>(i), 0, false});
        ++cut.spans.back().length;
    }
    cut.markEnergy = markFrames > 0.0 ? marks / markFrames : 0.0;
    if (!cut.spans.empty())
        cut.spans.back().open = true;
    // Clicks and dropouts join the spans around them: short marks first, then short gaps.
    const auto shortest = static_cast<std::int64_t>(kShortestUnits * unit);
    JoinShort(cut.spans, true, shortest);
    JoinShort(cut.spans, false, shortest);
    return cut;
}

}  // namespace tavo::receiver
