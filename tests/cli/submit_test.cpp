// tavo-decode --submit against a SiDS server of the test's own on 127.0.0.1: every field,
// each frame once, the spool when the server errs, stalls or drops the connection,
// refusals, the dry run and the settings it needs.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/param_name.h"
#include "support/sids_test_server.h"
#include "support/temp_dir.h"

namespace tavo::cli {
namespace {

using testing_support::ProcessResult;
using testing_support::ReadBytes;
using testing_support::RunProcess;
using testing_support::SidsTestServer;
using testing_support::TempDir;
using testing_support::WriteBytes;
using Answer = SidsTestServer::Answer;

const std::string kProgram = TAVO_DECODE_PATH;

// The station, and a user data and configuration folder of the test's own.
class SubmitTest : public testing::Test {
  protected:
    void SetUp() override {
        setenv("XDG_DATA_HOME", dir_.File("data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", dir_.File("config").c_str(), 1);
    }
    void TearDown() override {
        unsetenv("XDG_DATA_HOME");
        unsetenv("XDG_CONFIG_HOME");
    }

    // A stamped log of the given lines.
    std::string Log(const std::string& name, const std::string& text) {
        const std::string path = dir_.File(name);
        WriteBytes(path, text);
        return path;
    }

    ProcessResult Submit(const std::string& log, std::vector<std::string> extra = {}) {
        std::vector<std::string> arguments = {
            "--timestamps",     "--submit", "--submit-url", server_.Url(),
            "--submit-timeout", "1",        "--callsign",   "QY7KLM",
            "--latitude",       "-33.8688", "--longitude",  "151.2093",
            "--norad-id",       "99123"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        arguments.push_back(log);
        return RunProcess(kProgram, arguments);
    }

    std::vector<std::string> SentTimes() const {
        std::vector<std::string> times;
        for (const auto& request : server_.Requests())
            times.push_back(request.fields.count("timestamp") ? request.fields.at("timestamp")
                                                              : "");
        return times;
    }

    // The spool's text; empty when there is none.
    std::string Spool() const {
        const std::string path = dir_.File("data") + "/tavo-decoder/sids-spool.txt";
        return std::filesystem::exists(path) ? ReadBytes(path) : std::string();
    }

    TempDir dir_;
    SidsTestServer server_;
};

const char* const kTwoStampedOneNot =
    "2026-12-13 02:30:15 QZ0SAT BCD TMU LKC PQ\r\n"
    "QZ0SAT ABCDEFGHIJK\r\n"
    "2026-12-13T02:30:31Z qz0sat zzzzzzzzzzz\r\n";

TEST_F(SubmitTest, SendsEveryFieldOfEachTimedFrameOnce) {
    const std::string log = Log("pass.txt", kTwoStampedOneNot);
    const ProcessResult first = Submit(log);
    EXPECT_EQ(first.exitCode, 0) << first.err;
    EXPECT_NE(first.out.find("BCDTMULKCPQ"), std::string::npos);  // records as without --submit
    const auto requests = server_.Requests();
    ASSERT_EQ(requests.size(), 2u) << first.err;

    const auto& request = requests[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/api/telemetry/");
    EXPECT_EQ(request.contentType, "application/x-www-form-urlencoded");
    const std::map<std::string, std::string> expected = {
        {"noradID", "99123"},
        {"source", "QY7KLM"},
        {"timestamp", "2026-12-13T02:30:15.000Z"},
        // "QZ0SAT BCDTMULKCPQ" in ASCII
        {"frame", "515A3053415420424344544D554C4B435051"},
        {"locator", "longLat"},
        {"longitude", "151.2093E"},
        {"latitude", "33.8688S"},
        {"version", "tavo-decode 1.1"}};
    EXPECT_EQ(request.fields, expected);
    EXPECT_EQ(requests[1].fields.at("timestamp"), "2026-12-13T02:30:31.000Z");
    EXPECT_NE(first.err.find("1 frame not sent: no UTC time"), std::string::npos) << first.err;
    EXPECT_NE(first.err.find("sharing: 2 sent"), std::string::npos) << first.err;

    // The same log again: nothing goes twice.
    const ProcessResult again = Submit(log);
    EXPECT_EQ(server_.Requests().size(), 2u);
    EXPECT_NE(again.err.find("0 sent, 2 already sent or waiting"), std::string::npos) << again.err;
}

struct FailureCase {
    const char* name;
    Answer answer;
    const char* said;  // in the message about the failure
    friend void PrintTo(const FailureCase& row, std::ostream* out) { *out << row.name; }
};

class SubmitFailureTest : public SubmitTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(SubmitFailureTest, KeepsWhatCouldNotBeSentForTheNextRunInOrder) {
    // The first frame goes through, then the server fails.
    server_.SetAnswers({Answer::kCreated, GetParam().answer}, GetParam().answer);
    const ProcessResult first = Submit(Log("first.txt",
                                           "2026-12-13 02:30:00 QZ0SAT AAAAAAAAAAA\r\n"
                                           "2026-12-13 02:30:15 QZ0SAT BBBBBBBBBBB\r\n"
                                           "2026-12-13 02:30:30 QZ0SAT CCCCCCCCCCC\r\n"));
    EXPECT_EQ(first.exitCode, 0) << first.err;
    EXPECT_NE(first.err.find("cannot reach " + server_.Url()), std::string::npos) << first.err;
    EXPECT_NE(first.err.find(GetParam().said), std::string::npos) << first.err;
    EXPECT_NE(first.err.find("1 sent, 2 waiting in"), std::string::npos) << first.err;
    EXPECT_EQ(SentTimes().size(), 2u);  // no storm of retries within the run

    // The next run, with the server well again: what waited goes first, in order, and a
    // frame both waiting and decoded again goes once.
    server_.SetAnswers({}, Answer::kCreated);
    const ProcessResult second = Submit(Log("second.txt",
                                            "2026-12-13 02:30:30 QZ0SAT CCCCCCCCCCC\r\n"
                                            "2026-12-13 02:31:00 QZ0SAT DDDDDDDDDDD\r\n"));
    EXPECT_EQ(second.exitCode, 0) << second.err;
    const std::vector<std::string> expected = {
        "2026-12-13T02:30:00.000Z", "2026-12-13T02:30:15.000Z", "2026-12-13T02:30:15.000Z",
        "2026-12-13T02:30:30.000Z", "2026-12-13T02:31:00.000Z"};
    EXPECT_EQ(SentTimes(), expected) << second.err;
    EXPECT_NE(second.err.find("3 sent, 1 already sent or waiting"), std::string::npos)
        << second.err;
    EXPECT_EQ(Spool(), "");
}

INSTANTIATE_TEST_SUITE_P(Failures, SubmitFailureTest,
                         testing::Values(FailureCase{"ServerError", Answer::kServerError,
                                                     "HTTP 500: broken"},
                                         FailureCase{"Stall", Answer::kStall, "timed out"},
                                         FailureCase{"Drop", Answer::kDrop, "server"}),
                         testing_support::ParamName{});

TEST_F(SubmitTest, ARefusedFrameIsReportedAndNotSentAgain) {
    server_.SetAnswers({Answer::kRefused}, Answer::kCreated);
    const std::string log = Log("pass.txt", kTwoStampedOneNot);
    const ProcessResult first = Submit(log);
    EXPECT_NE(first.err.find("the server refused a frame (HTTP 400: {\"frame\":[\"not hex\"]})"),
              std::string::npos)
        << first.err;
    EXPECT_NE(first.err.find("1 sent, 1 refused by the server"), std::string::npos) << first.err;
    Submit(log);
    EXPECT_EQ(server_.Requests().size(), 2u);
    EXPECT_EQ(Spool(), "");
}

TEST_F(SubmitTest, DryRunSaysWhatWouldBeSentAndSendsNothing) {
    const ProcessResult result = Submit(Log("pass.txt", kTwoStampedOneNot), {"--submit-dry-run"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find("would send: POST " + server_.Url() +
                              " noradID=99123&source=QY7KLM&timestamp=2026-12-13T02%3A30%3A15.000Z"
                              "&frame=515A3053415420424344544D554C4B435051&locator=longLat"
                              "&longitude=151.2093E&latitude=33.8688S&version=tavo-decode+1.1\n"),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("dry run: nothing was sent"), std::string::npos);
    EXPECT_TRUE(server_.Requests().empty());
    EXPECT_EQ(Spool(), "");
}

TEST_F(SubmitTest, TheStationComesFromOptionsOrTheUsersConfIni) {
    const std::string log = Log("pass.txt", kTwoStampedOneNot);
    const auto bare = [&](std::vector<std::string> extra) {
        std::vector<std::string> arguments = {"--timestamps", "--submit", "--submit-url",
                                              server_.Url()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        arguments.push_back(log);
        return RunProcess(kProgram, arguments);
    };
    // Without a NORAD ID (none is built in) nothing is decoded or sent.
    const ProcessResult missing =
        bare({"--callsign", "QY7KLM", "--latitude", "1", "--longitude", "2"});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.err.find("no NORAD ID for the satellite"), std::string::npos) << missing.err;
    EXPECT_TRUE(server_.Requests().empty());

    std::filesystem::create_directories(dir_.File("config") + "/tavo-decoder");
    WriteBytes(dir_.File("config") + "/tavo-decoder/conf.ini",
               "CALLSIGN=qy7klm\r\nLATITUDE=49.87\r\nLONGITUDE=-8.65\r\nNORAD_ID=99123\r\n");
    const ProcessResult fromConf = bare({"--norad-id", "99124"});  // options go before conf.ini
    EXPECT_EQ(fromConf.exitCode, 0) << fromConf.err;
    ASSERT_EQ(server_.Requests().size(), 2u);
    const auto requests = server_.Requests();
    const auto& fields = requests[0].fields;
    EXPECT_EQ(fields.at("source"), "QY7KLM");
    EXPECT_EQ(fields.at("noradID"), "99124");
    EXPECT_EQ(fields.at("longitude"), "8.6500W");
    EXPECT_EQ(fields.at("latitude"), "49.8700N");
}

}  // namespace
}  // namespace tavo::cli
