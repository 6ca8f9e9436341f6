// The receiver on keyed beacon audio: every frame of a short pass comes out exactly, in
// order, whatever the speed, tone, sample rate and grouping, and through each impairment a
// pass brings at a moderate SNR; noise and silence give nothing.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "beacon_keyer.h"
#include "receiver/cw_receiver.h"
#include "support/param_name.h"

namespace tavo {
namespace {

using testing_support::KeyerSettings;

std::vector<receiver::HeardFrame> Hear(const std::vector<float>& samples, double rate) {
    receiver::CwReceiver receiver(rate);
    receiver.Feed(samples.data(), samples.size());
    receiver.Finish();
    return receiver.TakeFrames();
}

struct PassCase {
    std::string name;
    KeyerSettings keyer;
    bool grouped = false;
};

KeyerSettings Keyer(int rate, double wpm, double toneHz, double snrDb) {
    KeyerSettings settings;
    settings.sampleRate = rate;
    settings.wpm = wpm;
    settings.toneHz = toneHz;
    settings.snrDb = snrDb;
    return settings;
}

PassCase Impaired(std::string name, void (*impair)(KeyerSettings&)) {
    PassCase row{std::move(name), Keyer(16000, 20, 1000, 0), false};
    impair(row.keyer);
    return row;
}

class PassTest : public testing::TestWithParam<PassCase> {};

TEST_P(PassTest, HearsEveryFrameExactlyAndInOrder) {
    const PassCase& c = GetParam();
    const auto frames = testing_support::RandomFrames(3, c.keyer.seed + 10);
    std::vector<std::string> lines;
    for (const std::string& frame : frames)
        lines.push_back(testing_support::BeaconLine(frame, c.grouped));
    const auto audio = testing_support::KeyBeacon(lines, c.keyer);

    const auto heard = Hear(audio.samples, c.keyer.sampleRate);

    ASSERT_EQ(heard.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(heard[i].letters, frames[i]);
        EXPECT_GE(heard[i].confidence, receiver::kDefaultMinConfidence);
        EXPECT_NEAR(heard[i].startSeconds, audio.lines[i].startSeconds, 0.03);
        EXPECT_NEAR(heard[i].wpm, c.keyer.wpm, 0.03 * c.keyer.wpm);
        if (c.keyer.driftHzPerSecond == 0.0) {
            EXPECT_NEAR(heard[i].toneHz, c.keyer.toneHz, 5.0);
        }
        if (c.keyer.noise && c.keyer.fadeDepthDb == 0.0) {
            EXPECT_NEAR(heard[i].snrDb, c.keyer.snrDb, 2.0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Passes, PassTest,
    testing::Values(
        PassCase{"Clean48kHz20Wpm", Keyer(48000, 20, 1000, 10), false},
        PassCase{"Grouped44k1Hz", Keyer(44100, 20, 1000, 10), true},
        PassCase{"Fast35WpmHighTone", Keyer(8000, 35, 3300, 6), false},
        PassCase{"Slow10WpmLowTone", Keyer(8000, 10, 300, 6), true},
        PassCase{"Rate96kHz25Wpm", Keyer(96000, 25, 1500, 3), false},
        PassCase{"WeakMinus6Db", Keyer(16000, 20, 800, -6), false},
        Impaired("Drift100HzPerSecond", [](KeyerSettings& k) { k.driftHzPerSecond = 100; }),
        Impaired("SlowFading", [](KeyerSettings& k) { k.fadeDepthDb = 6; }),
        Impaired("Jitter3Percent", [](KeyerSettings& k) { k.jitter = 0.03; }),
        Impaired("AgcSwing10Db", [](KeyerSettings& k) { k.agcSwingDb = 10; k.agcPeriodSeconds = 7; })),
    testing_support::ParamName());

struct QuietCase {
    std::string name;
    bool noise;
};

class QuietTest : public testing::TestWithParam<QuietCase> {};

TEST_P(QuietTest, HearsNoFrame) {
    KeyerSettings settings = Keyer(8000, 20, 1000, 0);
    settings.noise = GetParam().noise;
    settings.leadSeconds = 120.0;
    const auto audio = testing_support::KeyBeacon({}, settings);
    std::size_t confident = 0;
    for (const auto& frame : Hear(audio.samples, settings.sampleRate))
        confident += frame.confidence >= receiver::kDefaultMinConfidence;
    EXPECT_EQ(confident, 0u);
}

INSTANTIATE_TEST_SUITE_P(TwoMinutes, QuietTest,
                         testing::Values(QuietCase{"Noise", true}, QuietCase{"Silence", false}),
                         testing_support::ParamName());

}  // namespace
}  // namespace tavo
