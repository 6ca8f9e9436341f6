// The resampler to the 8 kHz work rate: tones above the new Nyquist come out at least the
// designed 45 dB down, tones in the pass band come out at their level and phase, and an
// impulse stays where it was: the filter adds no delay.

#include "receiver/resampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "receiver/receiver_timing.h"
#include "support/param_name.h"

namespace tavo {
namespace {

constexpr double kWorkRate = receiver::kWorkRate;
// What the filter is built for: flat to 3500 Hz, 45 dB down from 4500 Hz.
constexpr double kPassEdgeHz = 3500.0;
constexpr double kStopEdgeHz = 4500.0;
constexpr double kStopBandDb = 45.0;
// Seconds of tone; the first and last tenth hold the filter's run-in and are not measured.
constexpr double kToneSeconds = 0.5;

std::vector<float> Resample(const std::vector<float>& in, double rate) {
    receiver::Resampler resampler(rate);
    std::vector<float> out;
    resampler.Process(in.data(), in.size(), out);
    return out;
}

std::vector<float> Tone(double hz, double rate, double phase) {
    std::vector<float> x(static_cast<std::size_t>(kToneSeconds * rate));
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = float(std::sin(2.0 * std::numbers::pi * hz * double(i) / rate + phase));
    return x;
}

// The steady middle of the output: whole samples away from either end.
std::pair<std::size_t, std::size_t> Middle(std::size_t size) {
    return {size / 10, size - size / 10};
}

struct RateCase {
    std::string name;
    double rate;
};

const auto kRates = testing::Values(RateCase{"From11025Hz", 11025}, RateCase{"From16kHz", 16000},
                                    RateCase{"From22050Hz", 22050}, RateCase{"From44100Hz", 44100},
                                    RateCase{"From48kHz", 48000}, RateCase{"From96kHz", 96000});

class ResamplerTest : public testing::TestWithParam<RateCase> {};

TEST_P(ResamplerTest, TonesAboveTheNewNyquistStayBelowTheStopBand) {
    const double rate = GetParam().rate;
    const double floor = std::pow(10.0, -kStopBandDb / 20.0);
    for (double hz = kStopEdgeHz; hz < rate / 2.0; hz += std::max(250.0, rate / 40.0)) {
        SCOPED_TRACE(hz);
        const auto out = Resample(Tone(hz, rate, 0.3), rate);
        const auto [first, last] = Middle(out.size());
        double peak = 0.0;
        for (std::size_t i = first; i < last; ++i)
            peak = std::max(peak, double(std::abs(out[i])));
        EXPECT_LT(peak, floor);
    }
}

TEST_P(ResamplerTest, PassBandTonesKeepTheirLevelAndPhase) {
    const double rate = GetParam().rate;
    for (double hz : {200.0, 700.0, 1000.0, 1900.0, 2700.0, kPassEdgeHz}) {
        SCOPED_TRACE(hz);
        const auto out = Resample(Tone(hz, rate, 0.7), rate);
        const auto [first, last] = Middle(out.size());
        double worst = 0.0;
        for (std::size_t k = first; k < last; ++k) {
            // Output sample k stands for time k / work rate exactly.
            const double expected =
                std::sin(2.0 * std::numbers::pi * hz * double(k) / kWorkRate + 0.7);
            worst = std::max(worst, std::abs(out[k] - expected));
        }
        // Ripple of the stop band's depth (0.6 %) and the 1/256-sample phase grid.
        EXPECT_LT(worst, 0.01);
    }
}

TEST_P(ResamplerTest, AnImpulseStaysAtItsTime) {
    const double rate = GetParam().rate;
    // An input instant that is also an output instant at every rate: 1 s.
    std::vector<float> in(static_cast<std::size_t>(2.0 * rate), 0.0f);
    in[static_cast<std::size_t>(rate)] = 1.0f;
    const auto out = Resample(in, rate);
    const auto at = static_cast<std::size_t>(kWorkRate);
    ASSERT_GT(out.size(), at + 1);
    const auto peak = std::max_element(out.begin(), out.end()) - out.begin();
    EXPECT_EQ(static_cast<std::size_t>(peak), at);
    // Symmetric about it: a linear-phase filter centred on the instant.
    for (std::size_t d = 1; d < 8; ++d)
        EXPECT_NEAR(out[at - d], out[at + d], 1e-4f) << d;
}

INSTANTIATE_TEST_SUITE_P(Rates, ResamplerTest, kRates, testing_support::ParamName());

TEST(ResamplerPassThroughTest, TheWorkRateComesOutUnchanged) {
    const auto in = Tone(1234.0, kWorkRate, 0.1);
    EXPECT_EQ(Resample(in, kWorkRate), in);
}

}  // namespace
}  // namespace tavo
