// The duration reader on a hand's keying: a line keyed with jitter and short dahs, too weak
// for the envelope's spans, is read by the lengths of its marks and gaps; a line whose 11th
// letter runs on into more text, and noise alone, give no sure frame.

#include "receiver/duration_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "receiver/baseband_history.h"
#include "receiver/morse_code.h"
#include "receiver/noisy_baseband.h"

namespace tavo::receiver {
namespace {

// 20 WPM: 15 frames a unit.
constexpr double kUnit = 15.0;
constexpr std::int64_t kQuiet = 400;

enum class Expect {
    kRightAndSure,     // the 11 letters after the call sign, at 0.9 or more
    kNotWrongAndSure,  // if at 0.9 or more, right: a hand this uneven may key a dash as short as a
                       // dot
    kNoFrame,          // nothing at 0.5 or more
};

struct DurationCase {
    const char* name;
    std::string text;  // keyed after QZ0SAT and a word gap
    double unitSnr;    // a unit's energy over the noise
    double jitter;     // each element's and gap's length varies by this share
    double dahUnits;   // a dash's length
    Expect expect;
    unsigned seed = 3;  // the hand's and the noise's
};

void PrintTo(const DurationCase& c, std::ostream* os) {
    *os << c.name;
}

// The tone's amplitude frame by frame: QZ0SAT and `text` keyed by an uneven hand.
std::vector<double> Keyed(const DurationCase& c) {
    std::mt19937 random(c.seed);
    std::normal_distribution<double> z(0.0, 1.0);
    const auto frames = [&](double units) {
        return static_cast<std::size_t>(
            std::max(1L, std::lround(units * kUnit * (1.0 + c.jitter * z(random)))));
    };
    const double mark = std::sqrt(c.unitSnr / kUnit);
    std::vector<double> amplitude(static_cast<std::size_t>(kQuiet), 0.0);
    const std::string line = "QZ0SAT " + c.text;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == ' ')
            continue;
        if (i > 0)
            amplitude.insert(amplitude.end(),
                             frames(line[i - 1] == ' ' ? kWordGapUnits : kLetterGapUnits), 0.0);
        const std::string_view pattern = MorsePattern(line[i]);
        for (std::size_t e = 0; e < pattern.size(); ++e) {
            if (e > 0)
                amplitude.insert(amplitude.end(), frames(1.0), 0.0);
            amplitude.insert(amplitude.end(), frames(pattern[e] == '-' ? c.dahUnits : 1.0), mark);
        }
    }
    amplitude.insert(amplitude.end(), static_cast<std::size_t>(6 * kQuiet), 0.0);
    return amplitude;
}

class DurationReaderTest : public ::testing::TestWithParam<DurationCase> {};

TEST_P(DurationReaderTest, ReadsWhatTheHandKeyed) {
    const DurationCase& c = GetParam();
    const BasebandHistory history = testing_support::InUnitNoise(Keyed(c), c.seed);

    const DurationReading reading = ReadByDurations(history, kQuiet, kUnit, true);
    ASSERT_TRUE(reading.complete);
    switch (c.expect) {
        case Expect::kRightAndSure:
            ASSERT_TRUE(reading.found);
            EXPECT_EQ(reading.letters, c.text.substr(0, 11));
            EXPECT_GE(reading.confidence, 0.9);
            break;
        case Expect::kNotWrongAndSure:
            EXPECT_TRUE(!reading.found || reading.confidence < 0.9 ||
                        reading.letters == c.text.substr(0, 11))
                << reading.letters << " at " << reading.confidence;
            break;
        case Expect::kNoFrame:
            EXPECT_TRUE(!reading.found || reading.confidence < 0.5)
                << reading.letters << " at " << reading.confidence;
            break;
    }
}

// -3 dB in 2500 Hz at 20 WPM is a unit SNR of about 76; +10 dB about 1500.
INSTANTIATE_TEST_SUITE_P(
    Hands, DurationReaderTest,
    ::testing::Values(DurationCase{"MachineAtMinusThreeDb", "BNFKQCATBBY", 76.0, 0.0, 3.0,
                                   Expect::kRightAndSure},
                      DurationCase{"GoodHandShortDahsAtMinusThreeDb", "JUDIGMTYFSX", 76.0, 0.06,
                                   2.5, Expect::kRightAndSure},
                      DurationCase{"TiredHandShortDahsAtMinusThreeDb", "JUDIGMTYFSX", 76.0, 0.12,
                                   2.5, Expect::kNotWrongAndSure},
                      DurationCase{"TiredHandShortDahsAtPlusTenDb", "VPTPNDFMQUB", 1500.0, 0.12,
                                   2.5, Expect::kNotWrongAndSure},
                      DurationCase{"EleventhLetterRunsOnIntoText", "RZNAGOJQHJQXYZ", 76.0, 0.05,
                                   3.0, Expect::kNoFrame},
                      DurationCase{"TooFewLettersBeforeTheQuiet", "RZNAGOJQHJ", 76.0, 0.05, 3.0,
                                   Expect::kNoFrame}),
    [](const ::testing::TestParamInfo<DurationCase>& row) { return row.param.name; });

TEST(DurationReaderNoiseTest, NoiseAloneGivesNoFrame) {
    std::vector<double> amplitude(6000, 0.0);
    const BasebandHistory history = testing_support::InUnitNoise(amplitude, 5);
    const DurationReading reading = ReadByDurations(history, kQuiet, kUnit, true);
    EXPECT_TRUE(!reading.found || reading.confidence < 0.5)
        << reading.letters << " at " << reading.confidence;
}

}  // namespace
}  // namespace tavo::receiver
