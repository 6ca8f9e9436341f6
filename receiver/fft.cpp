#include "receiver/fft.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace tavo::receiver {

Fft::Fft(std::size_t size) : size_(size), bitReversed_(size), twiddles_(size / 2) {
    std::size_t bits = 0;
    while ((std::size_t{1} << bits) < size)
        ++bits;
    for (std::size_t i = 0; i < size; ++i) {
        std::size_t reversed = 0;
        for (std::size_t b = 0; b < bits; ++b)
            reversed |= ((i >> b) & 1u) << (bits - 1 - b);
        bitReversed_[i] = reversed;
    }
    for (std::size_t k = 0; k < size / 2; ++k) {
        const double angle = -2.0 * std::numbers::pi * double(k) / double(size);
        twiddles_[k] = {static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle))};
    }
}

void Fft::Forward(std::vector<std::complex<float>>& data) const {
    for (std::size_t i = 0; i < size_; ++i) {
        if (i < bitReversed_[i])
            std::swap(data[i], data[bitReversed_[i]]);
    }
    for (std::size_t half = 1; half < size_; half *= 2) {
        const std::size_t stride = size_ / (2 * half);
        for (std::size_t start = 0; start < size_; start += 2 * half) {
            for (std::size_t k = 0; k < half; ++k) {
                const std::complex<float> w = twiddles_[k * stride];
                const std::complex<float> b = data[start + k + half];
                // Written out: the library's operator* checks for infinities on every call.
                const std::complex<float> odd{w.real() * b.real() - w.imag() * b.imag(),
                                              w.real() * b.imag() + w.imag() * b.real()};
                data[start + k + half] = data[start + k] - odd;
                data[start + k] += odd;
            }
        }
    }
}

}  // namespace tavo::receiver
