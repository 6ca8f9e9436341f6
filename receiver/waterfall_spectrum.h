#pragma once

// Rows of a waterfall display: the power spectrum of the audio from 200 to 3500 Hz, a
// fixed number of times a second, in decibels. It works on its own copy of the samples
// at the receiver's work rate, so a display never waits on the decoder or changes it.

#include <cstdint>
#include <vector>

#include "receiver/fft.h"
#include "receiver/resampler.h"

namespace tavo::receiver {

class WaterfallSpectrum {
  public:
    // Bin spacing of a row: 8000 Hz over 1024 points.
    static constexpr double kBinHz = 7.8125;
    // Rows per second of audio.
    static constexpr int kRowsPerSecond = 20;

    // `sampleRate`: samples per second of the input, 8000 to 96000.
    explicit WaterfallSpectrum(double sampleRate);

    // Frequency of a row's first value, Hz (the bin at or below 200 Hz), and the number of
    // values in each row (up to the bin at or above 3500 Hz).
    double FirstHz() const;
    int RowSize() const { return lastBin_ - firstBin_ + 1; }

    // Takes the next mono samples (full scale +-1) and appends one row per 1/20 s they
    // complete, each RowSize() values of power in dB relative to a full-scale sine.
    void Feed(const float* samples, std::size_t count, std::vector<std::vector<float>>& rows);

  private:
    static constexpr int kFftSize = 1024;
    static constexpr int kHop = 8000 / kRowsPerSecond;

    Resampler resampler_;
    Fft fft_;
    std::vector<float> window_;
    float fullScaleSine_ = 1.0f;  // power of a full-scale sine's peak bin
    int firstBin_;
    int lastBin_;
    std::vector<float> work_;  // work-rate samples, the latest kFftSize kept
    std::vector<float> fresh_;
    std::vector<float> windowed_;
    std::vector<float> power_;
    int sinceLastRow_ = 0;
};

}  // namespace tavo::receiver
