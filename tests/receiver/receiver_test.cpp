// The receiver on keyed beacon audio: every frame of a short pass comes out exactly, in
// order, whatever the speed, tone, sample rate and grouping, and through each impairment a
// pass brings at a moderate SNR; noise and silence give nothing.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "beacon_keyer.h"
#include "receiver/audio_source.h"
#include "receiver/cw_receiver.h"
#include "receiver/hear_whole.h"
#include "support/param_name.h"

namespace tavo {
namespace {

using testing_support::KeyerSettings;

using testing_support::Hear;

// What shares the band with the beacon, at the beacon's key-down power.
enum class Beside {
    kNothing,
    kStation,       // another station's text at another speed, 150 Hz above it
    kNoisyChannel,  // a stereo recording: the other side holds another receiver's noise
};

struct PassCase {
    std::string name;
    KeyerSettings keyer;
    bool grouped = false;
    Beside beside = Beside::kNothing;
};

// A failing row shows by its name rather than as the bytes of its settings.
void PrintTo(const PassCase& row, std::ostream* out) {
    *out << row.name;
}

KeyerSettings Keyer(int rate, double wpm, double toneHz, double snrDb) {
    KeyerSettings settings;
    settings.sampleRate = rate;
    settings.wpm = wpm;
    settings.toneHz = toneHz;
    settings.snrDb = snrDb;
    return settings;
}

KeyerSettings Drifting(KeyerSettings keyer, double hzPerSecond) {
    keyer.driftHzPerSecond = hzPerSecond;
    return keyer;
}

PassCase Seeded(std::string name, KeyerSettings keyer, std::uint64_t seed) {
    keyer.seed = seed;
    return PassCase{std::move(name), keyer, false};
}

PassCase Impaired(std::string name, void (*impair)(KeyerSettings&)) {
    PassCase row{std::move(name), Keyer(16000, 20, 1000, 0), false};
    impair(row.keyer);
    return row;
}

// At an amplitude that leaves room for what is beside it and the noise under full scale.
PassCase Shared(std::string name, Beside beside, double snrDb) {
    PassCase row{std::move(name), Keyer(16000, 20, 1000, snrDb), false, beside};
    row.keyer.amplitude = 0.1;
    return row;
}

// Gaussian noise of the SNR asked for against a tone of amplitude `amplitude`: key-down
// tone power over the noise in 2500 Hz.
double NoiseDeviation(double amplitude, const KeyerSettings& k) {
    const double snr = std::pow(10.0, k.snrDb / 10.0);
    return std::sqrt(amplitude * amplitude / 2.0 / snr / (2500.0 / (k.sampleRate / 2.0)));
}

// Another station's plain text, keyed on and on, with no call sign of the beacon in it.
std::vector<float> OtherStation(const KeyerSettings& beacon, std::size_t length) {
    KeyerSettings station = beacon;
    station.noise = false;
    station.wpm = beacon.wpm * 0.8;
    station.toneHz = beacon.toneHz + 150.0;
    station.leadSeconds = 0.0;
    station.lineGapSeconds = 0.5;
    station.seed = beacon.seed + 1;
    std::vector<std::string> lines;
    for (int i = 0; i < 20; ++i)
        lines.push_back("CQ CQ DE OK2XYZ OK2XYZ PSE K TNX FER QSO 73");
    auto samples = testing_support::KeyBeacon(lines, station).samples;
    samples.resize(length, 0.0f);
    return samples;
}

void WriteStereoWav(const std::string& path, const std::vector<float>& left,
                    const std::vector<float>& right, int rate) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    const auto put = [&](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            std::fputc(static_cast<int>((value >> (8 * i)) & 0xFF), file);
    };
    const auto dataBytes = static_cast<std::uint32_t>(left.size() * 4);
    std::fputs("RIFF", file);
    put(36 + dataBytes, 4);
    std::fputs("WAVEfmt ", file);
    put(16, 4);
    put(1, 2);  // PCM
    put(2, 2);  // channels
    put(static_cast<std::uint32_t>(rate), 4);
    put(static_cast<std::uint32_t>(rate * 4), 4);
    put(4, 2);
    put(16, 2);
    std::fputs("data", file);
    put(dataBytes, 4);
    for (std::size_t i = 0; i < left.size(); ++i) {
        for (float x : {left[i], right[i]}) {
            const auto value =
                static_cast<std::int16_t>(std::lround(std::clamp(x, -1.0f, 1.0f) * 32767.0f));
            put(static_cast<std::uint16_t>(value), 2);
        }
    }
    ASSERT_EQ(std::fclose(file), 0);
}

std::vector<float> ReadRecording(const std::string& path) {
    std::string error;
    auto source = receiver::OpenRecording(path, error);
    EXPECT_NE(source, nullptr) << error;
    std::vector<float> samples(1 << 16), all;
    if (source) {
        while (std::size_t n = source->Read(samples.data(), samples.size()))
            all.insert(all.end(), samples.begin(),
                       samples.begin() + static_cast<std::ptrdiff_t>(n));
    }
    return all;
}

// The beacon with what shares the band with it and the noise, as the receiver gets it.
std::vector<float> BandWithBeacon(const PassCase& c, const std::vector<float>& beacon) {
    // The keyer without noise keys at its highest amplitude.
    const double amplitude = c.keyer.amplitude;
    const double sigma = NoiseDeviation(amplitude, c.keyer);
    std::mt19937_64 random(c.keyer.seed + 77);
    std::normal_distribution<double> noise(0.0, sigma);
    std::vector<float> band = beacon;
    const std::vector<float> station =
        c.beside == Beside::kStation ? OtherStation(c.keyer, band.size()) : std::vector<float>{};
    for (std::size_t i = 0; i < band.size(); ++i) {
        double x = band[i] + noise(random);
        if (c.beside == Beside::kStation)
            x += station[i];
        band[i] = static_cast<float>(x);
    }
    if (c.beside != Beside::kNoisyChannel)
        return band;
    std::vector<float> other(band.size());
    for (float& x : other)
        x = static_cast<float>(noise(random));
    const auto path = std::filesystem::temp_directory_path() /
                      ("receiver_test_stereo_" + std::to_string(c.keyer.seed) + ".wav");
    WriteStereoWav(path.string(), band, other, c.keyer.sampleRate);
    auto read = ReadRecording(path.string());
    std::filesystem::remove(path);
    return read;
}

class PassTest : public testing::TestWithParam<PassCase> {};

TEST_P(PassTest, HearsEveryFrameExactlyAndInOrder) {
    const PassCase& c = GetParam();
    const auto frames = testing_support::RandomFrames(3, c.keyer.seed + 10);
    std::vector<std::string> lines;
    for (const std::string& frame : frames)
        lines.push_back(testing_support::BeaconLine(frame, c.grouped));
    KeyerSettings keyer = c.keyer;
    keyer.noise = keyer.noise && c.beside == Beside::kNothing;
    const auto audio = testing_support::KeyBeacon(lines, keyer);
    const auto samples =
        c.beside == Beside::kNothing ? audio.samples : BandWithBeacon(c, audio.samples);

    const auto heard = Hear(samples, c.keyer.sampleRate);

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
    testing::Values(PassCase{"Clean48kHz20Wpm", Keyer(48000, 20, 1000, 10), false},
                    PassCase{"Grouped44k1Hz", Keyer(44100, 20, 1000, 10), true},
                    PassCase{"Fast35WpmHighTone", Keyer(8000, 35, 3300, 6), false},
                    PassCase{"Slow10WpmLowTone", Keyer(8000, 10, 300, 6), true},
                    // A word gap at 10 WPM empties the spectrum's average for a moment; on
                    // this pass another tracker used to take the tone as the next letter
                    // began, and the frame's letters were read half on noise.
                    Seeded("Slow10WpmKeepsItsToneThroughWordGaps", Keyer(8000, 10, 1000, 0), 2),
                    PassCase{"Rate96kHz25Wpm", Keyer(96000, 25, 1500, 3), false},
                    PassCase{"WeakMinus6Db", Keyer(16000, 20, 800, -6), false},
                    Impaired("Drift100HzPerSecond",
                             [](KeyerSettings& k) { k.driftHzPerSecond = 100; }),
                    // At 10 WPM the tracker strays onto the noise in a word gap and comes
                    // back; at the steepest Doppler on 70 cm the tone it comes back to has
                    // drifted by up to a hundred hertz since the last mark. That is no jump
                    // to another tone.
                    Seeded("Slow10WpmSteepDrift", Drifting(Keyer(8000, 10, 1000, 0), 135), 4),
                    Impaired("SlowFading", [](KeyerSettings& k) { k.fadeDepthDb = 6; }),
                    Impaired("Jitter3Percent", [](KeyerSettings& k) { k.jitter = 0.03; }),
                    Impaired("AgcSwing10Db",
                             [](KeyerSettings& k) {
                                 k.agcSwingDb = 10;
                                 k.agcPeriodSeconds = 7;
                             }),
                    Shared("OtherStation150HzAway", Beside::kStation, 0),
                    Shared("StereoWithNoiseOnTheOtherSide", Beside::kNoisyChannel, -7)),
    testing_support::ParamName());

struct QuietCase {
    std::string name;
    bool noise;
};

void PrintTo(const QuietCase& row, std::ostream* out) {
    *out << row.name;
}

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
