/*
 * Pins down two conversions from text to number: LetterValue turns a first byte into its code
 * minus 65, and HexTextToLong reads hexadecimal digits as a signed number. Odd or empty input is
 * expected to give a defined value, not an error.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/frame_decoder.h"
#include "support/param_name.h"

namespace tavo {
namespace {

struct LetterCase {
    std::string text;
    double expected;
    // Prints the byte's code, since some cases are not printable. The cast keeps 0xFF at 255 where
    // char is signed.
    friend void PrintTo(const LetterCase& row, std::ostream* out) {
        *out << "code " << (row.text.empty() ? 0 : static_cast<unsigned char>(row.text[0]) + 0);
    }
};

class LetterValueTest : public testing::TestWithParam<LetterCase> {};

TEST_P(LetterValueTest, GivesByteCodeMinus65) {
    EXPECT_EQ(LetterValue(GetParam().text), GetParam().expected);
}

// Only the first byte counts, so BZZ gives 1, and it is read as unsigned: 0xFF gives 255 - 65 =
// 190. Empty text acts like a zero byte.
INSTANTIATE_TEST_SUITE_P(Letters, LetterValueTest,
                         testing::Values(LetterCase{"A", 0}, LetterCase{"Z", 25},
                                         LetterCase{"0", -17}, LetterCase{" ", -33},
                                         LetterCase{"[", 26}, LetterCase{"\xFF", 190},
                                         LetterCase{"BZZ", 1}, LetterCase{"", -65}));

struct HexCase {
    const char* name;
    std::string text;
    std::int32_t expected;
    friend void PrintTo(const HexCase& row, std::ostream* out) { *out << row.name; }
};

class HexTextToLongTest : public testing::TestWithParam<HexCase> {};

TEST_P(HexTextToLongTest, ReadsAsSpecified) {
    EXPECT_EQ(HexTextToLong(GetParam().text), GetParam().expected);
}

// The count of digits, leading zeros included, picks the width. Four digits are signed 16-bit, so
// 8910 is 35088 - 65536 = -30448, while 0000FFFF has eight digits and stays 65535. Reading stops
// at the first character that is no digit, and nine digits, not counting a prefix, give 0.
INSTANTIATE_TEST_SUITE_P(
    Texts, HexTextToLongTest,
    testing::Values(HexCase{"NoPrefixReadAsHex", "012", 18}, HexCase{"ThreeDigits", "123", 291},
                    HexCase{"SixDigitsSigned32", "252525", 2434341},
                    HexCase{"FourDigitsSigned16", "8910", -30448},
                    HexCase{"FFFFIsMinusOne", "FFFF", -1},
                    HexCase{"FiveDigitsSigned32", "12345", 74565},
                    HexCase{"EightDigitsMinimum", "80000000", -2147483648},
                    HexCase{"EightDigitsMinusOne", "ffffffff", -1},
                    HexCase{"SmallXPrefix", "0x1f", 31}, HexCase{"PrefixAlone", "0X", 0},
                    HexCase{"AmpersandPrefix", "&HFF", 255},
                    HexCase{"AmpersandPrefixSmall", "&hff", 255},
                    HexCase{"StopsAtMinus", "12-34", 18}, HexCase{"MinusFirst", "-1601", 0},
                    HexCase{"Empty", "", 0}, HexCase{"NineDigitsTooLong", "123456789", 0},
                    HexCase{"NineDigitsAfterPrefix", "0x100000000", 0},
                    HexCase{"LeadingZerosEightDigits", "0000FFFF", 65535}),
    testing_support::ParamName{});

}  // namespace
}  // namespace tavo
