#pragma once

// A radix-2 complex FFT of one fixed power-of-two size, for the receiver's spectra.

#include <complex>
#include <vector>

namespace tavo::receiver {

class Fft {
  public:
    explicit Fft(std::size_t size);

    // Transforms `data` (size() values) in place: X[k] = sum of x[n] e^(-2 pi i k n / N).
    void Forward(std::vector<std::complex<float>>& data) const;

    std::size_t size() const { return size_; }

  private:
    std::size_t size_;
    std::vector<std::size_t> bitReversed_;
    std::vector<std::complex<float>> twiddles_;
};

}  // namespace tavo::receiver
