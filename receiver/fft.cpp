/*
 * Computes power spectra with an in-place radix-2 transform whose tables are all built in the
 * constructor, so a call to Power does no trigonometry and no allocation. Power scatters the block
 * into re_ and im_, runs the butterfly stages there and writes the squared magnitudes out. As
 * those two buffers are members, one object can't serve two calls at once.
 */
#include "receiver/fft.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace tavo::receiver {

Fft::Fft(std::size_t size)
    : size_(size), half_(size / 2), bitReversed_(half_), re_(half_), im_(half_) {
    // Becomes log2(half_), the width of the index to reverse: a size of 512 gives half_ 256 and 8
    // bits, so index 3 maps to 192.
    std::size_t bits = 0;
    while ((std::size_t{1} << bits) < half_)
        ++bits;
    for (std::size_t i = 0; i < half_; ++i) {
        std::size_t reversed = 0;
        for (std::size_t b = 0; b < bits; ++b)
            reversed |= ((i >> b) & 1u) << (bits - 1 - b);
        bitReversed_[i] = reversed;
    }
    // Each stage appends span / 2 factors, shortest span first. Power walks the tables in this
    // same order, so the two loops must change together.
    for (std::size_t span = 2; span <= half_; span *= 2) {
        for (std::size_t j = 0; j < span / 2; ++j) {
            const double angle = -2.0 * std::numbers::pi * double(j) / double(span);
            stageCos_.push_back(static_cast<float>(std::cos(angle)));
            stageSin_.push_back(static_cast<float>(std::sin(angle)));
        }
    }
    for (std::size_t k = 0; k <= half_; ++k) {
        const double angle = -2.0 * std::numbers::pi * double(k) / double(size);
        splitCos_.push_back(static_cast<float>(std::cos(angle)));
        splitSin_.push_back(static_cast<float>(std::sin(angle)));
    }
}

void Fft::Power(const float* samples, float* power) {
    // z[n] = x[2n] + i x[2n+1], in bit-reversed order.
    for (std::size_t n = 0; n < half_; ++n) {
        re_[bitReversed_[n]] = samples[2 * n];
        im_[bitReversed_[n]] = samples[2 * n + 1];
    }
    float* re = re_.data();
    float* im = im_.data();
    const float* wc = stageCos_.data();
    const float* ws = stageSin_.data();
    for (std::size_t span = 2; span <= half_; span *= 2) {
        const std::size_t step = span / 2;
        for (std::size_t start = 0; start < half_; start += span) {
            float* ra = re + start;
            float* ia = im + start;
            float* rb = re + start + step;
            float* ib = im + start + step;
            for (std::size_t j = 0; j < step; ++j) {
                // The product is held in temporaries because both halves are overwritten; rb and
                // ib come first, while ra and ia still hold their old values.
                const float tr = wc[j] * rb[j] - ws[j] * ib[j];
                const float ti = wc[j] * ib[j] + ws[j] * rb[j];
                rb[j] = ra[j] - tr;
                ib[j] = ia[j] - ti;
                ra[j] += tr;
                ia[j] += ti;
            }
        }
        wc += step;
        ws += step;
    }
    // X[k] = (Z[k] + conj Z[M-k]) / 2 - i e^(-2 pi i k / N) (Z[k] - conj Z[M-k]) / 2.
    for (std::size_t k = 0; k <= half_; ++k) {
        // Both ends wrap to Z[0]: k = 0 yields (re + im)^2 and k = half_, where the factor is -1,
        // yields (re - im)^2.
        const std::size_t a = k % half_, b = (half_ - k) % half_;
        const float evenRe = 0.5f * (re[a] + re[b]), evenIm = 0.5f * (im[a] - im[b]);
        const float oddRe = 0.5f * (im[a] + im[b]), oddIm = -0.5f * (re[a] - re[b]);
        const float c = splitCos_[k], s = splitSin_[k];
        const float xr = evenRe + c * oddRe - s * oddIm;
        const float xi = evenIm + c * oddIm + s * oddRe;
        power[k] = xr * xr + xi * xi;
    }
}

}  // namespace tavo::receiver
