/*
 * Checks how DoubleText writes a number for display: rounded to fifteen significant digits,
 * without trailing zeros, and with the decimal separator the caller passes in.
 */
#include "core/number_text.h"

#include <gtest/gtest.h>

#include <string>

#include "support/param_name.h"

namespace tavo {
namespace {

struct DoubleTextCase {
    const char* name;
    double value;
    char separator;
    std::string expected;
    friend void PrintTo(const DoubleTextCase& row, std::ostream* out) { *out << row.name; }
};

class DoubleTextTest : public testing::TestWithParam<DoubleTextCase> {};

TEST_P(DoubleTextTest, RoundsToFifteenDigits) {
    EXPECT_EQ(DoubleText(GetParam().value, GetParam().separator), GetParam().expected);
}

// 51.800000000000004 has seventeen digits, and rounding to fifteen leaves 51.8. A whole number
// such as 20 loses its separator but keeps its own zero, and values below one keep the zero in
// front. The separator changes only that one character, as in 6,08.
INSTANTIATE_TEST_SUITE_P(Values, DoubleTextTest,
                         testing::Values(DoubleTextCase{"NoiseDigitsRoundedAway",
                                                        51.800000000000004, '.', "51.8"},
                                         DoubleTextCase{"WholeHasNoSeparator", 20, '.', "20"},
                                         DoubleTextCase{"Negative", -0.5, '.', "-0.5"},
                                         DoubleTextCase{"Zero", 0, '.', "0"},
                                         DoubleTextCase{"CommaSeparator", 6.08, ',', "6,08"},
                                         DoubleTextCase{"TwoDecimals", 0.96, '.', "0.96"}),
                         testing_support::ParamName{});

}  // namespace
}  // namespace tavo
