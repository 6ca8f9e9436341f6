#pragma once

// The recent baseband frames, kept so that any span of them can be summed coherently in
// constant time: the matched filter of a Morse element of any length and speed.

#include <complex>
#include <cstdint>
#include <vector>

#include "receiver/front_end.h"

namespace tavo::receiver {

class BasebandHistory {
  public:
    void Append(const BasebandFrame& frame);

    // Frame numbers held: [Begin(), End()).
    std::int64_t Begin() const { return begin_; }
    std::int64_t End() const { return begin_ + static_cast<std::int64_t>(tones_.size()); }

    // Energy of frames [from, from + length) summed coherently, divided by `length`:
    // noise alone gives 1 on average (exponentially distributed), a tone of power P per
    // frame adds about P * length.
    double SpanEnergy(std::int64_t from, int length) const {
        const std::complex<double> sum = prefix_[Index(from + length)] - prefix_[Index(from)];
        return (sum.real() * sum.real() + sum.imag() * sum.imag()) / length;
    }

    // Frames [from, from + length) summed coherently.
    std::complex<double> SpanSum(std::int64_t from, int length) const {
        return prefix_[Index(from + length)] - prefix_[Index(from)];
    }

    // One frame's value.
    std::complex<double> Frame(std::int64_t frame) const {
        return prefix_[Index(frame + 1)] - prefix_[Index(frame)];
    }

    float Tone(std::int64_t frame) const { return tones_[Index(frame)]; }

    // Forgets frames before `frame`.
    void DropBefore(std::int64_t frame);

  private:
    std::size_t Index(std::int64_t frame) const { return static_cast<std::size_t>(frame - begin_); }

    std::int64_t begin_ = 0;
    std::vector<std::complex<double>> prefix_{std::complex<double>{}};  // sums up to each frame
    std::vector<float> tones_;
};

}  // namespace tavo::receiver
