// tavo-decode over several files and folders: the order of the output and its `file`
// column, the same records as one run per file, the exit status with a bad file among
// good ones, the progress and summary on standard error, and Ctrl-C in the middle.

#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "beacon_keyer.h"
#include "support/child_process.h"
#include "support/output_lines.h"
#include "support/param_name.h"
#include "support/sids_test_server.h"
#include "support/temp_dir.h"

namespace tavo {
namespace {

using namespace std::chrono_literals;
using testing_support::Fields;
using testing_support::Lines;
using testing_support::ReadBytes;
using testing_support::RunProcess;
using testing_support::TempDir;
using testing_support::WriteBytes;

const std::string kProgram = TAVO_DECODE_PATH;

// The columns of a batch in CSV: the file, then those of a recording.
constexpr std::size_t kBatchColumns = 18;

// A short pass of one or two frames keyed with `seed`, as a recording of `format`.
void WritePass(const std::string& path, std::uint64_t seed, int rate, int format,
               double leadSeconds = 1.5) {
    // The seed alone decides which frames are asked for, and an odd seed gives two of them where
    // an even one gives one: seed 1 gives 1 + 1 % 2 = 2, seed 4 gives 1 + 4 % 2 = 1. The function
    // returns void because ASSERT_NE below leaves it by a plain return, which ends this function
    // and not the caller.
    testing_support::KeyerSettings settings;
    settings.sampleRate = rate;
    settings.snrDb = 3.0;
    settings.seed = seed;
    settings.leadSeconds = leadSeconds;
    const auto frames = testing_support::RandomFrames(1 + seed % 2, seed);
    std::vector<std::string> lines;
    for (const std::string& frame : frames)
        lines.push_back(testing_support::BeaconLine(frame, false));
    const auto audio = testing_support::KeyBeacon(lines, settings);
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    // The count is in sample frames; it equals the number of samples because the file has one
    // channel. With more channels it would have to be divided by them.
    sf_writef_float(file, audio.samples.data(), static_cast<sf_count_t>(audio.samples.size()));
    // Closing completes the header and writes out what is still buffered, so it has to come before
    // another process opens the recording.
    sf_close(file);
}

// A folder of observations as a station keeps them, with a few files beside it:
//   pass.ogg (SatNOGS name), b.wav, log.txt, and obs/ holding a.txt, m_bad.wav (header
//   broken), picture.png (neither kind: skipped) and z/late.flac.
class Archive {
  public:
    Archive() {
        // Makes obs and obs/z in one call. This has to come first, since the writes below create
        // files but no folders.
        std::filesystem::create_directories(dir_.Path() / "obs" / "z");
        WritePass(Path("pass.ogg"), 1, 48000, SF_FORMAT_OGG | SF_FORMAT_VORBIS);
        WritePass(Path("b.wav"), 2, 8000, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        // Two of the three lines carry the QZ0SAT call sign, which is what BatchReportTest relies
        // on when it expects "2 frames in 3 lines". Changing this text means changing that row
        // too.
        WriteBytes(Path("log.txt"), "QZ0SAT ABCDEFGHIJK\r\nnoise\r\nQZ0SAT BCDTMULKCPQ\r\n");
        WriteBytes(Path("obs/a.txt"), "QZ0SAT ZZZZZZZZZZZ\n");
        WritePass(Path("obs/m_bad.wav"), 3, 8000, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        std::string bad = ReadBytes(Path("obs/m_bad.wav"));
        // Bytes 0 to 11 of a WAV are "RIFF", the size and "WAVE", so the file still looks like a
        // recording. The 24 bytes after them, where the format chunk stands (8 bytes of name and
        // length, 16 of content), are overwritten. Replacing 24 bytes by 24 leaves the audio data
        // where it was.
        bad.replace(12, 24, std::string(24, 'x'));
        WriteBytes(Path("obs/m_bad.wav"), bad);
        // The length is given because the text holds zero bytes: built from the literal alone, the
        // string would end after its first 8 bytes instead of having 16.
        WriteBytes(Path("obs/picture.png"), std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
        WritePass(Path("obs/z/late.flac"), 4, 8000, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    }

    std::string Path(const std::string& name) const { return dir_.File(name); }

    // Arguments with each name that is not an option made a path in the archive.
    std::vector<std::string> Arguments(const std::vector<std::string>& given) const {
        // rfind with position 0 can match at the very start only, so this is a test for the prefix
        // "--". "--summary=/dev/null" goes through unchanged, while "obs" becomes the folder's
        // full path.
        std::vector<std::string> arguments;
        for (const std::string& argument : given)
            arguments.push_back(argument.rfind("--", 0) == 0 ? argument : Path(argument));
        return arguments;
    }

  private:
    TempDir dir_;
};

// Built at the first call and kept until the test process ends, so the recordings are keyed once
// for all the tests that use them. It is handed out as const because those tests share it: a file
// added or changed by one would alter what the others see.
const Archive& SharedArchive() {
    static const Archive archive;
    return archive;
}

// The `file` values of the records in the order they come, each once.
std::vector<std::string> FilesInOrder(const std::vector<std::string>& records, bool json) {
    // Drops a name only when it repeats the one just before it. Records from a, a, b give a, b,
    // but a, b, a stays a, b, a, so files whose records got mixed together fail the comparison
    // with the expected list.
    std::vector<std::string> files;
    for (const std::string& record : records) {
        std::string file;
        if (json) {
            const std::size_t end = record.find("\",");
            // The name starts at index 9, the length of {"file":", and runs to the first quote
            // followed by a comma. It is taken as it stands in the JSON, without undoing escapes,
            // so it equals the path only when the path needs none.
            file = record.substr(9, end - 9);  // after {"file":"
        } else {
            file = Fields(record)[0];
        }
        if (files.empty() || files.back() != file)
            files.push_back(file);
    }
    return files;
}

// A one-file run's record as the batch writes it: the file first; in CSV, a log's
// record gains the empty time (without --timestamps), offset and measurement columns.
std::string AsBatchRecord(const std::string& file, const std::string& record, bool json, bool log) {
    // substr(1) drops the record's opening brace, so that {"a":1} becomes {"file":"F","a":1}.
    if (json)
        return "{\"file\":\"" + file + "\"," + record.substr(1);
    // The three commas after the name end the file column and leave time and offset empty, and the
    // four at the end add four empty columns. A log's own record therefore has to bring 11 fields:
    // 3 + 11 + 4 = 18, which is kBatchColumns.
    return log ? file + ",,," + record + ",,,," : file + "," + record;
}

struct BatchCase {
    std::string name;
    std::vector<std::string> arguments;  // names in the archive, and options
    std::vector<std::string> files;      // the files with records, in output order
    int exitCode;
    std::string errorMentions;
    // GoogleTest calls this to show a failing row by its name.
    friend void PrintTo(const BatchCase& row, std::ostream* out) { *out << row.name; }
};

class BatchTest : public testing::TestWithParam<BatchCase> {};

// The expected output is not written down but produced by running the program once more on each
// file that should have records, then putting those records in batch form. This checks that a
// batch agrees with single runs, not that the frames themselves are right.
TEST_P(BatchTest, WritesEveryFileInOrderWithTheSameRecordsAsOneRunPerFile) {
    const BatchCase& c = GetParam();
    const Archive& archive = SharedArchive();
    // Looks for this exact argument, so a row that wrote it as two arguments would be checked as
    // CSV.
    const bool json =
        std::find(c.arguments.begin(), c.arguments.end(), "--format=json") != c.arguments.end();
    const auto batch = RunProcess(kProgram, archive.Arguments(c.arguments));

    EXPECT_EQ(batch.exitCode, c.exitCode) << batch.err;
    EXPECT_NE(batch.err.find(c.errorMentions), std::string::npos) << batch.err;
    auto records = Lines(batch.out);
    if (!json) {
        // front() and erase() below need at least the header line, so an empty output has to end
        // the test here.
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(records.front().rfind("file,time,offset_s,line,frame,", 0), 0u);
        records.erase(records.begin());
    }
    std::vector<std::string> expectedFiles;
    for (const std::string& name : c.files)
        expectedFiles.push_back(archive.Path(name));
    // Compared before the records themselves, so that a wrong order or a missing file shows up as
    // a short list of names.
    EXPECT_EQ(FilesInOrder(records, json), expectedFiles);

    std::vector<std::string> expected;
    for (const std::string& file : expectedFiles) {
        const auto single = RunProcess(kProgram, {json ? "--format=json" : "--format=csv", file});
        ASSERT_EQ(single.exitCode, 0) << single.err;
        auto lines = Lines(single.out);
        // A single CSV run writes its own header, while the batch has one for all files, which was
        // removed above.
        if (!json)
            lines.erase(lines.begin());
        const bool log = file.ends_with(".txt");
        for (const std::string& line : lines)
            expected.push_back(AsBatchRecord(file, line, json, log));
    }
    EXPECT_EQ(records, expected);
    if (!json) {
        // Applies to the padded log records as well: they must have as many columns as those of
        // recordings.
        for (const std::string& record : records)
            EXPECT_EQ(Fields(record).size(), kBatchColumns) << record;
    }
}

// The folder rows expect exit status 1 because of obs/m_bad.wav, while the files sorted before and
// after it still give their records. picture.png is counted as skipped. In the JSON row the
// folder's files stand where the folder was named, between pass.ogg and log.txt, and with two jobs
// the output keeps path order.
INSTANTIATE_TEST_SUITE_P(Archives, BatchTest,
                         testing::Values(BatchCase{"FilesInTheOrderNamed",
                                                   {"b.wav", "log.txt", "pass.ogg"},
                                                   {"b.wav", "log.txt", "pass.ogg"},
                                                   0,
                                                   "3 files: 3 decoded"},
                                         BatchCase{"FolderInPathOrderWithABadFileReported",
                                                   {"--jobs=2", "obs"},
                                                   {"obs/a.txt", "obs/z/late.flac"},
                                                   1,
                                                   "1 skipped in folders"},
                                         BatchCase{"FilesAndAFolderAsJson",
                                                   {"--format=json", "pass.ogg", "obs", "log.txt"},
                                                   {"pass.ogg", "obs/a.txt", "obs/z/late.flac",
                                                    "log.txt"},
                                                   1,
                                                   "m_bad.wav"}),
                         testing_support::ParamName());

struct ReportCase {
    std::string name;
    std::vector<std::string> options;
    std::vector<std::string> errorLines;  // standard error's lines start so, in order; "@name"
                                          // stands for the archive's file of that name
    bool summaryFile;                     // --summary writes the JSON summary
    friend void PrintTo(const ReportCase& row, std::ostream* out) { *out << row.name; }
};

class BatchReportTest : public testing::TestWithParam<ReportCase> {};

// Standard error is compared line by line, each with the start it should have, so figures that
// depend on the decoding can follow unchecked.
TEST_P(BatchReportTest, SaysHowFarItGotAndWhatEachFileGave) {
    const ReportCase& c = GetParam();
    const Archive& archive = SharedArchive();
    TempDir dir;
    std::vector<std::string> arguments = c.options;
    if (c.summaryFile)
        arguments.push_back("--summary=" + dir.File("summary.json"));
    for (const char* name : {"log.txt", "b.wav", "pass.ogg"})
        arguments.push_back(archive.Path(name));

    const auto result = RunProcess(kProgram, arguments);

    EXPECT_EQ(result.exitCode, 0) << result.err;
    const auto lines = Lines(result.err);
    // Demands the exact number of lines, which catches extra output and keeps errorLines[i] in
    // range. For the quiet rows it means no line at all.
    ASSERT_EQ(lines.size(), c.errorLines.size()) << result.err;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string start = c.errorLines[i];
        if (const std::size_t at = start.find('@'); at != std::string::npos) {
            // The name ends at the first colon or space. In "[1/3] @log.txt: 2 frames" that is the
            // colon, so "log.txt" becomes its path and ": 2 frames" stays. In "@log.txt" nothing
            // is found, and the string functions cut the huge count down to the end of the text.
            const std::size_t end = start.find_first_of(": ", at);
            const std::string name = start.substr(at + 1, end - at - 1);
            start.replace(at, end - at, archive.Path(name));
        }
        EXPECT_EQ(lines[i].rfind(start, 0), 0u) << lines[i];
    }
    if (c.summaryFile) {
        const std::string summary = ReadBytes(dir.File("summary.json"));
        // The elements of a braced list in a range for must all have one type. The first is
        // already a std::string, so the literals are wrapped to match it.
        for (const std::string& key :
             {"\"file\":\"" + archive.Path("pass.ogg") + "\"", std::string("\"tone_hz\":"),
              std::string("\"state\":\"done\""), std::string("\"stopped\":false")})
            EXPECT_NE(summary.find(key), std::string::npos) << key << " in " << summary;
    }
}

// The first row makes eight lines: three of progress, the table's heading, its three rows and the
// total.
INSTANTIATE_TEST_SUITE_P(
    Reports, BatchReportTest,
    testing::Values(ReportCase{"LinePerFileAndATableWhenNotATerminal",
                               {},
                               {"tavo-decode: [1/3] @log.txt: 2 frames in 3 lines",
                                "tavo-decode: [2/3] @b.wav: ", "tavo-decode: [3/3] @pass.ogg: ",
                                "file ", "@log.txt", "@b.wav", "@pass.ogg", "3 files: 3 decoded"},
                               false},
                    ReportCase{"QuietSaysNothing", {"--quiet"}, {}, false},
                    ReportCase{"SummaryToAFileInsteadOfTheTable", {"--quiet"}, {}, true}),
    testing_support::ParamName());

struct BatchUsageCase {
    std::string name;
    std::vector<std::string> arguments;  // names in the archive, and options
    std::string errorMentions;
    friend void PrintTo(const BatchUsageCase& row, std::ostream* out) { *out << row.name; }
};

class BatchUsageTest : public testing::TestWithParam<BatchUsageCase> {};

// Usage errors have their own exit status, 2, apart from the 1 that a batch with a bad file gives.
// Standard output must stay empty, without even the CSV header.
TEST_P(BatchUsageTest, IsAUsageErrorBeforeAnythingIsRead) {
    const auto result = RunProcess(kProgram, SharedArchive().Arguments(GetParam().arguments));
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find(GetParam().errorMentions), std::string::npos) << result.err;
}

INSTANTIATE_TEST_SUITE_P(
    Options, BatchUsageTest,
    testing::Values(
        BatchUsageCase{"TextForAFolder", {"--text", "obs"}, "--text writes the log lines of one"},
        BatchUsageCase{"StartForTwoFiles",
                       {"--start=2026-12-12T10:15:00Z", "b.wav", "pass.ogg"},
                       "several files take theirs from their names"},
        BatchUsageCase{"SummaryOfOneFile",
                       {"--summary=/dev/null", "b.wav"},
                       "--summary is for several files or a folder"}),
    testing_support::ParamName());

// Two recordings more than an hour and a half apart are decoded by two jobs, so a request with the
// other file's time, or one sent out of turn, is plain to see.
TEST(BatchSubmitTest, EachFrameGoesWithTheTimeOfItsFileInTheOrderOfTheOutput) {
    TempDir dir;
    setenv("XDG_DATA_HOME", dir.File("data").c_str(), 1);
    // UserConfigPath prefers an absolute XDG_CONFIG_HOME to the home folder. Pointing it into the
    // temporary folder, where no conf.ini is written, keeps the station settings of whoever runs
    // the test out of that lookup.
    setenv("XDG_CONFIG_HOME", dir.File("config").c_str(), 1);
    std::filesystem::create_directory(dir.Path() / "obs");
    const std::vector<std::string> names = {"satnogs_8800001_2026-12-12T10-15-00.wav",
                                            "satnogs_8800002_2026-12-12T11-55-00.wav"};
    for (std::size_t i = 0; i < names.size(); ++i)
        WritePass(dir.File("obs/" + names[i]), 6 + i, 8000, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    testing_support::SidsTestServer server;

    const auto result =
        RunProcess(kProgram, {"--jobs=2", "--quiet", "--submit", "--submit-url=" + server.Url(),
                              "--callsign=QY7KLM", "--latitude=-33.8688", "--longitude=151.2093",
                              "--norad-id=99123", dir.File("obs")});
    // Done before the first ASSERT, which would leave the test at once and let later tests in this
    // process inherit both variables.
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_CONFIG_HOME");

    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto records = Lines(result.out);
    const auto requests = server.Requests();
    // One record is the header, hence the minus one. The loop depends on this check when it reads
    // records[i + 1].
    ASSERT_EQ(requests.size(), records.size() - 1) << result.err;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        // The record's own time, which came from its file's name.
        EXPECT_EQ(requests[i].fields.at("timestamp"), Fields(records[i + 1])[1]);
    }
    // Compared up to the minute, as the seconds depend on where in the recording the frame lies.
    EXPECT_EQ(requests.front().fields.at("timestamp").rfind("2026-12-12T10:15:", 0), 0u);
    EXPECT_EQ(requests.back().fields.at("timestamp").rfind("2026-12-12T11:55:", 0), 0u);
}

TEST(BatchStopTest, CtrlCLeavesWholeRecordsAndASummaryOfHowFarItGot) {
    TempDir dir;
    // Many names for one minute of audio: decoded one at a time, they take a while.
    WritePass(dir.File("first.wav"), 5, 8000, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 50.0);
    std::vector<std::string> arguments = {"--jobs=1", "--summary=" + dir.File("summary.json")};
    // Hard links give 400 names to the same data, so the minute of audio is keyed and stored once.
    // Counting from 1000 keeps the names equally long, from pass1000 to pass1399.
    for (int i = 0; i < 400; ++i) {
        const std::string name = dir.File("pass" + std::to_string(1000 + i) + ".wav");
        ASSERT_EQ(::link(dir.File("first.wav").c_str(), name.c_str()), 0);
        arguments.push_back(name);
    }
    testing_support::RunningProcess decoder(kProgram, arguments);
    // The line end in front is the one that closes the header, so this matches the path at the
    // start of a record. Waiting for it ensures that decoding is under way when the signal is
    // sent.
    const std::string firstRecord = "\r\n" + dir.File("pass1000.wav") + ",";
    ASSERT_NE(decoder.WaitForOutput(firstRecord, 60s).find(firstRecord), std::string::npos);

    EXPECT_EQ(decoder.Stop(SIGINT), 0);

    const std::string& out = decoder.Output();
    ASSERT_TRUE(out.ends_with("\r\n"));
    const auto lines = Lines(out);
    EXPECT_EQ(lines.front().rfind("file,", 0), 0u);
    for (std::size_t i = 1; i < lines.size(); ++i)
        EXPECT_EQ(Fields(lines[i]).size(), kBatchColumns) << lines[i];
    // The header and a single record from each of the 400 files would already make 401 lines, so
    // fewer shows that the run was cut short.
    EXPECT_LT(lines.size(), 401u);
    const std::string summary = ReadBytes(dir.File("summary.json"));
    EXPECT_NE(summary.find("\"stopped\":true"), std::string::npos) << summary;
    EXPECT_NE(summary.find("\"state\":\"not reached\""), std::string::npos);
}

}  // namespace
}  // namespace tavo
