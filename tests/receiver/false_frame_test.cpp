// Nothing but the beacon makes a frame: plain English, CQ and QST calls, other satellites'
// plain-text beacons and call signs that share letters with ours, keyed at several speeds
// and SNRs, give no frame above 0.5; and beacons sent back to back, a word space apart,
// still come out exactly.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "beacon_keyer.h"
#include "receiver/cw_receiver.h"
#include "receiver/hear_whole.h"
#include "support/param_name.h"

namespace tavo {
namespace {

using testing_support::KeyerSettings;

using testing_support::Hear;

// Other CW traffic: each text keyed as lines with the usual pauses between them.
const std::vector<std::string> kEnglish = {
    "CQ CQ CQ DE DL1ABC DL1ABC K",
    "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 1234567890",
    "QST QST DE W1AW QST BULLETIN FOLLOWS CALLSIGN OF THE DAY",
    "CQ SAT CQ SAT DE JA1QZS JA1QZS PSE K",
    "HI HI TNX FER QSO UR RST 599 QTH NR BOSTON NAME IS JOE",
    "COLLEGE OF TECHNOLOGY SATELLITE BEACON QZ SAT 73",
};
// Call signs that share letters with ours, each followed by eleven letters as a beacon
// would send them.
const std::vector<std::string> kLookAlikes = {
    "QZ1SAT ABCDEFGHIJK",  "Q20SAT LMNOPQRSTUV",  "QZ0SA WXYZABCDEFG",
    "QZ0SATX HIJKLMNOPQR", "QZ0SAT5 STUVWXYZABC", "OZ0SAT DEFGHIJKLMN",
    "QZ0SET OPQRSTUVWXY",  "QZ0 SAT ZABCDEFGHIJ", "QZ0SAS ZJSYPXPWCNU",
};

// One look-alike again and again, with eleven letters after it: at -6 dB a QZ0SAI's middle
// key-up unit now and then fits the T's dash about as well as its own gap.
const std::vector<std::string> kEndsInI = {
    "QZ0SAI PLDGKWMXQAE", "QZ0SAI TRYBNZOUCHF", "QZ0SAI VJSEIKALMWD", "QZ0SAI GXOQPRNTBYC",
    "QZ0SAI HUZFWEKDJLS", "QZ0SAI MAVCTIYOQXG", "QZ0SAI BNRDLHUSEPK", "QZ0SAI WFJZGMCVATO",
    "QZ0SAI KELYXQDBRIN", "QZ0SAI SCPUHOGWFMZ",
};

struct OtherCase {
    std::string name;
    const std::vector<std::string>* lines;
    double wpm;
    double snrDb;  // no noise when above 30
    // Every frame heard stays below this: no frame at all, or for a look-alike that the
    // noise may make fit as well as ours, none shown at the default bar.
    double below = receiver::kLeastFrameConfidence;
    unsigned seed = 7;  // of the noise
};

class OtherTrafficTest : public testing::TestWithParam<OtherCase> {};

TEST_P(OtherTrafficTest, GivesNoFrame) {
    const OtherCase& c = GetParam();
    KeyerSettings settings;
    settings.sampleRate = 8000;
    settings.wpm = c.wpm;
    settings.toneHz = 900;
    settings.noise = c.snrDb <= 30;
    settings.snrDb = c.snrDb;
    settings.lineGapSeconds = 7 * 1.2 / c.wpm;  // the lines run on, a word space apart
    settings.seed = c.seed;
    // Several rounds, so that every text is seen at several places relative to the others.
    std::vector<std::string> lines;
    for (int round = 0; round < 3; ++round)
        lines.insert(lines.end(), c.lines->begin(), c.lines->end());
    const auto audio = testing_support::KeyBeacon(lines, settings);
    for (const auto& frame : Hear(audio.samples, settings.sampleRate)) {
        EXPECT_LT(frame.confidence, c.below)
            << frame.letters << " at " << frame.startSeconds << " s";
    }
}

INSTANTIATE_TEST_SUITE_P(Traffic, OtherTrafficTest,
                         testing::Values(OtherCase{"English13WpmClean", &kEnglish, 13, 99},
                                         OtherCase{"English20Wpm10Db", &kEnglish, 20, 10},
                                         OtherCase{"English25Wpm0Db", &kEnglish, 25, 0},
                                         OtherCase{"English18WpmMinus6Db", &kEnglish, 18, -6},
                                         OtherCase{"LookAlikes20WpmClean", &kLookAlikes, 20, 99},
                                         OtherCase{"LookAlikes13Wpm6Db", &kLookAlikes, 13, 6},
                                         OtherCase{"LookAlikes30WpmMinus3Db", &kLookAlikes, 30, -3},
                                         OtherCase{"LookAlikes28WpmMinus6Db", &kLookAlikes, 28, -6},
                                         // Noise in which one of the thirty fits the T
                                         // better than its I.
                                         OtherCase{"EndsInI28WpmMinus6Db", &kEndsInI, 28, -6,
                                                   receiver::kDefaultMinConfidence, 6}),
                         testing_support::ParamName());

struct BackToBackCase {
    std::string name;
    double wpm;
    double snrDb;
    bool grouped;
    std::size_t leastHeard;  // of the 8 frames; the rest may fall below the bar, never be wrong
};

class BackToBackTest : public testing::TestWithParam<BackToBackCase> {};

TEST_P(BackToBackTest, HearsEveryFrame) {
    const BackToBackCase& c = GetParam();
    KeyerSettings settings;
    settings.sampleRate = 8000;
    settings.wpm = c.wpm;
    settings.toneHz = 700;
    settings.snrDb = c.snrDb;
    settings.lineGapSeconds = 7 * 1.2 / c.wpm;
    settings.seed = 11;
    const auto frames = testing_support::RandomFrames(8, 23);
    std::vector<std::string> lines;
    for (const std::string& frame : frames)
        lines.push_back(testing_support::BeaconLine(frame, c.grouped));
    const auto heard =
        Hear(testing_support::KeyBeacon(lines, settings).samples, settings.sampleRate);
    // Every frame at the bar is one that was sent, in order.
    std::size_t next = 0, confident = 0;
    for (const auto& frame : heard) {
        if (frame.confidence < receiver::kDefaultMinConfidence)
            continue;
        ++confident;
        while (next < frames.size() && frames[next] != frame.letters)
            ++next;
        EXPECT_LT(next, frames.size()) << frame.letters << " was not sent";
    }
    EXPECT_GE(confident, c.leastHeard);
}

INSTANTIATE_TEST_SUITE_P(WordSpaceApart, BackToBackTest,
                         testing::Values(BackToBackCase{"Whole20Wpm10Db", 20, 10, false, 8},
                                         BackToBackCase{"Grouped15Wpm0Db", 15, 0, true, 7},
                                         BackToBackCase{"Whole25WpmMinus6Db", 25, -6, false, 7}),
                         testing_support::ParamName());

}  // namespace
}  // namespace tavo
