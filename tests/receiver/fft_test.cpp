// The receiver's FFT against a plain DFT in double precision: every power of every size
// it is built for, on random blocks, a lone tone between bins and the two real-only bins.

#include "receiver/fft.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "support/param_name.h"

namespace tavo {
namespace {

// |X[k]|^2 for k = 0 to n/2, summed term by term.
std::vector<double> PlainDftPower(const std::vector<float>& x) {
    const std::size_t n = x.size();
    std::vector<double> power(n / 2 + 1);
    for (std::size_t k = 0; k <= n / 2; ++k) {
        std::complex<double> sum = 0.0;
        for (std::size_t i = 0; i < n; ++i)
            sum += double(x[i]) *
                   std::polar(1.0, -2.0 * std::numbers::pi * double(k * i % n) / double(n));
        power[k] = std::norm(sum);
    }
    return power;
}

enum class Block { kRandom, kToneBetweenBins, kDcAndNyquist };

struct FftCase {
    std::string name;
    std::size_t size;
    Block block;
};

std::vector<float> MakeBlock(const FftCase& c) {
    std::vector<float> x(c.size);
    std::mt19937 random(static_cast<unsigned>(c.size));
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    for (std::size_t i = 0; i < c.size; ++i) {
        switch (c.block) {
            case Block::kRandom:
                x[i] = uniform(random);
                break;
            case Block::kToneBetweenBins:
                x[i] = float(std::cos(2.0 * std::numbers::pi * (double(c.size) / 5.3) * double(i) /
                                          double(c.size) +
                                      0.4));
                break;
            case Block::kDcAndNyquist:
                x[i] = 0.25f + (i % 2 ? -1.0f : 1.0f);
                break;
        }
    }
    return x;
}

class FftTest : public testing::TestWithParam<FftCase> {};

TEST_P(FftTest, PowerMatchesAPlainDft) {
    const FftCase& c = GetParam();
    const std::vector<float> x = MakeBlock(c);
    receiver::Fft fft(c.size);
    std::vector<float> power(c.size / 2 + 1, -1.0f);

    fft.Power(x.data(), power.data());

    const std::vector<double> expected = PlainDftPower(x);
    const double peak = *std::max_element(expected.begin(), expected.end());
    // Single precision over log2(n) stages: errors of a few 1e-6 of the largest bin.
    for (std::size_t k = 0; k < expected.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(power[k], expected[k], 2e-5 * peak);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, FftTest,
    testing::Values(FftCase{"Random4", 4, Block::kRandom}, FftCase{"Random8", 8, Block::kRandom},
                    FftCase{"Random16", 16, Block::kRandom},
                    FftCase{"Random64", 64, Block::kRandom},
                    FftCase{"Random512", 512, Block::kRandom},
                    FftCase{"Random4096", 4096, Block::kRandom},
                    FftCase{"ToneBetweenBins1024", 1024, Block::kToneBetweenBins},
                    FftCase{"DcAndNyquist32", 32, Block::kDcAndNyquist}),
    testing_support::ParamName());

}  // namespace
}  // namespace tavo
