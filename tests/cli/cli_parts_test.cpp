#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/record_writer.h"
#include "cli/time_stamp.h"
#include "support/param_name.h"

namespace tavo::cli {
namespace {

struct OptionsCase {
    const char* name;
    std::vector<std::string> arguments;
    bool valid;
    OutputFormat format;
    bool follow;
    bool timestamps;
    std::string file;
    friend void PrintTo(const OptionsCase& row, std::ostream* out) { *out << row.name; }
};

class ParseOptionsTest : public testing::TestWithParam<OptionsCase> {};

TEST_P(ParseOptionsTest, ReadsTheCommandLine) {
    const OptionsCase& c = GetParam();
    const ParsedOptions parsed = ParseOptions(c.arguments);
    ASSERT_EQ(parsed.options.has_value(), c.valid) << parsed.error;
    if (!c.valid) {
        EXPECT_FALSE(parsed.error.empty());
        return;
    }
    EXPECT_EQ(parsed.options->format, c.format);
    EXPECT_EQ(parsed.options->follow, c.follow);
    EXPECT_EQ(parsed.options->timestamps, c.timestamps);
    EXPECT_EQ(parsed.options->file, c.file);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, ParseOptionsTest,
    testing::Values(
        OptionsCase{
            "NothingMeansCsvFromStandardInput", {}, true, OutputFormat::kCsv, false, false, ""},
        OptionsCase{"AllOptions",
                    {"--format", "json", "--follow", "--timestamps", "log.txt"},
                    true,
                    OutputFormat::kJson,
                    true,
                    true,
                    "log.txt"},
        OptionsCase{
            "FormatWithEquals", {"--format=csv", "-"}, true, OutputFormat::kCsv, false, false, "-"},
        OptionsCase{"DashDashEndsOptions",
                    {"--", "--odd-name"},
                    true,
                    OutputFormat::kCsv,
                    false,
                    false,
                    "--odd-name"},
        OptionsCase{"UnknownFormat", {"--format", "xml"}, false, {}, false, false, ""},
        OptionsCase{"FormatWithoutValue", {"--format"}, false, {}, false, false, ""},
        OptionsCase{"UnknownOption", {"--fast"}, false, {}, false, false, ""},
        OptionsCase{"TwoFiles", {"a.txt", "b.txt"}, false, {}, false, false, ""}),
    testing_support::ParamName{});

struct StampCase {
    const char* name;
    std::string line;
    std::size_t length;
    friend void PrintTo(const StampCase& row, std::ostream* out) { *out << row.name; }
};

class TimeStampTest : public testing::TestWithParam<StampCase> {};

TEST_P(TimeStampTest, RecognisesBothFormsFollowedByWhiteSpace) {
    EXPECT_EQ(TimeStampLength(GetParam().line), GetParam().length);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, TimeStampTest,
    testing::Values(StampCase{"SpaceForm", "2026-12-12 10:00:00 QZ0SAT", 19},
                    StampCase{"IsoForm", "2026-12-12T10:00:00Z\tQZ0SAT", 20},
                    StampCase{"NoWhiteSpaceAfter", "2026-12-12 10:00:00QZ0SAT", 0},
                    StampCase{"StampAlone", "2026-12-12 10:00:00", 0},
                    StampCase{"IsoWithoutZ", "2026-12-12T10:00:00 QZ0SAT", 0},
                    StampCase{"LetterForDigit", "2026-1a-12 10:00:00 QZ0SAT", 0},
                    StampCase{"NotAtStart", " 2026-12-12 10:00:00 QZ0SAT", 0}),
    testing_support::ParamName{});

struct FieldCase {
    const char* name;
    std::string latin1;
    std::string csv;
    std::string json;
    friend void PrintTo(const FieldCase& row, std::ostream* out) { *out << row.name; }
};

class FieldTest : public testing::TestWithParam<FieldCase> {};

TEST_P(FieldTest, EscapesForCsvAndJson) {
    std::string csv, json;
    AppendCsvField(csv, GetParam().latin1);
    AppendJsonString(json, GetParam().latin1);
    EXPECT_EQ(csv, GetParam().csv);
    EXPECT_EQ(json, GetParam().json);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, FieldTest,
    testing::Values(FieldCase{"Plain", "ABCDEFGHIJK", "ABCDEFGHIJK", "\"ABCDEFGHIJK\""},
                    FieldCase{"Comma", "AB,C", "\"AB,C\"", "\"AB,C\""},
                    FieldCase{"Quote", "AB\"C", "\"AB\"\"C\"", "\"AB\\\"C\""},
                    FieldCase{"Backslash", "A\\B", "A\\B", "\"A\\\\B\""},
                    FieldCase{"Tab", "A\tB", "\"A\tB\"", "\"A\\u0009B\""},
                    FieldCase{"HighByteToUtf8", "A\xe9", "A\xc3\xa9", "\"A\xc3\xa9\""},
                    FieldCase{"Empty", "", "", "\"\""}),
    testing_support::ParamName{});

}  // namespace
}  // namespace tavo::cli
