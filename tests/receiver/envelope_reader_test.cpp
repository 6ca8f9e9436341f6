// The envelope reader on a hand's keying: how sure a frame is rests on its letters' spans.
// A call sign keyed unevenly is found or not; once found, its uneven spans say nothing of
// how well the letters after it were told.

#include "receiver/envelope_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "receiver/baseband_history.h"
#include "receiver/morse_code.h"
#include "receiver/noisy_baseband.h"

namespace tavo::receiver {
namespace {

// A hand's lengths in frames (about 15 a unit, 20 WPM): its dot, dash and gaps.
constexpr std::int64_t kDot = 16, kDash = 34, kElementGap = 13, kLetterGap = 43;
constexpr std::int64_t kQuiet = 200;
// A unit's energy over the noise: +10 dB in 2500 Hz at 20 WPM, far above what the spans
// need to be cut right.
constexpr double kUnitSnr = 150.0;

// QZ0SAT as a hand with short dahs and 12 % jitter keyed it, cut at +10 dB: its T only
// 1.44 times its longest dot, and its longest element gap half its shortest letter gap.
const std::vector<std::int64_t> kUnevenCallSign = {
    33, 12, 33, 13, 16, 16, 27, 46, 35, 11, 29, 10, 14, 13, 16, 48, 37, 12, 34,
    22, 31, 11, 32, 15, 36, 42, 18, 10, 14, 14, 15, 35, 16, 19, 42, 43, 26};

// The spans of `letters` keyed evenly at the hand's lengths, after a word gap.
std::vector<std::int64_t> EvenLetters(const std::string& letters) {
    std::vector<std::int64_t> spans;
    for (char letter : letters) {
        spans.push_back(spans.empty() ? 3 * kLetterGap : kLetterGap);
        const std::string pattern(MorsePattern(letter));
        for (std::size_t i = 0; i < pattern.size(); ++i) {
            if (i > 0)
                spans.push_back(kElementGap);
            spans.push_back(pattern[i] == '-' ? kDash : kDot);
        }
    }
    return spans;
}

// Marks and gaps in turn, from the first mark, in unit-variance complex noise after quiet.
BasebandHistory Keyed(const std::vector<std::int64_t>& spans, std::int64_t& start) {
    std::vector<double> amplitude(static_cast<std::size_t>(kQuiet), 0.0);
    const double mark = std::sqrt(kUnitSnr / 15.0);
    for (std::size_t i = 0; i < spans.size(); ++i)
        amplitude.insert(amplitude.end(), static_cast<std::size_t>(spans[i]),
                         i % 2 == 0 ? mark : 0.0);
    amplitude.insert(amplitude.end(), static_cast<std::size_t>(kQuiet), 0.0);
    BasebandHistory history = testing_support::InUnitNoise(amplitude, 11);
    start = kQuiet;
    return history;
}

TEST(EnvelopeReaderTest, AnUnevenCallSignLeavesItsEvenLettersSure) {
    const std::string letters = "CBTDXZSWNZD";
    std::vector<std::int64_t> spans = kUnevenCallSign;
    for (std::int64_t s : EvenLetters(letters))
        spans.push_back(s);
    std::int64_t callSignFrames = 0;
    for (std::size_t i = 0; i < kUnevenCallSign.size(); ++i)
        callSignFrames += kUnevenCallSign[i];
    std::int64_t start = 0;
    const BasebandHistory history = Keyed(spans, start);
    const double unit = double(callSignFrames) / TimingOfWord("QZ0SAT").units;

    const EnvelopeReading reading = ReadEnvelope(history, start, unit, true);
    ASSERT_TRUE(reading.found);
    EXPECT_EQ(reading.letters, letters);
    EXPECT_GE(reading.confidence, 0.9);
}

}  // namespace
}  // namespace tavo::receiver
