// tavo-decode --submit against a SiDS server of the test's own on 127.0.0.1: every field,
// each frame once, retries when the server errs, stalls or drops the connection, the spool
// when it keeps failing, rejections, a stop by signal, the dry run and the settings it
// needs.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/param_name.h"
#include "support/sids_test_server.h"
#include "support/temp_dir.h"
#include "support/user_folders.h"
#include "upload/frame_spool.h"

namespace tavo::cli {
namespace {

using testing_support::ProcessResult;
using testing_support::ReadBytes;
using testing_support::RunningProcess;
using testing_support::RunProcess;
using testing_support::SidsTestServer;
using testing_support::TempDir;
using testing_support::WriteBytes;
using Answer = SidsTestServer::Answer;

const std::string kProgram = TAVO_DECODE_PATH;

// The station, and a user data and configuration folder of the test's own.
class SubmitTest : public testing::Test {
  protected:
    // A stamped log of the given lines.
    std::string Log(const std::string& name, const std::string& text) {
        const std::string path = dir_.File(name);
        WriteBytes(path, text);
        return path;
    }

    // Gives the full command line for a station whose settings are complete, so that nothing has
    // to come from conf.ini. The URL is a parameter because one test points at an address where
    // nobody listens.
    std::vector<std::string> Arguments(const std::string& log, std::vector<std::string> extra,
                                       const std::string& url) const {
        // The timeout of 1 s keeps the stalled case short, and that case expects the same figure
        // in its message. The southern latitude is negative on purpose: it must be sent as a
        // letter instead of a sign.
        std::vector<std::string> arguments = {
            "--timestamps", "--submit", "--submit-url", url,        "--submit-timeout", "1",
            "--callsign",   "QY7KLM",   "--latitude",   "-33.8688", "--longitude",      "151.2093",
            "--norad-id",   "99123"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        arguments.push_back(log);
        return arguments;
    }

    // Runs to the end against this test's own server. A second call in the same test finds the
    // data folder of the first, which the tests on repeated and waiting frames build on.
    ProcessResult Submit(const std::string& log, std::vector<std::string> extra = {}) {
        return RunProcess(kProgram, Arguments(log, std::move(extra), server_.Url()));
    }

    // One entry for each request in order of arrival, failed tries included, so a frame tried
    // three times appears three times. A request without a timestamp gives an empty entry instead
    // of an exception.
    std::vector<std::string> SentTimes() const {
        std::vector<std::string> times;
        for (const auto& request : server_.Requests())
            times.push_back(request.fields.count("timestamp") ? request.fields.at("timestamp")
                                                              : "");
        return times;
    }

    std::string DataFolder() const { return dir_.File("data") + "/tavo-decoder"; }
    bool SpoolExists() const {
        // Looks at the path alone and does not open a spool, so the check itself cannot bring the
        // file into being.
        return std::filesystem::exists(upload::FrameSpool::PathIn(DataFolder()));
    }
    // Reads the spool the program left behind, so it is called once the program has ended.
    int Waiting() const { return upload::FrameSpool(DataFolder()).Count().value().waiting; }

    // The order of these members matters: folders_ is built from dir_, so dir_ has to come first,
    // and it is also destroyed after it.
    TempDir dir_;
    testing_support::ScratchUserFolders folders_{dir_};
    SidsTestServer server_;
};

// The first and third lines carry a time and can be sent; the second has none and can only be
// decoded. They also mix both ways of writing the time, a frame in groups and one in lower case.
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
    // Fatal, because both requests are indexed below. Two of the three frames have a time.
    ASSERT_EQ(requests.size(), 2u) << first.err;

