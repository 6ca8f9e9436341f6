// The receiver through the channel a real pass brings, one row per kind of trouble at a
// moderate level: other CW with no beacon in it gives no frame worth showing, and through
// each impairment most frames come out right while none comes out wrong above the default
// confidence bar. The full matrix at many levels is in bench/receiver_matrix.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "beacon_keyer.h"
#include "receiver/audio_source.h"
#include "receiver/cw_receiver.h"
#include "simulated_pass.h"
#include "support/param_name.h"
#include "support/temp_dir.h"

namespace tavo {
namespace {

using testing_support::PassPlan;
using testing_support::TrafficKind;

// Below this a frame is not shown to anyone; other CW must stay under it.
constexpr double kShownBar = 0.5;
// The work rate: the rows cost no resampling, so they stay quick under the sanitizers.
constexpr double kRate = 8000.0;

// Hears a mono pass directly and a stereo one through a WAV file, as the tool opens it.
std::vector<receiver::HeardFrame> Hear(const testing_support::SimulatedAudio& audio,
                                       const testing_support::TempDir& dir) {
    std::vector<float> mono = audio.samples;
    double rate = audio.sampleRate;
    if (audio.channels > 1) {
        const std::string path = dir.File("stereo.wav");
        EXPECT_TRUE(
            testing_support::WriteWav(path, audio.samples, int(audio.sampleRate), audio.channels));
        std::string error;
        auto source = receiver::OpenRecording(path, error);
        EXPECT_TRUE(source) << error;
        if (!source)
            return {};
        rate = source->SampleRate();
        mono.clear();
        std::vector<float> block(4096);
        while (std::size_t n = source->Read(block.data(), block.size()))
            mono.insert(mono.end(), block.begin(), block.begin() + std::ptrdiff_t(n));
    }
    receiver::CwReceiver receiver(rate);
    receiver.Feed(mono.data(), mono.size());
    receiver.Finish();
    return receiver.TakeFrames();
}

PassPlan Plan(std::uint64_t seed, double snrDb) {
    PassPlan plan;
    plan.sampleRate = kRate;
    plan.seed = seed;
    plan.channel.snrDb = snrDb;
    return plan;
}

// ---- Other CW, no beacon ----

struct TrafficCase {
    std::string name;
    PassPlan plan;
};

TrafficCase Traffic(std::string name, TrafficKind kind, double wpm, double snrDb, std::size_t lines,
                    std::uint64_t seed) {
    PassPlan plan = Plan(seed, snrDb);
    plan.frames = 0;
    plan.traffic = kind;
    plan.trafficLines = lines;
    plan.gap = {0.0, 1.0};
    plan.timing.wpm = wpm;
    return {std::move(name), plan};
}

void PrintTo(const TrafficCase& row, std::ostream* out) {
    *out << row.name;
}

class OtherCwTest : public testing::TestWithParam<TrafficCase> {};

TEST_P(OtherCwTest, GivesNoFrameWorthShowing) {
    testing_support::TempDir dir;
    PassPlan plan = GetParam().plan;
    plan.scratchDir = dir.Path().string();
    const auto audio = testing_support::MakePass(plan);
    ASSERT_FALSE(audio.samples.empty());

    for (const auto& frame : Hear(audio, dir)) {
        EXPECT_LT(frame.confidence, kShownBar)
            << frame.letters << " at " << frame.startSeconds << " s";
    }
}

INSTANTIATE_TEST_SUITE_P(
    NoBeacon, OtherCwTest,
    testing::Values(Traffic("PlainEnglish20WpmClean", TrafficKind::kPlainEnglish, 20, 10, 2, 101),
                    Traffic("PlainEnglish13WpmAt0dB", TrafficKind::kPlainEnglish, 13, 0, 2, 102),
                    Traffic("MixedQsoTraffic", TrafficKind::kMixed, 22, 6, 4, 103),
                    Traffic("LookAlikeCallSigns", TrafficKind::kLookAlikeCalls, 20, 10, 6, 104),
                    Traffic("OtherSatelliteBeacon", TrafficKind::kSatelliteBeacon, 13, 1, 2, 105),
                    [] {
                        TrafficCase row = Traffic("PlainEnglishByEbook2cw",
                                                  TrafficKind::kPlainEnglish, 20, 10, 2, 106);
                        row.plan.ebook2cw = true;
                        row.plan.ebook.blankLines = false;
                        return row;
                    }()),
    testing_support::ParamName());

// ---- The beacon through each impairment ----

struct ImpairmentCase {
    std::string name;
    PassPlan plan;
    std::size_t minRight;  // of the beacon lines sent
};

// Four frames, two seconds apart unless the row says otherwise.
ImpairmentCase Impaired(std::string name, double snrDb, std::size_t minRight,
                        void (*impair)(PassPlan&), std::uint64_t seed) {
    PassPlan plan = Plan(seed, snrDb);
    plan.frames = 4;
    impair(plan);
    return {std::move(name), plan, minRight};
}

void PrintTo(const ImpairmentCase& row, std::ostream* out) {
    *out << row.name;
}

class ImpairmentTest : public testing::TestWithParam<ImpairmentCase> {};

TEST_P(ImpairmentTest, MostFramesRightAndNoneWrongAboveTheBar) {
    const ImpairmentCase& c = GetParam();
    testing_support::TempDir dir;
    PassPlan plan = c.plan;
    plan.scratchDir = dir.Path().string();
    const auto audio = testing_support::MakePass(plan);
    ASSERT_EQ(testing_support::BeaconCount(audio.lines), plan.frames);

    std::size_t right = 0;
    for (const auto& frame : Hear(audio, dir)) {
        const bool sent = testing_support::SentNear(audio.lines, frame.letters, frame.startSeconds);
        if (sent && frame.confidence >= receiver::kDefaultMinConfidence)
            ++right;
        if (!sent) {
            EXPECT_LT(frame.confidence, receiver::kDefaultMinConfidence)
                << "wrong frame " << frame.letters << " at " << frame.startSeconds << " s";
        }
    }
    EXPECT_GE(right, c.minRight);
}

// A hand's uneven fist: short dahs, 12 % jitter and a speed that wanders 10 %.
void UnevenHand(PassPlan& p) {
    p.timing.jitter = 0.12;
    p.timing.dahDitRatio = 2.5;
    p.timing.speedWander = 0.1;
}

// A hand's timing alone: 8 % jitter.
void JitteryHand(PassPlan& p) {
    p.timing.jitter = 0.08;
}

// A heavy fist: long dahs, a heavy weight and 15 % jitter, its element gaps 0.7 units.
void HeavyFist(PassPlan& p) {
    p.timing.jitter = 0.15;
    p.timing.dahDitRatio = 4.0;
    p.timing.weight = 0.3;
}

void JitteryHandTenFrames(PassPlan& p) {
    JitteryHand(p);
    p.frames = 10;
}

// Rows named NeverWrong ask only that no frame comes out wrong above the bar: under those
// conditions the receiver still misses most frames, and how many it copies is measured by
// bench/receiver_matrix over many more frames than a test can afford.
INSTANTIATE_TEST_SUITE_P(
    Channel, ImpairmentTest,
    testing::Values(
        Impaired(
            "SlowQsbNeverWrong", -3, 0, [](PassPlan& p) { p.channel.fading.qsbDepth = 0.6; }, 201),
        Impaired(
            "RicianFadingNeverWrong", 3, 0, [](PassPlan& p) { p.channel.fading.scatter = true; },
            202),
        Impaired(
            "FastRayleighFadingNeverWrong", 6, 0,
            [](PassPlan& p) {
                p.channel.fading.scatter = true;
                p.channel.fading.ricianK = 0.0;
                p.channel.fading.dopplerSpreadHz = 1.0;
            },
            203),
        // The nulls stay 18 dB down, their marks far above the noise: the strength is followed
        // into them.
        Impaired(
            "SpinFading", 10, 4, [](PassPlan& p) { p.channel.fading.spinNullDb = 18; }, 204),
        Impaired(
            "SecondStation150Hz", 3, 3, [](PassPlan& p) { p.channel.station.present = true; }, 205),
        Impaired(
            "Carrier50Hz", 0, 3,
            [](PassPlan& p) {
                p.channel.carriers = {testing_support::Carrier{50, 0}};
            },
            206),
        Impaired(
            "ClicksUnderPumpingAgc", -3, 3,
            [](PassPlan& p) {
                p.channel.clicksPerSecond = 30;
                p.channel.clickLevel = 30;
                p.channel.crashesPerSecond = 0.3;
                p.channel.ssbFilter = true;
                p.channel.agc = true;
            },
            207),
        Impaired("HandKeyingNeverWrong", 3, 0, UnevenHand, 208),
        Impaired(
            "ChirpNeverWrong", 0, 0, [](PassPlan& p) { p.channel.chirpHz = 150; }, 209),
        // Strong, the same keying and chirp are read from the envelope's spans. A hand
        // copies nine frames in ten or more (bench/receiver_matrix): three of these four must.
        Impaired("StrongHandKeying", 10, 3, JitteryHand, 213),
        // Ten frames of the same hand. A short word gap after the call sign put a W's dot
        // before the earliest start the letter grid allows: it read an M from the dashes,
        // sure of it.
        Impaired("StrongHandKeyingShortWordGap", 10, 9, JitteryHandTenFrames, 300),
        // Here the grid misread a letter and was unsure of its reading, but its doubt held
        // the envelope's right reading below the bar.
        Impaired("StrongHandKeyingGridUnsure", 10, 9, JitteryHandTenFrames, 308),
        Impaired(
            "StrongChirp", 10, 3, [](PassPlan& p) { p.channel.chirpHz = 150; }, 214),
        // A strong chirp's marks fit a look-alike call sign nearly as well as ours: that is
        // the keying, not the noise, and its frames stay sure.
        Impaired(
            "StrongChirpStaysSure", 10, 9,
            [](PassPlan& p) {
                p.channel.chirpHz = 150;
                p.frames = 10;
            },
            214),
        // Short dahs and an uneven fist: the pattern finds no call sign there, and its spans
        // must, even where the pattern finds one a little earlier in the keying.
        Impaired("StrongUnevenHand", 10, 3, UnevenHand, 215),
        // A dot, its gap and a dot run together as long as this hand's short dash: told
        // apart by the lengths of every mark and gap at once, not span by span. A third of
        // such frames come over the bar (bench/receiver_matrix); none came before.
        Impaired("StrongHeavyFist", 10, 1, HeavyFist, 216),
        Impaired(
            "BackToBackByEbook2cw", 3, 3,
            [](PassPlan& p) {
                p.ebook2cw = true;
                p.ebook.blankLines = false;
            },
            210),
        Impaired(
            "OtherCwBetweenBeacons", 6, 3,
            [](PassPlan& p) {
                p.traffic = TrafficKind::kCqCalls;
                p.trafficPerGap = 1;
                p.gap = {0.0, 1.0};
            },
            211),
        // Averaged, the two channels would bury the beacon 12 dB down: the channel that
        // carries it must be heard on its own.
        Impaired(
            "StereoWithNoisyOtherChannel", -5, 3,
            [](PassPlan& p) {
                p.channel.stereo = true;
                p.channel.otherNoiseDb = 6.0;
            },
            212)),
    testing_support::ParamName());

}  // namespace
}  // namespace tavo
