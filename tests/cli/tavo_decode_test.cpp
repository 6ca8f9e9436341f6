// Runs the built tavo-decode on fixture logs and compares whole outputs.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/received_log.h"
#include "support/child_process.h"
#include "support/param_name.h"
#include "support/temp_dir.h"

namespace tavo {
namespace {

using namespace std::chrono_literals;
using testing_support::ReadBytes;
using testing_support::RunningProcess;
using testing_support::RunProcess;
using testing_support::TempDir;
using testing_support::WriteBytes;

// Both values are macros that the build must define as string literals; without them this file
// does not compile.
const std::string kProgram = TAVO_DECODE_PATH;
const std::string kFixtures = TAVO_FIXTURES_DIR;

std::string Fixture(const std::string& name) {
    return ReadBytes(kFixtures + "/" + name);
}

// "@name" in an argument stands for the fixture file of that name.
std::vector<std::string> WithFixturePaths(std::vector<std::string> arguments) {
    // The list is taken by value, so the shared parameter row keeps its "@" form. Only the first
    // character is looked at: "@cli" becomes the fixtures folder plus "/cli", while "-" and
    // "--format" pass unchanged. The empty check comes first, so an empty argument is left as it
    // is.
    for (std::string& argument : arguments) {
        if (!argument.empty() && argument[0] == '@')
            argument = kFixtures + "/" + argument.substr(1);
    }
    return arguments;
}

// One run of the program and what it must leave behind. Google Test finds PrintTo by
// argument-dependent lookup, so a failing row is shown by its name and not as raw bytes.
struct RunCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string inputFixture;     // given on standard input when not empty
    std::string expectedFixture;  // whole expected standard output, when not empty
    int exitCode;
    std::string errorMentions;  // standard error must hold this (empty: must be empty)
    friend void PrintTo(const RunCase& row, std::ostream* out) { *out << row.name; }
};

class TavoDecodeTest : public testing::TestWithParam<RunCase> {};

TEST_P(TavoDecodeTest, WritesTheExpectedRecords) {
    const RunCase& c = GetParam();
    const auto result =
        RunProcess(kProgram, WithFixturePaths(c.arguments),
                   c.inputFixture.empty() ? std::string() : Fixture(c.inputFixture));
    EXPECT_EQ(result.exitCode, c.exitCode);
    // An empty name skips the comparison; it does not mean empty output. The folder row exits with
    // 0 and leaves its output unchecked, while a row that expects the bare header names
    // cli/header_only.csv.
    if (!c.expectedFixture.empty()) {
        EXPECT_EQ(result.out, Fixture(c.expectedFixture));
    }
    // A failing run may write nothing to standard output, not even the CSV header, so the program
    // has to find a usage or file error before its first write.
    if (c.exitCode != 0) {
        EXPECT_EQ(result.out, "");
    }
    // The exit code and the message are checked apart: a run can succeed and still give a hint, as
    // the row with unread time stamps does. Where no text is named, a single stray byte on
    // standard error fails the row.
    if (c.errorMentions.empty()) {
        EXPECT_EQ(result.err, "");
    } else {
        EXPECT_NE(result.err.find(c.errorMentions), std::string::npos) << result.err;
    }
}

// Several rows share one expected file on purpose: a log given by path, on standard input or as
// "-" must give the same bytes. Both spellings of the option, "--format json" and "--format=json",
// are covered too.
INSTANTIATE_TEST_SUITE_P(
    Runs, TavoDecodeTest,
    testing::Values(
        RunCase{
            "CsvEveryLineEndKind", {"@mixed_line_ends.txt"}, "", "cli/mixed_line_ends.csv", 0, ""},
        RunCase{"JsonEveryLineEndKind",
                {"--format", "json", "@mixed_line_ends.txt"},
                "",
                "cli/mixed_line_ends.jsonl",
                0,
                ""},
        RunCase{
            "CsvCommaQuoteAndHighByte", {"@special_bytes.txt"}, "", "cli/special_bytes.csv", 0, ""},
        RunCase{"JsonCommaQuoteBackslashAndHighByte",
                {"--format=json", "@special_bytes.txt"},
                "",
                "cli/special_bytes.jsonl",
                0,
                ""},
        RunCase{"StampsStayWithoutTheOption",
                {"@timestamps.txt"},
                "",
                "cli/timestamps.csv",
                0,
                "timestamps.txt: its lines start with time stamps; --timestamps reads them"},
        RunCase{"CsvWithTimestamps",
                {"--timestamps", "@timestamps.txt"},
                "",
                "cli/timestamps.stamped.csv",
                0,
                ""},
        RunCase{"JsonWithTimestamps",
                {"--timestamps", "--format", "json", "@timestamps.txt"},
                "",
                "cli/timestamps.stamped.jsonl",
                0,
                ""},
        RunCase{"StandardInput", {}, "mixed_line_ends.txt", "cli/mixed_line_ends.csv", 0, ""},
        RunCase{"DashIsStandardInput",
                {"--format", "json", "-"},
                "mixed_line_ends.txt",
                "cli/mixed_line_ends.jsonl",
                0,
                ""},
        RunCase{"NoFrameIsStillSuccess", {"@empty.txt"}, "", "cli/header_only.csv", 0, ""},
        RunCase{"MissingFile",
                {"@no-such-log.txt"},
                "",
                "",
                1,
                "no-such-log.txt: No such file or directory"},
        RunCase{"FolderIsReadThrough", {"--quiet", "@cli"}, "", "", 0, ""},
        RunCase{"UnknownFormatIsUsageError", {"--format", "xml"}, "", "", 2, "usage: tavo-decode"},
        RunCase{"TwoFilesFollowedIsUsageError",
                {"--follow", "a", "b"},
                "",
                "",
                2,
                "usage: tavo-decode"}),
    testing_support::ParamName{});

// A log the receiver wrote, its lines stamped with the times they were heard.
struct ReceivedLogCase {
    const char* name;
    std::vector<std::string> options;
    std::vector<std::string> records;  // after the header
    std::string errorMentions;         // empty: nothing on standard error
    friend void PrintTo(const ReceivedLogCase& row, std::ostream* out) { *out << row.name; }
};

class ReceivedLogTest : public testing::TestWithParam<ReceivedLogCase> {};

TEST_P(ReceivedLogTest, GivesItsFrames) {
    TempDir dir;
    std::string error;
    // 2026-12-13 02:30:15 UTC, and a minute later.
    const std::int64_t heardMs = 1'797'129'015'000;
    // Create reports failure through a null pointer and the error text, so the assertion has to
    // end the test before the pointer is used.
    auto log = ReceivedLog::Create(dir.Path().string(), heardMs, error);
    ASSERT_NE(log, nullptr) << error;
    ASSERT_TRUE(log->Append(heardMs, "QZ0SAT BCDTMULKCPQ", error)) << error;
    ASSERT_TRUE(log->Append(heardMs + 60'000, "QZ0SAT ABCDEFGHIJK", error)) << error;
    std::vector<std::string> arguments = GetParam().options;
    // The path goes after the options, as the FILE argument. The log object is still alive when
    // the program runs, so the appended lines must be readable in the file by then.
    arguments.push_back(log->Path());

    const auto result = RunProcess(kProgram, arguments);

    EXPECT_EQ(result.exitCode, 0);
    std::vector<std::string> records;
    // Starting after the first LF skips the header. With no LF at all, npos + 1 wraps to 0, the
    // next search fails as well and the list stays empty, so empty output shows up as missing
    // records. Text after the last LF is not collected.
    for (std::size_t start = result.out.find('\n') + 1, end;
         (end = result.out.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string record = result.out.substr(start, end - start);
        // The CSV lines end in CR LF and the split is at LF, so the CR would otherwise stay on the
        // last field.
        if (!record.empty() && record.back() == '\r')
            record.pop_back();
        records.push_back(record);
    }
    EXPECT_EQ(records, GetParam().records);
    if (GetParam().errorMentions.empty()) {
        EXPECT_EQ(result.err, "");
    } else {
        EXPECT_NE(result.err.find(GetParam().errorMentions), std::string::npos) << result.err;
    }
}

// A record is the line number, the frame, the status and eight channels, with the time in front
// when asked for. For BCDTMULKCPQ the letters B, C, D count 1, 2, 3, and "123" read as hexadecimal
// is 291; T counts 19, and 19 / 25 * 8 gives 6.08. The second line was heard 60,000 ms later,
// hence 02:31:15.
INSTANTIATE_TEST_SUITE_P(
    Logs, ReceivedLogTest,
    testing::Values(
        ReceivedLogCase{"WithoutTimestampsSaysTheyAreThere",
                        {},
                        {"1,BCDTMULKCPQ,291,6.08,240,80,659.5,48.15,20.72,155.4,16",
                         "2,ABCDEFGHIJK,18,0.96,80,20,359.5,39.75,82.88,93.24,10"},
                        "its lines start with time stamps; --timestamps reads them"},
        ReceivedLogCase{
            "WithTimestamps",
            {"--timestamps"},
            {"2026-12-13 02:30:15,1,BCDTMULKCPQ,291,6.08,240,80,659.5,48.15,20.72,155.4,16",
             "2026-12-13 02:31:15,2,ABCDEFGHIJK,18,0.96,80,20,359.5,39.75,82.88,93.24,10"},
            ""}),
    testing_support::ParamName{});

TEST(TavoDecodeTest, HelpAndVersionGoToStandardOutput) {
    const auto help = RunProcess(kProgram, {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    // With position 0, rfind can match only at the very start, so this is a prefix test: it gives
    // 0 for a match and npos otherwise.
    EXPECT_EQ(help.out.rfind(
                  "usage: tavo-decode [--format csv|json] [--follow] [--timestamps] [FILE]", 0),
              0u);
    const auto version = RunProcess(kProgram, {"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out.rfind("tavo-decode ", 0), 0u);
}

TEST(TavoDecodeTest, ClosedPipeEndsQuietly) {
    TempDir dir;
    std::string log;
    // The log must be big enough that its records overfill a pipe's buffer. Then the program is
    // still writing when head leaves after two lines; a small log could be written out whole and
    // prove nothing.
    for (int i = 0; i < 200000; ++i)
        log += "QZ0SAT ABCDEFGHIJK\n";
    WriteBytes(dir.File("big.txt"), log);
    // Bash is needed for PIPESTATUS, whose first entry is the decoder's own exit status; the
    // pipeline's status would be that of head. A decoder killed by SIGPIPE would show as 141 (128
    // + 13) and not 0. Standard error goes to a file so that it can be checked separately.
    const std::string script = "'" + kProgram + "' '" + dir.File("big.txt") + "' 2>'" +
                               dir.File("err.txt") +
                               "' | head -n 2 > /dev/null; "
                               "echo ${PIPESTATUS[0]}";
    const auto result = RunProcess("/bin/bash", {"-c", script});
    EXPECT_EQ(result.out, "0\n");
    EXPECT_EQ(ReadBytes(dir.File("err.txt")), "");
}

// The stream closes on return, so the bytes have been handed to the file before the next step of a
// test. Binary mode keeps each CR and LF as given.
void Append(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << bytes;
}

TEST(TavoDecodeFollowTest, PrintsEachFrameAsItsLineIsCompleted) {
    TempDir dir;
    const std::string log = dir.File("live.txt");
    WriteBytes(log, "QZ0SAT ABCDEFGHIJK\r\n");
    RunningProcess decoder(kProgram, {"--follow", log});
    // The CR LF in front of the 1 is the end of the header line, so the match also proves that the
    // header came first.
    EXPECT_NE(decoder.WaitForOutput("\r\n1,ABCDEFGHIJK,", 5s).find("\r\n1,ABCDEFGHIJK,"),
              std::string::npos);

    Append(log, "noise\nQZ0SAT ZZZ");
    Append(log, "ZZZZZZZZ");  // the line is not complete yet: nothing for it may show
    // The full 300 ms pass here when all is well, since the text waited for must not come. The
    // frame already has its eleven characters, so only the absent line end holds it back.
    EXPECT_EQ(decoder.WaitForOutput("\r\n3,", 300ms).find("\r\n3,"), std::string::npos);
    // A lone CR is enough to complete a line; the decoder may not wait to see whether an LF
    // follows.
    Append(log, "\r");
    EXPECT_NE(decoder.WaitForOutput("\r\n3,ZZZZZZZZZZZ,", 5s).find("\r\n3,ZZZZZZZZZZZ,"),
              std::string::npos);

    Append(log, "\nQZ0SAT AAAAAAAAAAA");  // the LF belongs to the CR before it
    EXPECT_EQ(decoder.Stop(SIGINT), 0);
    // On the way out the unfinished last line is taken, as a plain run would take it.
    EXPECT_EQ(decoder.Output(), ReadBytes(kFixtures + "/cli/follow_grown.csv"));
}

TEST(TavoDecodeFollowTest, ReadsATruncatedOrReplacedFileAgainFromItsStart) {
    TempDir dir;
    const std::string log = dir.File("live.txt");
    WriteBytes(log, "noise\nnoise\nQZ0SAT ABCDEFGHIJK\n");
    RunningProcess decoder(kProgram, {"--follow", "--format", "json", log});
    EXPECT_NE(decoder.WaitForOutput("\"line\":3", 5s).find("\"line\":3"), std::string::npos);

    WriteBytes(log, "QZ0SAT BCDTMULKCPQ\n");  // cut and written anew
    EXPECT_NE(decoder.WaitForOutput("\"line\":1,\"frame\":\"BCDTMULKCPQ\"", 5s)
                  .find("\"line\":1,\"frame\":\"BCDTMULKCPQ\""),
              std::string::npos);

    WriteBytes(dir.File("next.txt"), "noise\nQZ0SAT ZZZZZZZZZZZ\n");
    // The new file is longer than the old one, 25 bytes against 19, so its size does not give the
    // change away. A decoder that went on from byte 19 would read only the last six bytes and miss
    // the frame.
    std::filesystem::rename(dir.File("next.txt"), log);  // replaced, as log rotation does
    EXPECT_NE(decoder.WaitForOutput("\"line\":2,\"frame\":\"ZZZZZZZZZZZ\"", 5s)
                  .find("\"line\":2,\"frame\":\"ZZZZZZZZZZZ\""),
              std::string::npos);
    EXPECT_EQ(decoder.Stop(SIGTERM), 0);
}

}  // namespace
}  // namespace tavo
