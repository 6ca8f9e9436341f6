#pragma once

// Brings samples of any rate from 8 to 96 kHz to the receiver's work rate: a windowed-sinc
// low-pass (Kaiser window) evaluated at each output instant, so any ratio works, 44.1 kHz
// as well as 48 kHz. Output sample k stands for input time k / work rate exactly: the
// filter is symmetric and adds no delay to time stamps.

#include <cstdint>
#include <vector>

namespace tavo::receiver {

class Resampler {
  public:
    explicit Resampler(double inputRate);

    // Takes the next input samples and appends every output sample they complete.
    void Process(const float* samples, std::size_t count, std::vector<float>& out);

  private:
    static constexpr int kPhases = 256;

    bool passThrough_ = false;
    double step_ = 1.0;  // input samples per output sample
    int halfTaps_ = 0;
    std::vector<float> kernel_;      // kPhases + 1 rows of 2 * halfTaps_ taps
    std::vector<float> pending_;     // input samples still needed
    std::int64_t pendingStart_ = 0;  // input index of pending_[0]
    std::int64_t produced_ = 0;      // output samples so far
};

}  // namespace tavo::receiver
