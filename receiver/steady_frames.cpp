/*
 * Fits a straight line to the tones the front end mixed at, then rotates the held frames so that
 * their phase follows such a line instead of the wandering tone. The SteadyFrames constructor does
 * the whole rotation once and keeps running sums. SpanSum and MeanWander then answer for a range
 * by subtracting two entries.
 */
#include "receiver/steady_frames.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "receiver/receiver_timing.h"

namespace tavo::receiver {

ToneLine FitToneLine(const BasebandHistory& history,
                     const std::vector<std::pair<std::int64_t, std::int64_t>>& spans) {
    // Sums about the first frame seen, so that frame numbers of a long input lose no digits.
    ToneLine line;
    bool any = false;
    double n = 0.0, sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
    for (const auto& [from, to] : spans) {
        for (std::int64_t f = std::max(from, history.Begin()); f < std::min(to, history.End());
             ++f) {
            if (!any) {
                line.at = f;
                any = true;
            }
            const double x = double(f - line.at);
            const double y = history.Tone(f);
            n += 1.0;
            sx += x;
            sy += y;
            sxx += x * x;
            sxy += x * y;
        }
    }
    if (!any)
        return line;
    // Tones of 600, 602 and 604 Hz at frames 10 to 12 give a spread of 5 - 3 = 2 and a slope of
    // (1810 - 1806) / 2 = 2, so hz is 600 at frame 10. A single frame has no spread and keeps
    // slope 0.
    const double meanX = sx / n, meanY = sy / n;
    const double spread = sxx - n * meanX * meanX;
    line.hzPerFrame = spread > 0.0 ? (sxy - n * meanX * meanY) / spread : 0.0;
    line.hz = meanY - line.hzPerFrame * meanX;
    return line;
}

SteadyFrames::SteadyFrames(const BasebandHistory& history, std::int64_t first, std::int64_t end,
                           const ToneLine& line)
    : first_(std::max(first, history.Begin())) {
    // Clamped at 0 while still signed: a negative count would become a huge size in the cast.
    const auto frames =
        static_cast<std::size_t>(std::max<std::int64_t>(0, std::min(end, history.End()) - first_));
    prefix_.assign(frames + 1, {});
    wanderPrefix_.assign(frames + 1, 0.0);
    // Within a frame the oscillator turns at that frame's tone: the frame's sum is centred
    // on the middle of its turn.
    double cycles = 0.0;
    for (std::size_t i = 0; i < frames; ++i) {
        const std::int64_t f = first_ + static_cast<std::int64_t>(i);
        const double wander = history.Tone(f) - line.At(f);
        const double turn = wander * kFrameSeconds;
        const double angle = 2.0 * std::numbers::pi * (cycles + turn / 2.0);
        // Whole turns leave the angle unchanged, so dropping them keeps it precise over long
        // ranges.
        cycles = std::fmod(cycles + turn, 1.0);
        prefix_[i + 1] =
            prefix_[i] + history.Frame(f) * std::complex<double>(std::cos(angle), std::sin(angle));
        wanderPrefix_[i + 1] = wanderPrefix_[i] + wander;
    }
}

// Entry k sums the first k frames, so offset 2 and length 3 give entry 5 minus entry 2. The range
// is not clamped here: the caller must keep it inside.
std::complex<double> SteadyFrames::SpanSum(std::int64_t from, int length) const {
    return prefix_[static_cast<std::size_t>(from - first_ + length)] -
           prefix_[static_cast<std::size_t>(from - first_)];
}

double SteadyFrames::MeanWander(std::int64_t from, std::int64_t to) const {
    const std::int64_t last = first_ + static_cast<std::int64_t>(wanderPrefix_.size()) - 1;
    from = std::clamp(from, first_, last);
    to = std::clamp(to, first_, last);
    if (to <= from)
        return 0.0;
    return (wanderPrefix_[static_cast<std::size_t>(to - first_)] -
            wanderPrefix_[static_cast<std::size_t>(from - first_)]) /
           double(to - from);
}

}  // namespace tavo::receiver
