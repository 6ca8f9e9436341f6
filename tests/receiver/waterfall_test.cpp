// The waterfall's rows: how many, where a tone shows and how strong; and the tone the
// receiver reports while it follows a pass.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "beacon_keyer.h"
#include "receiver/cw_receiver.h"
#include "receiver/waterfall_spectrum.h"
#include "support/param_name.h"

namespace tavo::receiver {
namespace {

struct SineCase {
    const char* name;
    int sampleRate;
    double hz;
    double amplitude;
    friend void PrintTo(const SineCase& row, std::ostream* out) { *out << row.name; }
};

class WaterfallTest : public testing::TestWithParam<SineCase> {};

TEST_P(WaterfallTest, ShowsASineWhereAndAsStrongAsItIs) {
    const SineCase& row = GetParam();
    std::vector<float> samples(static_cast<std::size_t>(row.sampleRate) * 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<float>(
            row.amplitude * std::sin(2.0 * std::numbers::pi * row.hz * double(i) / row.sampleRate));
    WaterfallSpectrum spectrum(row.sampleRate);
    std::vector<std::vector<float>> rows;
    // Odd blocks, as a sound card hands them over.
    for (std::size_t at = 0; at < samples.size(); at += 777)
        spectrum.Feed(samples.data() + at, std::min<std::size_t>(777, samples.size() - at), rows);

    ASSERT_NEAR(static_cast<double>(rows.size()), 2 * WaterfallSpectrum::kRowsPerSecond, 1.0);
    const std::vector<float>& last = rows.back();
    ASSERT_EQ(static_cast<int>(last.size()), spectrum.RowSize());
    EXPECT_LE(spectrum.FirstHz(), 200.0);
    EXPECT_GE(spectrum.FirstHz() + (spectrum.RowSize() - 1) * WaterfallSpectrum::kBinHz, 3500.0);
    const auto peak = std::max_element(last.begin(), last.end());
    const double peakHz =
        spectrum.FirstHz() + double(peak - last.begin()) * WaterfallSpectrum::kBinHz;
    EXPECT_NEAR(peakHz, row.hz, WaterfallSpectrum::kBinHz);
    // A Hann window loses up to 1.4 dB between bins.
    EXPECT_NEAR(*peak, 20.0 * std::log10(row.amplitude), 1.6);
    EXPECT_LT(last.front(), *peak - 60.0f);
}

INSTANTIATE_TEST_SUITE_P(Sines, WaterfallTest,
                         testing::Values(SineCase{"FullScaleAt48kHz", 48000, 1000.0, 1.0},
                                         SineCase{"QuietHighToneAt44k1", 44100, 3300.0, 0.01},
                                         SineCase{"LowToneAtTheWorkRate", 8000, 300.0, 0.25}),
                         testing_support::ParamName{});

TEST(ReceiverTone, FollowsTheToneOfAPass) {
    testing_support::KeyerSettings settings;
    settings.toneHz = 1730.0;
    settings.snrDb = 0.0;
    const auto audio = testing_support::KeyBeacon({"QZ0SAT ABCDEFGHIJK"}, settings);
    CwReceiver receiver(settings.sampleRate);
    EXPECT_EQ(receiver.ToneHz(), 0.0);
    // Up to the middle of the line, while the key goes up and down.
    receiver.Feed(audio.samples.data(), audio.samples.size() / 2);
    EXPECT_NEAR(receiver.ToneHz(), settings.toneHz, 5.0);
    // After the pass, in noise and then in the silence of a stopped stream, the tone
    // marked stays where the beacon was.
    receiver.Feed(audio.samples.data() + audio.samples.size() / 2,
                  audio.samples.size() - audio.samples.size() / 2);
    const std::vector<float> silence(static_cast<std::size_t>(10 * settings.sampleRate), 0.0f);
    receiver.Feed(silence.data(), silence.size());
    EXPECT_NEAR(receiver.ToneHz(), settings.toneHz, 5.0);
}

}  // namespace
}  // namespace tavo::receiver
