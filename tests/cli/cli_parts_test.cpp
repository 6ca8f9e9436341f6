/*
 * Calls the command line's building blocks directly, without starting the program: the option
 * parser, the recogniser of time stamps at the start of a log line, and the two functions that
 * write a field as CSV or JSON. Each test body is written once and runs over a table of rows, so a
 * new case is normally a new row. The rows share no state and can run in any order. The option
 * tests cover accepted command lines, the ways of attaching a value, and the exact wording of
 * refusals.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/record_writer.h"
#include "cli/time_stamp.h"
#include "support/param_name.h"

namespace tavo::cli {
namespace {

// When `valid` is false the test stops before it looks at the remaining fields, so such rows fill
// them with placeholders.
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
    // Has to be an ASSERT: the lines below dereference the options, which hold nothing when the
    // arguments were refused.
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

// With two names the command line is accepted but `file` stays empty, since it stands for a single
// input. "-" is passed on as a file name, and after "--" even "--odd-name" is one. Two files are
// fine by themselves and refused together with --follow.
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
        OptionsCase{
            "TwoFilesAreABatch", {"a.txt", "b.txt"}, true, OutputFormat::kCsv, false, false, ""},
        OptionsCase{"FollowTwoFiles", {"--follow", "a.txt", "b.txt"}, false, {}, false, false, ""}),
    testing_support::ParamName{});

// Every option with a value, given as `--opt value` and as `--opt=value`.
struct ValueFormCase {
    const char* name;
    std::string option;
    std::string value;
    std::string expected;  // what the option's field holds afterwards, as text
    // Reads the option's field back as text, so one test body serves fields of different types.
    std::function<std::string(const Options&)> field;
    friend void PrintTo(const ValueFormCase& row, std::ostream* out) { *out << row.name; }
};

// A stream prints a double with six significant digits and no trailing zeros: 48000 gives "48000"
// and 2.5 gives "2.5". A row with a longer number would have to expect the rounded text.
std::string Text(double value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

class OptionValueFormTest : public testing::TestWithParam<ValueFormCase> {};

TEST_P(OptionValueFormTest, TakesTheValueAsNextArgumentOrAfterEquals) {
    const ValueFormCase& c = GetParam();
    // The third form puts the option after the file name, which shows that options are still read
    // once a file has been seen.
    for (const auto& arguments : {std::vector<std::string>{c.option, c.value, "in.wav"},
                                  std::vector<std::string>{c.option + "=" + c.value, "in.wav"},
                                  std::vector<std::string>{"in.wav", c.option + "=" + c.value}}) {
        const ParsedOptions parsed = ParseOptions(arguments);
        ASSERT_TRUE(parsed.options.has_value()) << arguments[0] << ": " << parsed.error;
        EXPECT_EQ(c.field(*parsed.options), c.expected) << arguments[0];
        // A value mistaken for an input would appear here as a second file.
        EXPECT_EQ(parsed.options->files, std::vector<std::string>{"in.wav"}) << arguments[0];
    }
}

// The latitude row gives "-33.9" as an argument of its own, which must be taken as the value
// although it begins with a dash. The fallbacks 99 and 999 lie outside the ranges of latitude and
// longitude, so an option that was not stored cannot pass for a real position.
INSTANTIATE_TEST_SUITE_P(
    Options, OptionValueFormTest,
    testing::Values(ValueFormCase{"Format", "--format", "json", "json",
                                  [](const Options& o) {
                                      return std::string(o.format == OutputFormat::kJson ? "json"
                                                                                         : "csv");
                                  }},
                    ValueFormCase{"Raw", "--raw", "48000", "48000",
                                  [](const Options& o) { return Text(o.rawRate); }},
                    ValueFormCase{"Start", "--start", "2026-12-12T10:15:00Z",
                                  "2026-12-12T10:15:00Z", [](const Options& o) { return o.start; }},
                    ValueFormCase{"MinConfidence", "--min-confidence", "0.5", "0.5",
                                  [](const Options& o) { return Text(o.minConfidence); }},
                    ValueFormCase{"SubmitUrl", "--submit-url", "http://127.0.0.1:8080/Telemetry/",
                                  "http://127.0.0.1:8080/Telemetry/",
                                  [](const Options& o) { return o.submitUrl; }},
                    ValueFormCase{"SubmitTimeout", "--submit-timeout", "2.5", "2.5",
                                  [](const Options& o) { return Text(o.submitTimeout); }},
                    ValueFormCase{"Callsign", "--callsign", "DL1ABC", "DL1ABC",
                                  [](const Options& o) { return o.callsign; }},
                    ValueFormCase{"NegativeLatitude", "--latitude", "-33.9", "-33.9",
                                  [](const Options& o) { return Text(o.latitude.value_or(99)); }},
                    ValueFormCase{"Longitude", "--longitude", "151.2", "151.2",
                                  [](const Options& o) { return Text(o.longitude.value_or(999)); }},
                    ValueFormCase{"NoradId", "--norad-id", "99999", "99999",
                                  [](const Options& o) { return o.noradId; }},
                    ValueFormCase{"Jobs", "--jobs", "3", "3",
                                  [](const Options& o) { return std::to_string(o.jobs); }},
                    ValueFormCase{"Summary", "--summary", "out/summary.json", "out/summary.json",
                                  [](const Options& o) { return o.summaryPath; }}),
    testing_support::ParamName{});

struct OptionErrorCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string message;
    friend void PrintTo(const OptionErrorCase& row, std::ostream* out) { *out << row.name; }
};

class OptionErrorTest : public testing::TestWithParam<OptionErrorCase> {};

// The whole message is compared, so any change of wording in the parser has to be made in the rows
// too.
TEST_P(OptionErrorTest, SaysWhatIsWrong) {
    const ParsedOptions parsed = ParseOptions(GetParam().arguments);
    EXPECT_FALSE(parsed.options.has_value());
    EXPECT_EQ(parsed.error, GetParam().message);
}

// A missing format and an unknown one have different messages. 5000 is a proper number below the
// lowest rate, while 1.5 lies between 1 and 256 and is refused for not being whole.
INSTANTIATE_TEST_SUITE_P(
    Options, OptionErrorTest,
    testing::Values(
        OptionErrorCase{"RawOutOfRangeAfterEquals",
                        {"--raw=5000"},
                        "--raw needs a sample rate from 8000 to 96000"},
        OptionErrorCase{"ValueMissingAtTheEnd", {"--start"}, "--start needs a value"},
        OptionErrorCase{"FormatMissingAtTheEnd", {"--format"}, "--format needs csv or json"},
        OptionErrorCase{
            "UnknownFormatAfterEquals", {"--format=xml"}, "unknown format 'xml' (csv or json)"},
        OptionErrorCase{"ValueOnASwitch", {"--follow=yes", "log.txt"}, "--follow takes no value"},
        OptionErrorCase{"UnknownLongOption", {"--fast"}, "unknown option '--fast'"},
        OptionErrorCase{"UnknownShortOption", {"-x"}, "unknown option '-x'"},
        OptionErrorCase{
            "JobsNotWhole", {"--jobs=1.5", "a"}, "--jobs needs a whole number from 1 to 256"}),
    testing_support::ParamName{});

struct StampCase {
    const char* name;
    std::string line;
    std::size_t length;
    friend void PrintTo(const StampCase& row, std::ostream* out) { *out << row.name; }
};

class TimeStampTest : public testing::TestWithParam<StampCase> {};

// The length covers the stamp without the white space after it, and 0 means that the line has
// none.
TEST_P(TimeStampTest, RecognisesBothFormsFollowedByWhiteSpace) {
    EXPECT_EQ(TimeStampLength(GetParam().line), GetParam().length);
}

// The form with a space has 10 + 1 + 8 = 19 characters, and the form with T has one more for its
// Z, which it cannot do without. A tab serves as the white space as well as a space does, but a
// stamp that ends the line does not count.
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

// Both functions add to the string they are given, so each starts here from an empty one of its
// own.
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
