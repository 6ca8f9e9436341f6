// A receiver retuned in the middle of a frame: the tone jumps 1.5 kHz, as an operator
// following the Doppler shift in steps makes it. Near the frame's end, the frame's last
// marks are on the new tone, and the quiet left on the old one looks like the frame's end:
// a shorter letter and a word gap, or, in the noise, a letter or two more read out of the
// quiet, ending after the new tone's keying has begun. Inside it, the marks keyed while
// the tone is between the two are heard on neither, and a tracker that follows the tone
// over reads the frame across the gap they leave. The receiver must show no such frame
// above the bar.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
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
constexpr double kToneHz = 1000.0;
constexpr double kRetunedHz = 2500.0;

struct ToneJumpCase {
    std::string name;
    std::string frame;
    std::size_t marksBeforeTheEnd;  // the jump comes before this many of the frame's last marks
    std::size_t marksInTransit;     // of those, the first ones, heard on neither tone
    double snrDb = 10.0;            // on the old tone, with its noise
    std::uint64_t noiseSeed = 11;
    bool frameComesOut = true;  // false where no frame at all is the receiver's answer
};

void PrintTo(const ToneJumpCase& row, std::ostream* out) {
    *out << row.name;
}

// The first sample of every key-down run of an envelope.
std::vector<std::size_t> KeyDownStarts(const std::vector<float>& envelope) {
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < envelope.size(); ++i) {
        if (envelope[i] > 0.5f && (i == 0 || envelope[i - 1] <= 0.5f))
            starts.push_back(i);
    }
    return starts;
}

class ToneJumpTest : public testing::TestWithParam<ToneJumpCase> {};

TEST_P(ToneJumpTest, GivesNoSureFrameItCut) {
    const ToneJumpCase& c = GetParam();
    const sim::Keying keying = sim::KeyLines({{sim::BeaconLine(c.frame, false), true}},
                                             sim::OperatorTiming{}, kRate, 1.5, {0, 2}, 7);
    const auto starts = KeyDownStarts(keying.envelope);
    ASSERT_GT(starts.size(), c.marksBeforeTheEnd);
    const std::size_t jump = starts[starts.size() - c.marksBeforeTheEnd];
    const std::size_t landed = starts[starts.size() - c.marksBeforeTheEnd + c.marksInTransit];
    // Before the jump on the old tone, with the noise; after the transit on the new one.
    sim::Keying before = keying, after = keying;
    for (std::size_t i = 0; i < keying.envelope.size(); ++i) {
        if (i >= jump)
            before.envelope[i] = 0.0f;
        if (i < landed)
            after.envelope[i] = 0.0f;
    }
    sim::ChannelSettings oldTone;
    oldTone.toneHz = kToneHz;
    oldTone.snrDb = c.snrDb;
    sim::ChannelSettings newTone = oldTone;
    newTone.toneHz = kRetunedHz;
    newTone.noise = false;
    sim::SimulatedAudio audio = sim::Simulate(before, oldTone, c.noiseSeed);
    const sim::SimulatedAudio moved = sim::Simulate(after, newTone, 12);
    for (std::size_t i = 0; i < audio.samples.size(); ++i)
        audio.samples[i] += moved.samples[i];

    receiver::CwReceiver receiver(kRate);
    receiver.Feed(audio.samples.data(), audio.samples.size());
    receiver.Finish();
    const auto frames = receiver.TakeFrames();
    if (c.frameComesOut) {
        ASSERT_FALSE(frames.empty()) << "no frame heard: the row shows nothing";
    }
    for (const auto& frame : frames) {
        if (frame.letters != c.frame) {
            EXPECT_LT(frame.confidence, receiver::kDefaultMinConfidence)
                << frame.letters << " read for " << c.frame;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Retuned, ToneJumpTest,
                         testing::Values(
                             // B's dash stays, its three dots go: it reads as T.
                             ToneJumpCase{"AfterTheDashOfTheLastB", "JDNAABOPUJB", 3, 0},
                             // H's last two dots go: it reads as I.
                             ToneJumpCase{"InsideTheLastH", "QWERTYUIOPH", 2, 0},
                             // Y's dashes and I go, in the noise: Y reads as N and a bump
                             // of the noise on the quiet old tone as E, the new tone's
                             // keying under way long before that E ends. That frame came
                             // out under the bar on 13 noise seeds of 41; with no unit
                             // past N's last mark weighed above that mark, on none.
                             ToneJumpCase{"BeforeTheLastLettersInTheNoise", "TVYLWOKYAYI", 4, 0,
                                          0.0, 5, false},
                             // Read across the transit: QW as MM, Y as T, OP as TG, P as E
                             // and HH as SE.
                             ToneJumpCase{"TransitOverTheQAndW", "QWERTYUIOPH", 30, 3},
                             ToneJumpCase{"TransitOverTheY", "QWERTYUIOPH", 20, 3},
                             ToneJumpCase{"TransitOverTheO", "QWERTYUIOPH", 10, 3},
                             ToneJumpCase{"TransitOverTheP", "VENPABUZTCN", 24, 3},
                             ToneJumpCase{"TransitOverTheTwoHs", "HSSEITHHSSE", 12, 4}),
                         testing_support::ParamName());

}  // namespace
}  // namespace tavo
