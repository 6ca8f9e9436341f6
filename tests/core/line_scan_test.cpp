// The vector pass over short lines against the byte loop: the same kept bytes and the same
// line end for the lines where they could part ways.

#include "core/line_scan.h"

#include <gtest/gtest.h>

#include <string>

#include "core/line_normaliser.h"
#include "support/param_name.h"

namespace tavo {
namespace {

struct ScanCase {
    std::string name;
    std::string line;  // up to its line end; padding follows so 32 bytes are readable
    std::string expected;
};

struct Scanned {
    std::string text;
    std::ptrdiff_t lineEnd = 0;
};

Scanned Scan(const std::string& bytes, bool vector) {
    SetVectorScan(vector);
    LineNormaliser normaliser;
    const char* stop = normaliser.AppendUntilLineEnd(bytes.data(), bytes.data() + bytes.size());
    normaliser.Finish();
    SetVectorScan(true);
    return {std::string(normaliser.Text()), stop - bytes.data()};
}

class LineScanTest : public testing::TestWithParam<ScanCase> {};

TEST_P(LineScanTest, VectorPassMatchesTheByteLoop) {
    const ScanCase& c = GetParam();
    const std::string bytes = c.line + std::string(40, 'x');
    const Scanned vector = Scan(bytes, true);
    const Scanned bytewise = Scan(bytes, false);
    EXPECT_EQ(vector.text, c.expected);
    EXPECT_EQ(bytewise.text, c.expected);
    EXPECT_EQ(vector.lineEnd, bytewise.lineEnd);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LineScanTest,
    testing::Values(
        ScanCase{"CallSignFirst", "qz0sat BCD TMU LKC PQ\r\n", "BCDTMULKCPQ"},
        ScanCase{"CallSignTwiceAndInside", "AB QZ0SATQZ0SAT CDqz0satEF\n", "ABCDEF"},
        ScanCase{"CallSignSplitBySpace", "QZ0 SAT ABCDE\r", "QZ0SATABCDE"},
        ScanCase{"CallSignCutAtLineEnd", "ABCDEFGH QZ0SA\n", "ABCDEFGHQZ0S"},
        ScanCase{"OnlyTheFirstTwelveKept", "A B C D E F G H I J K L M N\n", "ABCDEFGHIJKL"},
        ScanCase{"TabsAndHighBytesStay", "a\tb\xE9\xFF c\n",
                 "A\tB\xE9\xFF"
                 "C"},
        ScanCase{"EmptyLine", "\r\n", ""},
        ScanCase{"LineEndAtTheLastByteOfTheWindow", std::string(31, 'q') + "\n",
                 std::string(12, 'Q')},
        ScanCase{"LongerThanTheWindow", std::string(40, 'b') + " QZ0SAT\n", std::string(12, 'B')}),
    testing_support::ParamName());

}  // namespace
}  // namespace tavo
