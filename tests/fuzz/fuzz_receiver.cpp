// Fuzzes the receiver with any samples at any rate in any blocks: it must not crash, must
// keep its memory bounded, and must hear the same frames however the samples are split.
//
// Input: one byte choosing the sample rate, one byte choosing the block sizes, then 16-bit
// little-endian samples.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "receiver/cw_receiver.h"

namespace {

constexpr std::array<double, 8> kRates = {8000, 11025, 16000, 22050, 32000, 44100, 48000, 96000};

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
    const double rate = kRates[data[0] % kRates.size()];
    const std::uint8_t blockSeed = data[1];
    std::vector<float> samples((size - 2) / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const auto value = static_cast<std::int16_t>(
            static_cast<std::uint16_t>(data[2 + 2 * i] | (data[3 + 2 * i] << 8)));
        samples[i] = static_cast<float>(value) / 32768.0f;
    }
    const auto whole = Hear(samples, rate, 0);
    const auto split = Hear(samples, rate, blockSeed == 0 ? 1 : blockSeed);
    if (whole.size() != split.size())
        std::abort();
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
    }
    return 0;
}
