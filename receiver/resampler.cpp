#include "receiver/resampler.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "receiver/receiver_timing.h"

namespace tavo::receiver {

namespace {

// Zeroth-order modified Bessel function of the first kind, by its power series.
double BesselI0(double x) {
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k < 40; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
        if (term < sum * 1e-12)
            break;
    }
    return sum;
}

// Aliases must stay out of 200 to 3500 Hz: the pass band ends at 3500 Hz, the stop band
// starts at 4500 Hz (which folds to 3500 Hz), 45 dB down.
constexpr double kCutoffHz = 4000.0;
constexpr double kTransitionHz = 1000.0;
constexpr double kKaiserBeta = 4.0;

}  // namespace

Resampler::Resampler(double inputRate) {
    passThrough_ = inputRate == kWorkRate;
    if (passThrough_)
        return;
    step_ = inputRate / kWorkRate;
    // Kaiser's estimate of the length for 45 dB over the transition band.
    const double taps = 37.0 / (2.285 * 2.0 * std::numbers::pi * kTransitionHz / inputRate);
    halfTaps_ = std::max(4, static_cast<int>(std::ceil(taps / 2.0)));
    const double cutoff = kCutoffHz / inputRate;  // cycles per input sample
    const int width = 2 * halfTaps_;
    kernel_.assign(static_cast<std::size_t>((kPhases + 1) * width), 0.0f);
    for (int phase = 0; phase <= kPhases; ++phase) {
        const double fraction = double(phase) / kPhases;
        double sum = 0.0;
        std::vector<double> row(static_cast<std::size_t>(width));
        for (int j = 0; j < width; ++j) {
            const double x = (j - halfTaps_ + 1) - fraction;  // input offset from the instant
            const double arg = 2.0 * std::numbers::pi * cutoff * x;
            const double sinc = x == 0.0 ? 1.0 : std::sin(arg) / arg;
            const double r = x / halfTaps_;
            const double window =
                std::abs(r) >= 1.0 ? 0.0 : BesselI0(kKaiserBeta * std::sqrt(1.0 - r * r));
            row[static_cast<std::size_t>(j)] = sinc * window;
            sum += sinc * window;
        }
        for (int j = 0; j < width; ++j) {
            kernel_[static_cast<std::size_t>(phase * width + j)] =
                static_cast<float>(row[static_cast<std::size_t>(j)] / sum);
        }
    }
    // The first output instants look back before the first sample: silence.
    pending_.assign(static_cast<std::size_t>(halfTaps_), 0.0f);
    pendingStart_ = -halfTaps_;
}

void Resampler::Process(const float* samples, std::size_t count, std::vector<float>& out) {
    if (passThrough_) {
        out.insert(out.end(), samples, samples + count);
        return;
    }
    pending_.insert(pending_.end(), samples, samples + count);
    const std::int64_t available = pendingStart_ + static_cast<std::int64_t>(pending_.size());
    const int width = 2 * halfTaps_;
    for (;;) {
        const double position = double(produced_) * step_;
        auto base = static_cast<std::int64_t>(std::floor(position));
        auto phase = static_cast<int>(std::lround((position - double(base)) * kPhases));
        if (base + halfTaps_ >= available)
            break;
        const float* taps = &kernel_[static_cast<std::size_t>(phase * width)];
        const float* in = &pending_[static_cast<std::size_t>(base - halfTaps_ + 1 - pendingStart_)];
        float sums[8] = {};
        int j = 0;
        for (; j + 8 <= width; j += 8) {
            for (int k = 0; k < 8; ++k)
                sums[k] += taps[j + k] * in[j + k];
        }
        for (; j < width; ++j)
            sums[0] += taps[j] * in[j];
        out.push_back(((sums[0] + sums[1]) + (sums[2] + sums[3])) +
                      ((sums[4] + sums[5]) + (sums[6] + sums[7])));
        ++produced_;
    }
    // Keep what the next output instant still reaches back to.
    const auto nextBase = static_cast<std::int64_t>(std::floor(double(produced_) * step_));
    const std::int64_t keepFrom = std::max(pendingStart_, nextBase - halfTaps_ + 1);
    const auto drop = static_cast<std::size_t>(keepFrom - pendingStart_);
    if (drop > 0 && drop * 2 >= pending_.size()) {
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(drop));
        pendingStart_ = keepFrom;
    }
}

}  // namespace tavo::receiver
