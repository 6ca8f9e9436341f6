// The call sign found among key-down and key-up spans by their own lengths: a hand's
// timing, however uneven, keys QZ0SAT as long as its two kinds of mark and of gap stay
// apart; spans whose kinds blur, or a word gap inside, key nothing.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "receiver/morse_code.h"
#include "receiver/span_call_sign_finder.h"
#include "support/param_name.h"

namespace tavo {
namespace {

using receiver::Span;

// QZ0SAT's 19 marks and 18 gaps, in frames, after quiet.
std::vector<Span> Keyed(const std::vector<std::int64_t>& marks,
                        const std::vector<std::int64_t>& gaps) {
    std::vector<Span> spans{{false, 0, 200, false}};
    std::int64_t at = 200;
    for (std::size_t i = 0; i < marks.size(); ++i) {
        spans.push_back({true, at, marks[i], false});
        at += marks[i];
        const std::int64_t gap = i < gaps.size() ? gaps[i] : 200;
        spans.push_back({false, at, gap, false});
        at += gap;
    }
    return spans;
}

// Every mark and gap at the given lengths by kind.
std::vector<Span> KeyedEvenly(std::int64_t dot, std::int64_t dash, std::int64_t elementGap,
                              std::int64_t letterGap) {
    const auto& call = receiver::KeyingOfCallSign();
    std::vector<std::int64_t> marks, gaps;
    for (bool d : call.dash)
        marks.push_back(d ? dash : dot);
    for (bool l : call.letterGap)
        gaps.push_back(l ? letterGap : elementGap);
    return Keyed(marks, gaps);
}

struct KeysCase {
    std::string name;
    std::vector<Span> spans;
    bool keys;
};

void PrintTo(const KeysCase& row, std::ostream* out) {
    *out << row.name;
}

class SpanCallSignTest : public testing::TestWithParam<KeysCase> {};

TEST_P(SpanCallSignTest, KeysTheCallSignOnlyWhereItsKindsStandApart) {
    EXPECT_EQ(receiver::KeysCallSign(GetParam().spans, 1), GetParam().keys);
}

// A dah/dit ratio of 2.5 with 12 % jitter, as cut at +10 dB: its T is its shortest dash,
// only 1.44 times its longest dot (in S), and its longest element gap 22 frames against a
// shortest letter gap of 35.
std::vector<Span> UnevenHand() {
    return Keyed({33, 33, 16, 27, 35, 29, 14, 16, 37, 34, 31, 32, 36, 18, 14, 15, 16, 42, 26},
                 {12, 13, 16, 46, 11, 10, 13, 48, 12, 22, 11, 15, 42, 10, 14, 35, 19, 43});
}

// The same hand with its longest dot as long as its shortest dash.
std::vector<Span> OverlappingKinds() {
    std::vector<Span> spans = UnevenHand();
    spans[1 + 2 * 13].length = 27;  // S's first dot
    return spans;
}

// QZ0 SAT: a word gap where the call sign has a letter gap.
std::vector<Span> WordGapInside() {
    std::vector<Span> spans = KeyedEvenly(15, 45, 15, 45);
    spans[1 + 2 * 12 + 1].length = 105;  // after 0's last dash
    for (std::size_t i = 1 + 2 * 12 + 2; i < spans.size(); ++i)
        spans[i].begin += 60;
    return spans;
}

// Marks and gaps that only just order like the call sign's: dashes 1.2 times the dots and
// letter gaps 1.2 times the element gaps, as noise cut into spans may.
std::vector<Span> BarelyTwoKinds() {
    const auto& call = receiver::KeyingOfCallSign();
    std::vector<std::int64_t> marks, gaps;
    int i = 0;
    for (bool d : call.dash)
        marks.push_back((d ? 24 : 20) + (i++ % 3));
    for (bool l : call.letterGap)
        gaps.push_back((l ? 24 : 20) - (i++ % 3));
    return Keyed(marks, gaps);
}

INSTANTIATE_TEST_SUITE_P(
    Spans, SpanCallSignTest,
    testing::Values(KeysCase{"MachineTiming", KeyedEvenly(15, 45, 15, 45), true},
                    KeysCase{"HeavyFistWithLongDahs", KeyedEvenly(20, 65, 10, 40), true},
                    KeysCase{"UnevenHand", UnevenHand(), true},
                    KeysCase{"DotAsLongAsADash", OverlappingKinds(), false},
                    KeysCase{"WordGapInside", WordGapInside(), false},
                    KeysCase{"BarelyTwoKinds", BarelyTwoKinds(), false}),
    testing_support::ParamName());

}  // namespace
}  // namespace tavo
