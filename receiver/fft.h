#pragma once

// Power spectra of real blocks of one fixed power-of-two size, for the receiver's tone
// search: the block is packed into a complex FFT of half its size, which is then split
// into the real block's spectrum.

#include <cstddef>
#include <vector>

namespace tavo::receiver {

class Fft {
  public:
    // `size`: samples in a block, a power of two of at least 4.
    explicit Fft(std::size_t size);

    // |X[k]|^2 for k = 0 to size/2 of X[k] = sum of x[n] e^(-2 pi i k n / size), into
    // `power` (size/2 + 1 values).
    void Power(const float* samples, float* power);

    std::size_t size() const { return size_; }

  private:
    std::size_t size_;
    std::size_t half_;
    std::vector<std::size_t> bitReversed_;
    std::vector<float> stageCos_, stageSin_;  // every stage's twiddles, one after another
    std::vector<float> splitCos_, splitSin_;  // e^(-2 pi i k / size) for the split
    std::vector<float> re_, im_;
};

}  // namespace tavo::receiver