    const auto& request = requests[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/api/telemetry/");
    EXPECT_EQ(request.contentType, "application/x-www-form-urlencoded");
    // The whole map is compared, so an extra field fails just like a missing one. The hex text is
    // call sign, space and frame without its group spaces: 6 + 1 + 11 = 18 characters, 36 digits.
    // The signs of the coordinates become letters: -33.8688 turns into 33.8688S.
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
    // The server goes on counting across runs, so 2 means that the second run sent nothing. What
    // was sent must therefore be remembered on disk between runs.
    EXPECT_EQ(server_.Requests().size(), 2u);
    // The line feed is part of the match, so the summary must end here, with nothing waiting or
    // rejected.
    EXPECT_NE(again.err.find("sharing: 0 sent, 2 frames sent before\n"), std::string::npos)
        << again.err;
}

struct FailureCase {
    const char* name;
    Answer answer;
    // Where the text contains URL, the test puts in the server's address, which is known only at
    // run time.
    const char* said;  // in the message about the failure, after the server's address
    friend void PrintTo(const FailureCase& row, std::ostream* out) { *out << row.name; }
};

// SubmitTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class SubmitFailureTest : public SubmitTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(SubmitFailureTest, TriesAgainWithinTheRunAndSaysWhatHappened) {
    // The first frame goes through, then the server fails twice and is well again.
    server_.SetAnswers({Answer::kCreated, GetParam().answer, GetParam().answer}, Answer::kCreated);
    const ProcessResult run = Submit(Log("pass.txt",
                                         "2026-12-13 02:30:00 QZ0SAT AAAAAAAAAAA\r\n"
                                         "2026-12-13 02:30:15 QZ0SAT BBBBBBBBBBB\r\n"
                                         "2026-12-13 02:30:30 QZ0SAT CCCCCCCCCCC\r\n"));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::string said = GetParam().said;
    if (const std::size_t url = said.find("URL"); url != std::string::npos)
        said.replace(url, 3, server_.Url());
    // The first failure announces a wait of 1 s. Because the text begins with the expected reason,
    // this also ties the delay to the right failure.
    EXPECT_NE(run.err.find(said + "; frames wait and are tried again, the next time in 1 s"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("sharing: 3 sent\n"), std::string::npos) << run.err;
    // Five requests for three frames: A once, B three times, C once. C is not sent while B is
    // failing, so the frames arrive in the order they were heard.
    const std::vector<std::string> expected = {
        "2026-12-13T02:30:00.000Z", "2026-12-13T02:30:15.000Z", "2026-12-13T02:30:15.000Z",
        "2026-12-13T02:30:15.000Z", "2026-12-13T02:30:30.000Z"};
    EXPECT_EQ(SentTimes(), expected);
    // Nothing may stay in the spool once the retries have worked.
    EXPECT_EQ(Waiting(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, SubmitFailureTest,
    testing::Values(
        FailureCase{"ServerError", Answer::kServerError, "the server answered 500: broken"},
        FailureCase{"Unavailable", Answer::kUnavailable, "the server answered 503: maintenance"},
        FailureCase{"TooMany", Answer::kTooMany, "the server answered 429: slow down"},
        FailureCase{"Stall", Answer::kStall, "no answer from URL within 1 s"},
        FailureCase{"Drop", Answer::kDrop,
                    "the connection to URL was dropped: Empty reply from server"}),
    testing_support::ParamName{});

TEST_F(SubmitTest, AServerThatKeepsFailingLeavesTheRestWaitingForTheNextRunInOrder) {
    // Only the first frame is accepted; from then on each request gets a 503 for as long as this
    // run lasts.
    server_.SetAnswers({Answer::kCreated}, Answer::kUnavailable);
    const ProcessResult first = Submit(Log("first.txt",
                                           "2026-12-13 02:30:00 QZ0SAT AAAAAAAAAAA\r\n"
                                           "2026-12-13 02:30:15 QZ0SAT BBBBBBBBBBB\r\n"
                                           "2026-12-13 02:30:30 QZ0SAT CCCCCCCCCCC\r\n"));
    // Trouble with sharing does not make the run fail: the frames were decoded and the unsent ones
    // are kept.
    EXPECT_EQ(first.exitCode, 0) << first.err;
    EXPECT_NE(first.err.find("gave up after 4 tries in a row: the server answered 503"),
              std::string::npos)
        << first.err;
    EXPECT_NE(first.err.find("sharing: 1 sent, 2 waiting in " +
                             upload::FrameSpool::PathIn(DataFolder()) + " for the next run"),
              std::string::npos)
        << first.err;
    // One accepted frame plus four tries of the second make 5. The third frame is not tried at
    // all, yet it counts among the two that wait.
    EXPECT_EQ(SentTimes().size(), 5u);  // four tries of the second frame, no more

    // The next run, with the server well again: what waited goes first, in order, and a
    // frame both waiting and decoded again goes once.
    server_.SetAnswers({}, Answer::kCreated);
    const ProcessResult second = Submit(Log("second.txt",
                                            "2026-12-13 02:30:30 QZ0SAT CCCCCCCCCCC\r\n"
                                            "2026-12-13 02:31:00 QZ0SAT DDDDDDDDDDD\r\n"));
    EXPECT_EQ(second.exitCode, 0) << second.err;
    const std::vector<std::string> times = SentTimes();
    // The server still lists the five requests of the first run, so they are skipped to leave
    // those of the second.
    const std::vector<std::string> sent(times.begin() + 5, times.end());
    // B and C waited from the first run and D is new. C is also in the second log, but appears
    // once because the waiting copy and the decoded one count as the same frame.
    const std::vector<std::string> expected = {
        "2026-12-13T02:30:15.000Z", "2026-12-13T02:30:30.000Z", "2026-12-13T02:31:00.000Z"};
    EXPECT_EQ(sent, expected) << second.err;
    EXPECT_NE(second.err.find("sharing: 3 sent\n"), std::string::npos) << second.err;
    EXPECT_EQ(Waiting(), 0);
}

TEST_F(SubmitTest, WaitingFramesGoToTheServerNamedNowNotTheOneTheyWereQueuedFor) {
    // Nothing listens on port 1 of the loopback: every try is refused at once.
    const std::string log = Log("pass.txt", kTwoStampedOneNot);
    const ProcessResult dead =
        RunProcess(kProgram, Arguments(log, {}, "http://127.0.0.1:1/api/telemetry/"));
    EXPECT_NE(dead.err.find("cannot connect to http://127.0.0.1:1/api/telemetry/: "),
              std::string::npos)
        << dead.err;
    // Both timed frames of the log are kept, as no request got through.
    EXPECT_EQ(Waiting(), 2);
    // The log is empty, so whatever is sent now can come only from the spool. It arrives at
    // server_, which shows that the address of the failed run is not used again.
    const ProcessResult good = Submit(Log("empty.txt", ""));
    EXPECT_EQ(good.exitCode, 0) << good.err;
    EXPECT_EQ(server_.Requests().size(), 2u) << good.err;
    EXPECT_NE(good.err.find("sharing: 2 sent\n"), std::string::npos) << good.err;
    EXPECT_EQ(Waiting(), 0);
}

// The exit codes follow the shell's convention of 128 plus the signal number: 128 + 2 = 130 for
// SIGINT and 128 + 15 = 143 for SIGTERM.
struct StopCase {
    const char* name;
    int signal;
    int exitCode;
    friend void PrintTo(const StopCase& row, std::ostream* out) { *out << row.name; }
};

class SubmitStopTest : public SubmitTest, public testing::WithParamInterface<StopCase> {};

TEST_P(SubmitStopTest, StopsBetweenTwoRequestsAndKeepsTheRestWaiting) {
    server_.SetAnswers({}, Answer::kLate);
    std::string text;
    constexpr int kFrames = 20;
    // The frame text is the same each time and only the minute differs, from 10 to 29. The program
    // must treat these as 20 separate frames, so the time is part of what makes a frame the same
    // or new.
    for (int i = 0; i < kFrames; ++i)
        text += "2026-12-13 02:" + std::to_string(10 + i) + ":00 QZ0SAT ABCDEFGHIJK\r\n";
    RunningProcess run(kProgram, Arguments(Log("pass.txt", text), {}, server_.Url()));
    // Looks every 10 ms for at most 500 rounds, about 5 s, until three requests have arrived. The
    // signal then comes in the middle of sending, not before or after it.
    for (int look = 0; look < 500 && server_.Requests().size() < 3; ++look)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GE(server_.Requests().size(), 3u);
    EXPECT_EQ(run.Stop(GetParam().signal), GetParam().exitCode);
    // The request in flight was answered; none started after the signal.
    const std::size_t sent = server_.Requests().size();
    // At least three were seen before the signal. The limit leaves room for a few that started
    // between the last look and the signal, but not for the rest of the queue.
    EXPECT_LT(sent, 6u);
    // A frame is either sent or waiting: with 4 requests, 16 must remain. A request cut off
    // halfway would leave its frame waiting as well and break this sum.
    EXPECT_EQ(Waiting(), kFrames - static_cast<int>(sent));

    const ProcessResult rest = Submit(Log("empty.txt", ""));
    EXPECT_EQ(rest.exitCode, 0) << rest.err;
    // Counts both runs together: the second sends just the remainder, so no frame is lost or
    // repeated.
    EXPECT_EQ(server_.Requests().size(), std::size_t(kFrames));
    EXPECT_EQ(server_.TakenBodies().size(), std::size_t(kFrames));  // each once
    EXPECT_EQ(Waiting(), 0);
}

INSTANTIATE_TEST_SUITE_P(Signals, SubmitStopTest,
                         testing::Values(StopCase{"Interrupt", SIGINT, 130},
                                         StopCase{"Terminate", SIGTERM, 143}),
                         testing_support::ParamName{});

TEST_F(SubmitTest, ARejectedFrameIsSetAsideWithTheReasonAndBlocksNothing) {
    // Only the first request is refused, so the second shows whether sending goes on after a
    // rejection.
    server_.SetAnswers({Answer::kRefused}, Answer::kCreated);
    const std::string log = Log("pass.txt", kTwoStampedOneNot);
    const ProcessResult first = Submit(log);
    EXPECT_NE(first.err.find("the server rejected the frame heard at 2026-12-13T02:30:15.000Z "
                             "(the server answered 400: {\"frame\":[\"not hex\"]}); it is set "
                             "aside in the rejected list of " +
                             upload::FrameSpool::PathIn(DataFolder())),
              std::string::npos)
        << first.err;
    EXPECT_NE(first.err.find("sharing: 1 sent, 1 rejected by the server;"), std::string::npos)
        << first.err;
    const auto rejected = upload::FrameSpool(DataFolder()).Rejected();
    ASSERT_EQ(rejected.size(), 1u);
    // The rejected entry keeps the request body exactly as it was sent, together with the server's
    // reason.
    EXPECT_EQ(rejected[0].body, server_.Requests()[0].body);
    EXPECT_EQ(rejected[0].reason, "the server answered 400: {\"frame\":[\"not hex\"]}");

    // A rejection is final: the same log again leads to no new request, and the summary counts the
    // frame apart from the one sent before.
    const ProcessResult again = Submit(log);
    EXPECT_EQ(server_.Requests().size(), 2u);
    EXPECT_NE(again.err.find("0 sent, 1 frame sent before, 1 frame rejected before"),
              std::string::npos)
        << again.err;
    // A rejected frame is held in its own list and does not count as waiting.
    EXPECT_EQ(Waiting(), 0);
}

TEST_F(SubmitTest, DryRunSaysWhatWouldBeSentAndSendsNothing) {
    const ProcessResult result = Submit(Log("pass.txt", kTwoStampedOneNot), {"--submit-dry-run"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // Shows the body in its encoded form, which the field map of the other tests hides: a colon
    // becomes %3A and the space in the version a plus sign. The order of the fields is fixed here
    // too.
    EXPECT_NE(result.err.find("would send: POST " + server_.Url() +
                              " noradID=99123&source=QY7KLM&timestamp=2026-12-13T02%3A30%3A15.000Z"
                              "&frame=515A3053415420424344544D554C4B435051&locator=longLat"
                              "&longitude=151.2093E&latitude=33.8688S&version=tavo-decode+1.1\n"),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("dry run: nothing was sent"), std::string::npos);
    EXPECT_TRUE(server_.Requests().empty());
    // A dry run leaves no spool behind, so it cannot mark frames as sent or waiting for a later
    // real run.
    EXPECT_FALSE(SpoolExists());
}

TEST_F(SubmitTest, TheStationComesFromOptionsOrTheUsersConfIni) {
    const std::string log = Log("pass.txt", kTwoStampedOneNot);
    // Like Arguments, but without the station's settings, so each call decides what comes from
    // options and what is left to conf.ini.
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
    // A missing setting is a usage error and is found before anything is sent, although the log
    // itself is fine.
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.err.find("no NORAD ID for the satellite"), std::string::npos) << missing.err;
    EXPECT_TRUE(server_.Requests().empty());

    std::filesystem::create_directories(dir_.File("config") + "/tavo-decoder");
    WriteBytes(dir_.File("config") + "/tavo-decoder/conf.ini",
               "CALLSIGN=qy7klm\r\nLATITUDE=49.87\r\nLONGITUDE=-8.65\r\nNORAD_ID=99123\r\n");
    // conf.ini holds 99123, so 99124 in the request shows that the option was used, while the
    // other settings still come from the file.
    const ProcessResult fromConf = bare({"--norad-id", "99124"});  // options go before conf.ini
    EXPECT_EQ(fromConf.exitCode, 0) << fromConf.err;
    ASSERT_EQ(server_.Requests().size(), 2u);
    // Kept in a variable because fields refers into it and needs it to stay alive.
    const auto requests = server_.Requests();
    const auto& fields = requests[0].fields;
    // The call sign stands in lower case in conf.ini and is sent in capitals. Coordinates get four
    // decimals and a letter: -8.65 becomes 8.6500W and 49.87 becomes 49.8700N.
    EXPECT_EQ(fields.at("source"), "QY7KLM");
    EXPECT_EQ(fields.at("noradID"), "99124");
    EXPECT_EQ(fields.at("longitude"), "8.6500W");
    EXPECT_EQ(fields.at("latitude"), "49.8700N");
}

TEST_F(SubmitTest, SubmitUrlInConfIniKeepsItsCaseAndTheOptionGoesFirst) {
    std::filesystem::create_directories(dir_.File("config") + "/tavo-decoder");
    // Two keys are in lower case and one has spaces around its equals sign; both forms must be
    // understood. Unlike the call sign, the address keeps its case, since paths on a server may
    // depend on it.
    WriteBytes(dir_.File("config") + "/tavo-decoder/conf.ini",
               "callsign=qy7klm\r\nLATITUDE=49.87\r\nLONGITUDE=-8.65\r\nNORAD_ID=99123\r\n"
               "submit_url = " +
                   server_.Url() + "Station/Frames/\r\n");
    const ProcessResult fromConf =
        RunProcess(kProgram, {"--timestamps", "--submit", Log("a.txt", kTwoStampedOneNot)});
    EXPECT_EQ(fromConf.exitCode, 0) << fromConf.err;
    // conf.ini still names the longer path, so the plain path of this request can come only from
    // the option. The log has a new frame, because those of the first run would be skipped as
    // already sent.
    const ProcessResult fromOption =
        RunProcess(kProgram, {"--timestamps", "--submit", "--submit-url", server_.Url(),
                              Log("b.txt", "2026-12-13 03:00:00 QZ0SAT ZZZZZZZZZZZ\n")});
    EXPECT_EQ(fromOption.exitCode, 0) << fromOption.err;
    const auto requests = server_.Requests();
    // Two timed frames from the first run and one from the second.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].path, "/api/telemetry/Station/Frames/");
    EXPECT_EQ(requests[1].path, "/api/telemetry/Station/Frames/");
    EXPECT_EQ(requests[2].path, "/api/telemetry/");

    // Replaces the whole file. The other settings are complete, so the address is the only one
    // that can be refused.
    WriteBytes(dir_.File("config") + "/tavo-decoder/conf.ini",
               "CALLSIGN=QY7KLM\nLATITUDE=1\nLONGITUDE=2\nNORAD_ID=99123\nSUBMIT_URL=ftp://x/\n");
    const ProcessResult unusable =
        RunProcess(kProgram, {"--timestamps", "--submit", Log("c.txt", kTwoStampedOneNot)});
    // An unusable address stops the run as a usage error, and the message names both the key and
    // the file in which to correct it.
    EXPECT_EQ(unusable.exitCode, 2);
    EXPECT_NE(unusable.err.find("SUBMIT_URL in " + dir_.File("config") +
                                "/tavo-decoder/conf.ini needs an http:// or https:// address"),
              std::string::npos)
        << unusable.err;
}

}  // namespace
}  // namespace tavo::cli
