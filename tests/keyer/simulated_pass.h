#pragma once

// A whole simulated pass from one plan: which lines are sent (beacon frames, other
// traffic between them, or traffic alone), who keys them (an operator's timing or
// ebook2cw) and the channel they cross; and the check of a heard frame against what was
// sent. Shared by the receiver's tests and the matrix bench.

#include <cstdint>
#include <string>
#include <vector>

#include "channel_simulator.h"
#include "ebook2cw_keying.h"

namespace tavo::testing_support {

struct PassPlan {
    double sampleRate = 22050.0;  // multimon-ng's rate, so a peer hears the same samples
    std::size_t frames = 10;      // beacon lines; 0 for traffic alone
    bool grouped = false;
    // Other CW keyed by the same transmitter: `trafficPerGap` lines after each beacon
    // line, or `trafficLines` in all when there is no beacon.
    TrafficKind traffic = TrafficKind::kMixed;
    std::size_t trafficPerGap = 0;
    std::size_t trafficLines = 0;
    LineGap gap;
    double leadSeconds = 1.5;
    OperatorTiming timing;
    bool ebook2cw = false;  // key with ebook2cw (at timing.wpm) rather than our keyer
    Ebook2cwSettings ebook;
    std::string scratchDir;  // for ebook2cw's files
    ChannelSettings channel;
    std::uint64_t seed = 1;
};

SimulatedAudio MakePass(const PassPlan& plan);

// The 11 letters of a beacon line.
std::string FrameLetters(const SentLine& line);

// True when a beacon line sent with its call sign starting within `toleranceSeconds` of
// `startSeconds` carries exactly `letters`.
bool SentNear(const std::vector<SentLine>& lines, const std::string& letters, double startSeconds,
              double toleranceSeconds = 1.0);

// The beacon lines sent.
std::size_t BeaconCount(const std::vector<SentLine>& lines);

// The channels averaged into one, as a mono sound card or `sox -c 1` would hand them on.
std::vector<float> MonoMix(const SimulatedAudio& audio);

}  // namespace tavo::testing_support
