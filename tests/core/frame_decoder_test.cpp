/*
 * Checks the way from a received line to a decoded record. A line is first normalised, then counts
 * as a frame by its length alone, and decoding turns its first three characters into the status
 * and the other eight into channels 1 to 8. Each character stands for its byte value less 65, so A
 * is 0 and Z is 25. Tables of worked rows cover the usual and odd inputs, one test pins the exact
 * floating-point results, and another compares the status with a plain text method for every
 * possible input.
 */
#include "core/frame_decoder.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "support/param_name.h"

namespace tavo {
namespace {

struct NormaliseCase {
    const char* name;
    std::string line;
    std::string expected;
    friend void PrintTo(const NormaliseCase& row, std::ostream* out) { *out << row.name; }
};

class NormaliseLineTest : public testing::TestWithParam<NormaliseCase> {};

TEST_P(NormaliseLineTest, UpperCasesDropsCallSignThenSpaces) {
    EXPECT_EQ(NormaliseLine(GetParam().line), GetParam().expected);
}

// The call sign is looked for before spaces go, so "QZ0 SAT ABCDE" keeps its letters and becomes
// the eleven characters QZ0SATABCDE, which pass as a frame. In "QZQZ0SATA" the search must begin
// again at the second Q, or the call sign after the false start would be missed.
INSTANTIATE_TEST_SUITE_P(
    Lines, NormaliseLineTest,
    testing::Values(NormaliseCase{"WorkedExample", "qz0sat BCD TMU LKC PQ", "BCDTMULKCPQ"},
                    NormaliseCase{"CallSignFirst", "QZ0SAT ABCDEFGHIJK", "ABCDEFGHIJK"},
                    NormaliseCase{"SmallLetters", "qz0sat abc defghijk", "ABCDEFGHIJK"},
                    NormaliseCase{"CallSignInMiddle", "ABCDE QZ0SAT FGHIJK", "ABCDEFGHIJK"},
                    NormaliseCase{"CallSignTwice", "QZ0SAT ABCDE QZ0SAT FGHIJK", "ABCDEFGHIJK"},
                    NormaliseCase{"CallSignSplitBySpace", "QZ0 SAT ABCDE", "QZ0SATABCDE"},
                    // Removal is one pass: letters that meet where a call sign was taken out stay.
                    NormaliseCase{"NoSecondPass", "QZ0QZ0SATSAT", "QZ0SAT"},
                    NormaliseCase{"RestartAfterPartialMatch", "QZQZ0SATA", "QZA"},
                    NormaliseCase{"PartialCallSignAtEnd", "ABCQZ0SA", "ABCQZ0SA"},
                    NormaliseCase{"TabStays", "ABC\tDEF", "ABC\tDEF"},
                    NormaliseCase{"OnlyAsciiUpperCased", "\xe9z", "\xe9Z"},
                    NormaliseCase{"EmptyLine", "", ""}, NormaliseCase{"OnlySpaces", "    ", ""}),
    testing_support::ParamName{});

// The array starts at channel 1, so channel k is at index k - 1, while a record keeps it at index
// k.
struct DecodeCase {
    const char* name;
    std::string frame;
    std::int32_t status;
    std::array<double, 8> values;  // channels 1..8
    friend void PrintTo(const DecodeCase& row, std::ostream* out) { *out << row.name; }
};

class DecodeFrameTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeFrameTest, GivesStatusAndChannels) {
    const DecodeCase& c = GetParam();
    FrameRecord record;
    record.Values[0] = 42;  // never written by the decoder
    DecodeFrame(c.frame, record);
    EXPECT_EQ(record.Text, c.frame);
    EXPECT_EQ(record.Status, c.status);
    EXPECT_EQ(record.Values[0], 42);
    for (std::size_t k = 1; k <= 8; ++k) {
        // This comparison allows a few units in the last place, because a decimal such as 6.08
        // need not equal the computed value bit for bit.
        EXPECT_DOUBLE_EQ(record.Values[k], c.values[k - 1]) << "channel " << k;
    }
}

// The status joins the three values as decimal text and reads that as hexadecimal. IJK gives
// "8910", four digits taken as signed 16 bits: 35088 - 65536 = -30448. ZZZ gives "252525", six
// digits, so 2434341. QZ0 gives "1625-17", and reading stops at the minus sign: 0x1625 is 5669. A
// minus sign in front leaves nothing to read and gives 0.
INSTANTIATE_TEST_SUITE_P(
    Frames, DecodeFrameTest,
    testing::Values(
        DecodeCase{
            "WorkedExample", "BCDTMULKCPQ", 291, {6.08, 240, 80, 659.5, 48.15, 20.72, 155.4, 16}},
        DecodeCase{
            "RoadOfOneLine", "ABCDEFGHIJK", 18, {0.96, 80, 20, 359.5, 39.75, 82.88, 93.24, 10}},
        DecodeCase{"AllA", "AAAAAAAAAAA", 0, {0, 0, 0, -0.5, 20.15, 0, 0, 0}},
        DecodeCase{"AllZ", "ZZZZZZZZZZZ", 2434341, {8, 500, 100, 1499.5, 90.15, 259, 259, 25}},
        DecodeCase{
            "DigitInChannel", "ABC1EFGHIJK", 18, {-5.12, 80, 20, 359.5, 39.75, 82.88, 93.24, 10}},
        DecodeCase{"MinusSignFirstInStatus",
                   "1ABDEFGHIJK",
                   0,
                   {0.96, 80, 20, 359.5, 39.75, 82.88, 93.24, 10}},
        DecodeCase{
            "FourDigitStatusIsSigned16", "IJKAAAAAAAA", -30448, {0, 0, 0, -0.5, 20.15, 0, 0, 0}},
        DecodeCase{
            "SplitCallSign", "QZ0SATABCDE", 5669, {5.76, 0, 76, -0.5, 22.95, 20.72, 31.08, 4}},
        // Letter values of 100 and more in all three places: nine digits, unreadable.
        DecodeCase{"StatusTooLongForThirtyTwoBits",
                   "\xff\xff\xff"
                   "AAAAAAAA",
                   0,
                   {0, 0, 0, -0.5, 20.15, 0, 0, 0}}),
    testing_support::ParamName{});

// The table above runs as Frames/DecodeFrameTest, so plain tests can use the bare suite name
// beside it.
TEST(DecodeFrameTest, ChannelFormulasAreWorkedInTheirOwnOrder) {
    // Evaluated exactly as written, left to right, so results match bit for bit.
    FrameRecord record;
    // B counts 1, so every channel is worked out from c = 1. As 1 / 25 has no exact binary form,
    // regrouping a formula can change the last bit, and EXPECT_EQ allows no difference.
    DecodeFrame("AAABBBBBBBB", record);
    const double c = 1;
    EXPECT_EQ(record.Values[1], (c / 25) * 8);
    EXPECT_EQ(record.Values[2], ((1000 * c) / 25) * 0.5);
    EXPECT_EQ(record.Values[4], 1000 * ((c / 25) * 1.5) - 0.5);
    EXPECT_EQ(record.Values[5], (c / 25) * 70 + 20.15);
    EXPECT_EQ(record.Values[6], (c / 25) * 259);
}

TEST(DecodeFrameTest, StatusWordMatchesItsDecimalTextReadAsHexForEveryByteTriple) {
    // The decoder works the status out without building its text; every possible
    // triple of bytes must give what the text read as hexadecimal gives.
    for (int a = 0; a < 256; ++a) {
        // The loops cover 256 * 256 * 256 = 16,777,216 triples. A plain comparison keeps each step
        // cheap, and FAIL leaves the test at the first mismatch, so a broken decoder does not
        // print millions of lines.
        for (int b = 0; b < 256; ++b) {
            for (int c = 0; c < 256; ++c) {
                const std::string text =
                    std::to_string(a - 65) + std::to_string(b - 65) + std::to_string(c - 65);
                const auto status =
                    StatusFromLetters(static_cast<unsigned char>(a), static_cast<unsigned char>(b),
                                      static_cast<unsigned char>(c));
                if (status != HexTextToLong(text)) {
                    FAIL() << "bytes " << a << " " << b << " " << c << " text " << text;
                }
            }
        }
    }
}

TEST(FrameTest, OnlyElevenCharactersMakeAFrame) {
    EXPECT_TRUE(IsFrame(NormaliseLine("QZ0SAT ABC DEFGHIJK")));
    EXPECT_FALSE(IsFrame(NormaliseLine("ABCDEFGHIJ")));
    EXPECT_FALSE(IsFrame(NormaliseLine("ABCDEFGHIJKL")));
    // The tab is not removed and counts as a character: 5 + 1 + 5 makes eleven. What the
    // characters are plays no part.
    EXPECT_TRUE(IsFrame(NormaliseLine("ABCDE\tFGHIJ")));
}

}  // namespace
}  // namespace tavo
