#include "reader_input.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <string_view>
#include <utility>

#include "operator_keying.h"
#include "receiver/call_sign_reader.h"
#include "receiver/letter_sequence_decoder.h"  // kFrameLetters
#include "receiver/morse_code.h"
#include "receiver/receiver_timing.h"

namespace tavo::fuzzing {

namespace {

namespace rx = tavo::receiver;
namespace sim = tavo::testing_support;

constexpr double kFrameRate = 1.0 / rx::kFrameSeconds;
// A frame's 11 letters and one more: the reading's window, and so its cost, stays short.
constexpr std::size_t kMaxTextCharacters = 12;
// Letters first, so that random bytes mostly key what a frame holds.
constexpr std::string_view kTextCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ";
// The call sign and most of a frame at full speed.
constexpr std::size_t kMaxByteFrames = 2048;
// Quiet before the call sign: a word gap and a unit at the slowest speed, more than the
// call-sign reading looks back, and room for the largest start error.
constexpr std::int64_t kMaxStartError = 128;
const std::int64_t kLeadFrames =
    kMaxStartError + std::lround((rx::kWordGapUnits + 1) * rx::UnitFrames(rx::kSlowestWpm));

// The key-down share of each frame when `text` is keyed from frame kLeadFrames at `unit`
// frames per unit, every element and gap stretched by the hand's `jitter`, then `tailUnits`
// of quiet. Element edges fall between frames as they do on the air.
std::vector<float> KeyedEnvelope(const std::string& text, double unit, double jitter,
                                 double tailUnits, std::uint8_t seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> normal(0.0, 1.0);
    std::vector<std::pair<double, double>> marks;  // from, to: frames
    auto at = double(kLeadFrames);
    for (const auto& [down, units] : sim::NominalSpans(text)) {
        const double length = units * unit * std::max(0.3, 1.0 + jitter * normal(random));
        if (down)
            marks.emplace_back(at, at + length);
        at += length;
    }
    std::vector<float> envelope(static_cast<std::size_t>(std::ceil(at + tailUnits * unit)));
    for (const auto& [from, to] : marks) {
        for (auto f = static_cast<std::size_t>(from); double(f) < to; ++f)
            envelope[f] +=
                static_cast<float>(std::min(double(f + 1), to) - std::max(double(f), from));
    }
    return envelope;
}

}  // namespace

ReaderInput ReaderInputOf(const std::uint8_t* data, std::size_t size) {
    const std::uint8_t mode = data[0];
    const bool bytesAsFrames = (mode & 0x02) != 0;
    const bool callSignKeyed = (mode & 0x04) == 0;
    const double fastest = rx::UnitFrames(rx::kFastestWpm);
    const double slowest = rx::UnitFrames(rx::kSlowestWpm);
    const double keyedUnit = fastest + (slowest - fastest) * data[2] / 255.0;
    const double keyedSnrDb = data[3] % 48 - 12.0;  // a unit's energy: lost in noise to clean
    const double amplitude = std::sqrt(std::pow(10.0, keyedSnrDb / 10.0) / keyedUnit);
    const auto signedByte = [](std::uint8_t b) { return double(static_cast<std::int8_t>(b)); };
    // Up to an eighth off either way, the detector's speed grid and more.
    const double unitError = signedByte(data[5]) / 1000.0;
    const auto tailUnits = double(data[7] % 32);         // past the units a reading needs to settle
    const double offsetHz = signedByte(data[8]) / 16.0;  // the front end's tone a little off

    std::vector<float> envelope;
    std::vector<std::complex<float>> byteFrames;
    if (bytesAsFrames) {
        const std::size_t count = std::min((size - kFramesHeader) / 2, kMaxByteFrames);
        envelope.assign(static_cast<std::size_t>(kLeadFrames), 0.0f);
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t* at = data + kFramesHeader + 2 * i;
            byteFrames.emplace_back(signedByte(at[0]) / 128.0, signedByte(at[1]) / 128.0);
        }
        envelope.resize(envelope.size() + count + static_cast<std::size_t>(tailUnits * keyedUnit),
                        0.0f);
    } else {
        std::string text = callSignKeyed ? "QZ0SAT " : "";
        for (std::size_t i = kFramesHeader; i < std::min(size, kFramesHeader + kMaxTextCharacters);
             ++i)
            text.push_back(kTextCharacters[data[i] % kTextCharacters.size()]);
        const double jitter = (data[9] % 16) / 100.0;  // up to a hurried hand's 15 %
        envelope = KeyedEnvelope(text, keyedUnit, jitter, tailUnits, data[1]);
    }

    ReaderInput input;
    std::mt19937 random(data[1]);
    std::normal_distribution<float> noise(0.0f, std::sqrt(0.5f));  // E|n|^2 = 1
    const double phase = 2.0 * std::numbers::pi * data[1] / 256.0;
    for (std::size_t i = 0; i < envelope.size(); ++i) {
        std::complex<double> signal;
        const auto lead = static_cast<std::size_t>(kLeadFrames);
        if (bytesAsFrames)
            signal = i >= lead && i - lead < byteFrames.size()
                         ? std::complex<double>(byteFrames[i - lead])
                         : 0.0;
        else
            signal =
                double(envelope[i]) *
                std::polar(1.0, phase + 2.0 * std::numbers::pi * offsetHz * double(i) / kFrameRate);
        const std::complex<float> n(noise(random), noise(random));
        input.frames.push_back(std::complex<float>(amplitude * signal) + n);
    }
    input.start = kLeadFrames + static_cast<std::int8_t>(data[6]);
    input.unit = std::clamp(keyedUnit * (1.0 + unitError), fastest, slowest);
    input.unitSnr = data[4] / 4.0;
    input.inputEnded = (mode & 0x01) != 0;
    input.fromReadingBegin = (mode & 0x08) != 0;
    return input;
}

rx::BasebandHistory HistoryOf(const std::vector<std::complex<float>>& frames, std::int64_t begin,
                              std::int64_t end) {
    rx::BasebandHistory history;
    for (std::int64_t i = 0; i < end; ++i)
        history.Append({frames[static_cast<std::size_t>(i)], 1000.0f, 0.0f});
    history.DropBefore(begin);
    rx::BasebandHistory exact = history;
    return exact;
}

rx::BasebandHistory LineHistoryOf(const ReaderInput& in) {
    return HistoryOf(in.frames,
                     in.fromReadingBegin ? rx::CallSignReadingBegin(in.start, in.unit) : 0,
                     static_cast<std::int64_t>(in.frames.size()));
}

bool IsFrame(const std::string& letters, double confidence) {
    return letters.size() == rx::kFrameLetters &&
           std::all_of(letters.begin(), letters.end(),
                       [](char c) { return c >= 'A' && c <= 'Z'; }) &&
           confidence >= 0.0 && confidence <= 1.0;
}

}  // namespace tavo::fuzzing
