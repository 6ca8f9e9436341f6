/*
 * Turns audio of any chunk size into overlapping spectrum rows in decibels. Feed resamples the
 * input, collects it in a sliding buffer and transforms the latest 1024 samples after every 400
 * new ones. The buffer and the hop counter persist between calls, so a row may be completed by a
 * later chunk.
 */
#include "receiver/waterfall_spectrum.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "receiver/receiver_timing.h"

namespace tavo::receiver {

WaterfallSpectrum::WaterfallSpectrum(double sampleRate)
    : resampler_(sampleRate),
      fft_(kFftSize),
      window_(kFftSize),
      firstBin_(static_cast<int>(std::floor(kLowestToneHz / kBinHz))),
      lastBin_(static_cast<int>(std::ceil(kHighestToneHz / kBinHz))),
      work_(kFftSize, 0.0f),
      windowed_(kFftSize),
      power_(kFftSize / 2 + 1) {
    // The Hann window sums to 512, which puts a full-scale sine at 512 * 512 / 4 = 65536.
    double sum = 0.0;
    for (int i = 0; i < kFftSize; ++i) {
        window_[static_cast<std::size_t>(i)] =
            static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / kFftSize));
        sum += window_[static_cast<std::size_t>(i)];
    }
    // A sine of amplitude 1 on a bin gives (sum / 2)^2 there.
    fullScaleSine_ = static_cast<float>(sum * sum / 4.0);
}

double WaterfallSpectrum::FirstHz() const {
    return firstBin_ * kBinHz;
}

void WaterfallSpectrum::Feed(const float* samples, std::size_t count,
                             std::vector<std::vector<float>>& rows) {
    fresh_.clear();
    resampler_.Process(samples, count, fresh_);
    for (float sample : fresh_) {
        // A shift per sample would be slow; the buffer keeps a hop of slack instead.
        work_.push_back(sample);
        if (++sinceLastRow_ < kHop)
            continue;
        sinceLastRow_ = 0;
        // The buffer starts as 1024 zeros, so even the first row, after 400 samples, finds a full
        // window: 1424 held, start at 400.
        const std::size_t start = work_.size() - kFftSize;
        for (std::size_t i = 0; i < kFftSize; ++i)
            windowed_[i] = work_[start + i] * window_[i];
        fft_.Power(windowed_.data(), power_.data());
        std::vector<float>& row = rows.emplace_back(static_cast<std::size_t>(RowSize()));
        for (int bin = firstBin_; bin <= lastBin_; ++bin) {
            // The floor of 1e-15 keeps silence at -150 dB, where a zero power would give minus
            // infinity.
            const float relative = power_[static_cast<std::size_t>(bin)] / fullScaleSine_;
            row[static_cast<std::size_t>(bin - firstBin_)] =
                10.0f * std::log10(std::max(relative, 1e-15f));
        }
        // Leaves exactly 1024 samples, 624 of which the next row uses again.
        work_.erase(work_.begin(), work_.begin() + static_cast<std::ptrdiff_t>(start));
    }
}

}  // namespace tavo::receiver
