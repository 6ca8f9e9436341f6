// Fuzzes the receiver: it must not crash, must keep its memory bounded, must hear the same
// frames however the samples are split into blocks, and every frame must keep the
// contract (11 letters A to Z, a confidence from 0 to 1, times inside the input).
//
// Input, first byte: bit 7 clear, raw samples; set, a keyed signal described by the bytes.
//   raw:   [mode: rate in bits 0-2] [block seed] then 8-bit unsigned samples (offset 128)
//   keyed: [mode: rate in bit 0] [block seed] [speed] [tone] [SNR] [jitter] then one
//          byte per character keyed, up to kMaxCharacters (call-sign letters, other letters,
//          digits, spaces)
// Raw inputs stay within libFuzzer's default 4096 bytes (half a second at 8 kHz); a keyed
// signal lasts at most kMaxSeconds. So a run takes milliseconds and thousands of inputs fit
// in a short fuzzing session.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "channel_simulator.h"
#include "operator_keying.h"
#include "receiver/cw_receiver.h"

namespace {

namespace sim = tavo::testing_support;

constexpr std::array<double, 8> kRates = {8000, 11025, 16000, 22050, 32000, 44100, 48000, 96000};
// Long enough for the call sign at full speed (2.4 s) and the start of a frame.
constexpr double kMaxSeconds = 2.6;
// Raw samples beyond this are not heard: a large input from elsewhere stays quick.
constexpr std::size_t kMaxRawSamples = 8192;
// More than kMaxSeconds hold even at full speed.
constexpr std::size_t kMaxCharacters = 12;
// The call sign's characters first and twice, so that random bytes often key parts of it.
constexpr std::string_view kCharacters = "QZ0SATQZ0SAT ABCDEFGHIJKLMNOPRUVWXY123456789 ";

std::vector<float> RawSamples(const std::uint8_t* data, std::size_t size) {
    std::vector<float> samples(std::min(size - 2, kMaxRawSamples));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = (static_cast<float>(data[2 + i]) - 128.0f) / 128.0f;
    return samples;
}

std::vector<float> KeyedSamples(const std::uint8_t* data, std::size_t size, double rate) {
    if (size < 6)
        return {};
    sim::OperatorTiming timing;
    timing.wpm = 10.0 + data[2] % 26;        // the receiver's 10 to 35 WPM
    timing.jitter = (data[5] % 16) / 100.0;  // up to a hurried hand's 15 %
    sim::ScriptLine line;
    for (std::size_t i = 6; i < std::min(size, 6 + kMaxCharacters); ++i)
        line.text.push_back(kCharacters[data[i] % kCharacters.size()]);
    sim::Keying keying = sim::KeyLines({line}, timing, rate, 0.2, {0.0, 0.3}, data[1]);
    keying.envelope.resize(
        std::min(keying.envelope.size(), static_cast<std::size_t>(kMaxSeconds * rate)));
    sim::ChannelSettings channel;
    channel.toneHz = std::min(3500.0, 200.0 + 13.0 * data[3]);
    channel.noise = data[4] < 200;
    channel.snrDb = double(data[4] % 40) - 12.0;  // from far below the bar to clean
    return sim::Simulate(keying, channel, data[1]).samples;
}

std::vector<tavo::receiver::HeardFrame> Hear(const std::vector<float>& samples, double rate,
                                             std::uint8_t blockSeed) {
    tavo::receiver::CwReceiver receiver(rate);
    std::size_t at = 0;
    std::uint32_t state = blockSeed * 2654435761u + 1;
    while (at < samples.size()) {
        state = state * 1664525u + 1013904223u;
        // Blocks from one sample to a few thousand; seed 0 takes everything at once.
        const std::size_t block = blockSeed == 0 ? samples.size() : 1 + (state >> 20) % 3000;
        const std::size_t n = std::min(block, samples.size() - at);
        receiver.Feed(samples.data() + at, n);
        at += n;
    }
    receiver.Finish();
    return receiver.TakeFrames();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const bool keyed = (data[0] & 0x80) != 0;
    // Keyed signals at the low rates only, where a run stays quick.
    const double rate = keyed ? kRates[data[0] % 2] : kRates[data[0] % kRates.size()];
    const std::vector<float> samples =
        keyed ? KeyedSamples(data, size, rate) : RawSamples(data, size);
    const std::uint8_t blockSeed = data[1];
    const auto whole = Hear(samples, rate, 0);
    const auto split = Hear(samples, rate, blockSeed == 0 ? 1 : blockSeed);
    if (whole.size() != split.size())
        std::abort();
    const double seconds = double(samples.size()) / rate;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        const auto& a = whole[i];
        const auto& b = split[i];
        if (a.letters != b.letters || a.startSeconds != b.startSeconds ||
            a.confidence != b.confidence || a.toneHz != b.toneHz || a.letters.size() != 11)
            std::abort();
        for (char c : a.letters) {
            if (c < 'A' || c > 'Z')
                std::abort();
        }
        if (!(a.confidence >= 0.0 && a.confidence <= 1.0) || !(a.startSeconds >= 0.0) ||
            !(a.startSeconds <= a.endSeconds) || !(a.endSeconds <= seconds + 0.1))
            std::abort();
    }
    return 0;
}
