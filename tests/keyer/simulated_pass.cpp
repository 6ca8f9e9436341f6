/*
 * Makes a pass by writing a script, keying it and sending the keying through the channel, then
 * offers checks of heard frames against the lines that were sent. Script, traffic, operator and
 * channel each take their own offset from the plan's seed, so they don't share one random
 * sequence.
 */
#include "simulated_pass.h"

#include <cmath>

#include "beacon_keyer.h"

namespace tavo::testing_support {

SimulatedAudio MakePass(const PassPlan& plan) {
    std::vector<ScriptLine> script;
    if (plan.frames > 0) {
        const auto beacon = BeaconLines(RandomFrames(plan.frames, plan.seed + 10), plan.grouped);
        const auto traffic =
            TrafficLines(plan.traffic, plan.frames * plan.trafficPerGap, plan.seed + 20);
        script = Interleave(beacon, traffic, plan.trafficPerGap);
    } else {
        script = TrafficLines(plan.traffic, plan.trafficLines, plan.seed + 20);
    }
    // The ebook2cw branch takes only the speed from the timing; jitter, weight and `gap` act on
    // our own keyer alone.
    const Keying keying = plan.ebook2cw
                              ? KeyWithEbook2cw(script, {plan.timing.wpm, plan.ebook.blankLines},
                                                plan.sampleRate, plan.leadSeconds, plan.scratchDir)
                              : KeyLines(script, plan.timing, plan.sampleRate, plan.leadSeconds,
                                         plan.gap, plan.seed + 30);
    return Simulate(keying, plan.channel, plan.seed + 40);
}

// Skips the six characters of the call sign, as in QZ0SAT, and drops spaces, so grouped and
// ungrouped lines compare equal.
std::string FrameLetters(const SentLine& line) {
    std::string letters;
    for (std::size_t i = 6; i < line.text.size(); ++i) {
        if (line.text[i] != ' ')
            letters.push_back(line.text[i]);
    }
    return letters;
}

// Time and letters must match on the same line; other traffic never counts, even with equal
// letters.
bool SentNear(const std::vector<SentLine>& lines, const std::string& letters, double startSeconds,
              double toleranceSeconds) {
    for (const SentLine& line : lines) {
        if (line.beacon && std::abs(line.startSeconds - startSeconds) < toleranceSeconds &&
            FrameLetters(line) == letters)
            return true;
    }
    return false;
}

std::size_t BeaconCount(const std::vector<SentLine>& lines) {
    std::size_t count = 0;
    for (const SentLine& line : lines)
        count += line.beacon ? 1 : 0;
    return count;
}

// Samples are interleaved by channel, and `channels` must be at least 1 because it divides.
std::vector<float> MonoMix(const SimulatedAudio& audio) {
    const auto channels = static_cast<std::size_t>(audio.channels);
    std::vector<float> mono(audio.samples.size() / channels);
    for (std::size_t i = 0; i < mono.size(); ++i) {
        float sum = 0.0f;
        for (std::size_t c = 0; c < channels; ++c)
            sum += audio.samples[i * channels + c];
        mono[i] = sum / float(channels);
    }
    return mono;
}

}  // namespace tavo::testing_support
