// The receiver as a stream: the same frames whatever blocks the samples come in, and each
// frame out soon after its last letter, as live listening needs.

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "beacon_keyer.h"
#include "receiver/cw_receiver.h"
#include "receiver/letter_sequence_decoder.h"
#include "simulated_pass.h"
#include "support/param_name.h"

namespace tavo {
namespace {

testing_support::KeyedAudio ShortPass(int rate) {
    testing_support::KeyerSettings settings;
    settings.sampleRate = rate;
    settings.snrDb = -3.0;
    settings.driftHzPerSecond = 30.0;
    std::vector<std::string> lines;
    for (const std::string& frame : testing_support::RandomFrames(2, 5))
        lines.push_back(testing_support::BeaconLine(frame, true));
    return testing_support::KeyBeacon(lines, settings);
}

std::vector<receiver::HeardFrame> HearInBlocks(const std::vector<float>& samples, int rate,
                                               std::size_t block) {
    receiver::CwReceiver receiver(rate);
    for (std::size_t at = 0; at < samples.size(); at += block)
        receiver.Feed(samples.data() + at, std::min(block, samples.size() - at));
    receiver.Finish();
    return receiver.TakeFrames();
}

struct BlockCase {
    std::string name;
    std::size_t block;
};

class BlockSizeTest : public testing::TestWithParam<BlockCase> {};

TEST_P(BlockSizeTest, GivesTheSameFramesAsOneBlock) {
    const auto audio = ShortPass(11025);
    const auto whole = HearInBlocks(audio.samples, 11025, audio.samples.size());
    ASSERT_EQ(whole.size(), 2u);
    const auto split = HearInBlocks(audio.samples, 11025, GetParam().block);
    ASSERT_EQ(split.size(), whole.size());
    for (std::size_t i = 0; i < whole.size(); ++i) {
        EXPECT_EQ(split[i].letters, whole[i].letters);
        EXPECT_EQ(split[i].startSeconds, whole[i].startSeconds);
        EXPECT_EQ(split[i].toneHz, whole[i].toneHz);
        EXPECT_EQ(split[i].snrDb, whole[i].snrDb);
        EXPECT_EQ(split[i].confidence, whole[i].confidence);
    }
}

INSTANTIATE_TEST_SUITE_P(Blocks, BlockSizeTest,
                         testing::Values(BlockCase{"OneSample", 1}, BlockCase{"Odd", 997},
                                         BlockCase{"Large", 65536}),
                         testing_support::ParamName());

// A pass for the latency test, and the frames its beacon sent.
struct LatencyPass {
    std::vector<float> samples;
    std::vector<std::string> sent;
};

struct LatencyCase {
    std::string name;
    int rate = 8000;
    LatencyPass (*make)(int rate);
    std::size_t right = 0;  // of the frames sent, at least this many come out right
};

// The frame a beacon line sends: its last 11 letters, the groups' spaces left out.
std::string FrameOf(std::string line) {
    std::erase(line, ' ');
    return line.substr(line.size() - receiver::kFrameLetters);
}

// Machine keying at -3 dB, drifting, as the letter grid reads it.
LatencyPass MachineKeying(int rate) {
    const auto audio = ShortPass(rate);
    LatencyPass pass{audio.samples, {}};
    for (const auto& line : audio.lines)
        pass.sent.push_back(FrameOf(line.text));
    return pass;
}

// A heavy fist (dahs four dots long, a heavy weight, 15 % jitter) that only the lengths of
// its marks and gaps read: that reader weighs the whole line each time it is asked, and is
// asked no sooner than the line could have settled.
LatencyPass HeavyFist(int rate) {
    testing_support::PassPlan plan;
    plan.sampleRate = rate;
    plan.seed = 216;
    plan.frames = 4;
    plan.channel.snrDb = 10;
    plan.timing.jitter = 0.15;
    plan.timing.dahDitRatio = 4.0;
    plan.timing.weight = 0.3;
    const auto audio = testing_support::MakePass(plan);
    LatencyPass pass{audio.samples, {}};
    for (const auto& line : audio.lines) {
        if (line.beacon)
            pass.sent.push_back(FrameOf(line.text));
    }
    return pass;
}

void PrintTo(const LatencyCase& row, std::ostream* out) {
    *out << row.name;
}

class LatencyTest : public testing::TestWithParam<LatencyCase> {};

TEST_P(LatencyTest, EachFrameComesOutWithinTwoSecondsOfItsEnd) {
    const LatencyCase& c = GetParam();
    const LatencyPass pass = c.make(c.rate);
    receiver::CwReceiver receiver(c.rate);
    const std::size_t block = static_cast<std::size_t>(c.rate / 10);
    std::size_t right = 0;
    for (std::size_t at = 0; at < pass.samples.size(); at += block) {
        receiver.Feed(pass.samples.data() + at, std::min(block, pass.samples.size() - at));
        for (const auto& frame : receiver.TakeFrames()) {
            const double late = receiver.SecondsTaken() - frame.endSeconds;
            EXPECT_GT(late, 0.0) << frame.letters;
            EXPECT_LE(late, 2.0) << frame.letters;
            const bool sent =
                std::find(pass.sent.begin(), pass.sent.end(), frame.letters) != pass.sent.end();
            if (sent && frame.confidence >= receiver::kDefaultMinConfidence)
                ++right;
            if (!sent) {
                EXPECT_LT(frame.confidence, receiver::kDefaultMinConfidence) << frame.letters;
            }
        }
    }
    EXPECT_GE(right, c.right);  // out before the input ends
}

INSTANTIATE_TEST_SUITE_P(
    Keying, LatencyTest,
    testing::Values(LatencyCase{"MachineKeyingAtMinus3Db", 8000, MachineKeying, 2},
                    LatencyCase{"HeavyFistReadByItsLengths", 8000, HeavyFist, 1}),
    testing_support::ParamName());

struct EndingCase {
    std::string name;
    double wpm;
};

class LastLetterTest : public testing::TestWithParam<EndingCase> {};

// Frames whose last letter is a shorter letter and one more mark (E and a dash is A, T and
// a dash M, S and a dot H): read as soon as the shorter letter could have ended, such a
// frame lost its last mark, and its frame came out wrong or not at all.
TEST_P(LastLetterTest, IsReadWhole) {
    const std::vector<std::string> frames = {
        "BCDTMULKCPA", "QWERTYUIOPM", "ZXCVBNLKJHU", "PLMOKNIJBUK", "YGVTFCRDXEW", "WSXEDCRFVTO",
        "MNBVCXZASDH", "LSBXUHTJOUB", "UCPZLOVFTCO", "OGCJHZYKNXH", "IZWHYDGUHRD"};
    testing_support::KeyerSettings settings;
    settings.sampleRate = 8000;
    settings.wpm = GetParam().wpm;
    settings.snrDb = 0.0;
    std::vector<std::string> lines;
    for (const std::string& frame : frames)
        lines.push_back(testing_support::BeaconLine(frame, false));
    const auto audio = testing_support::KeyBeacon(lines, settings);
    const auto heard = HearInBlocks(audio.samples, settings.sampleRate, 800);
    ASSERT_EQ(heard.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(heard[i].letters, frames[i]);
        EXPECT_GE(heard[i].confidence, receiver::kDefaultMinConfidence) << frames[i];
    }
}

INSTANTIATE_TEST_SUITE_P(Speeds, LastLetterTest,
                         testing::Values(EndingCase{"Slow10Wpm", 10.0},
                                         EndingCase{"Middle20Wpm", 20.0},
                                         EndingCase{"Fast35Wpm", 35.0}),
                         testing_support::ParamName());

}  // namespace
}  // namespace tavo
