// A mark lost in a deep fade turns a letter into another valid letter (H loses a dot and
// reads S): the receiver must then show no sure frame with the wrong letters. Hand keying
// at a strong signal, where the letters are read from the envelope's spans, and machine
// keying, where they are read on the unit grid; the mark lost where the timing around it
// shows nothing (next to the quiet before or after the frame, a dash between two dots
// that leaves a word gap) and where it does (a gap of five units); and a fade that takes
// the frame's end and does not rise again before it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "beacon_keyer.h"
#include "channel_simulator.h"
#include "operator_keying.h"
#include "receiver/cw_receiver.h"
#include "support/param_name.h"

namespace tavo {
namespace {

namespace sim = testing_support;

constexpr double kRate = 8000.0;
// Every letter of the frame is one that loses a mark and stays a letter.
const std::string kFrame = "HUVSBDWKRGF";
// The call sign keys 19 marks; then the frame's.
constexpr std::size_t kCallSignMarks = 19;

struct LostMarkCase {
    std::string name;
    std::size_t mark;  // which of the frame's marks is lost, from 0
    double jitter;
    bool staysDown = false;  // the fade stays at its floor after the mark
    double snrDb = 10.0;
};

void PrintTo(const LostMarkCase& row, std::ostream* out) {
    *out << row.name;
}

// The key-down runs of an envelope: first sample and length.
std::vector<std::pair<std::size_t, std::size_t>> KeyDownRuns(const std::vector<float>& envelope) {
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    for (std::size_t i = 0; i < envelope.size(); ++i) {
        const bool down = envelope[i] > 0.5f;
        const bool wasDown = i > 0 && envelope[i - 1] > 0.5f;
        if (down && !wasDown)
            runs.push_back({i, 0});
        if (down)
            ++runs.back().second;
    }
    return runs;
}

class LostMarkTest : public testing::TestWithParam<LostMarkCase> {};

TEST_P(LostMarkTest, GivesNoSureWrongFrame) {
    const LostMarkCase& c = GetParam();
    sim::OperatorTiming timing;
    timing.jitter = c.jitter;
    sim::Keying keying =
        sim::KeyLines({{sim::BeaconLine(kFrame, false), true}}, timing, kRate, 1.5, {0, 2}, 7);
    const auto runs = KeyDownRuns(keying.envelope);
    ASSERT_GT(runs.size(), kCallSignMarks + c.mark);
    // A deep fade centred on the mark: the tone's amplitude falls linearly to nothing over
    // the 300 ms before it and rises again over the 300 ms after, the V of a null in
    // Rayleigh or spin fading, which takes the neighbours of the lost mark down too.
    const auto [first, length] = runs[kCallSignMarks + c.mark];
    const double slope = 0.3 * kRate;
    for (std::size_t i = 0; i < keying.envelope.size(); ++i) {
        const bool rising = i >= first + length && !c.staysDown;
        const double outside = i < first ? double(first - i)
                               : rising  ? double(i - first - length + 1)
                                         : 0.0;
        keying.envelope[i] *= static_cast<float>(std::min(1.0, outside / slope));
    }
    sim::ChannelSettings channel;
    channel.snrDb = c.snrDb;
    const sim::SimulatedAudio audio = sim::Simulate(keying, channel, 11);

    receiver::CwReceiver receiver(kRate);
    receiver.Feed(audio.samples.data(), audio.samples.size());
    receiver.Finish();
    for (const auto& frame : receiver.TakeFrames()) {
        if (frame.letters != kFrame) {
            EXPECT_LT(frame.confidence, receiver::kDefaultMinConfidence)
                << frame.letters << " read for " << kFrame << " at " << frame.confidence;
        }
    }
}

// H is marks 0-3, U 4-6, V 7-10, S 11-13, B 14-17, D 18-20, ..., F 33-36.
INSTANTIATE_TEST_SUITE_P(Fade, LostMarkTest,
                         testing::Values(LostMarkCase{"FirstDotOfTheFirstLetterByHand", 0, 0.08},
                                         LostMarkCase{"MiddleDotByHand", 1, 0.08},
                                         LostMarkCase{"LastDotOfALetterByHand", 3, 0.08},
                                         LostMarkCase{"DashOfAMiddleLetterByHand", 18, 0.08},
                                         LostMarkCase{"LastDotOfTheFrameByHand", 36, 0.08},
                                         LostMarkCase{"FirstDotOfTheFirstLetterByMachine", 0, 0.0},
                                         LostMarkCase{"LastDotOfALetterByMachine", 3, 0.0},
                                         LostMarkCase{"LastDotOfTheFrameByMachine", 36, 0.0},
                                         // F's dash and dot taken, its second dot faint: the
                                         // grid read E at 0.9999, weighing the faint dot at
                                         // the strength of the letters before.
                                         LostMarkCase{"FadeTakingTheFrameEndByMachine", 35, 0.0,
                                                      true, -3.0}),
                         testing_support::ParamName());

}  // namespace
}  // namespace tavo
