// The submitter against a scripted server of the test's own: failures tried again after a
// pause, a server that keeps failing given up on with the rest waiting, rejections set
// aside without holding up the rest, and the status the window shows.

#include "upload/frame_submitter.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "support/param_name.h"
#include "support/sids_test_server.h"
#include "support/temp_dir.h"

namespace tavo::upload {
namespace {

using testing_support::SidsTestServer;
using testing_support::TempDir;
using Answer = SidsTestServer::Answer;

struct ScriptCase {
    const char* name;
    std::vector<Answer> answers;
    Answer then;
    // Counts each attempt, so a frame that fails twice and is then taken adds three.
    std::size_t requests;
    int sent;
    int rejected;
    int waiting;
    bool gaveUp;
    // A problem stays in the status after later frames succeed: UnavailableTwiceThenTaken sends
    // all three and still expects the 503 text. A rejection does not set it.
    const char* lastProblem;  // how the window's last problem begins; empty when none
    friend void PrintTo(const ScriptCase& row, std::ostream* out) { *out << row.name; }
};

class SubmitterScriptTest : public testing::TestWithParam<ScriptCase> {
  protected:
    SubmitSettings Settings() {
        SubmitSettings settings;
        settings.station = {"QY7KLM", 49.87, 8.65, "99123"};
        settings.url = server_.Url();
        settings.timeoutSeconds = 1.0;
        settings.dataFolder = dir_.File("data");
        // Short pauses keep the test quick; their growth is PauseAfter's test.
        settings.retry.firstPause = std::chrono::milliseconds(10);
        settings.retry.longestPause = std::chrono::milliseconds(1500);
        // Two failures in a row, as in UnavailableTwiceThenTaken, stay below this limit; the third
        // one in KeepsFailingGivesUpWithAllWaiting reaches it.
        settings.retry.triesWhenFinishing = 3;
        return settings;
    }

    TempDir dir_;
    SidsTestServer server_;
};

TEST_P(SubmitterScriptTest, SendsEachFrameOnceThroughFailures) {
    const ScriptCase& row = GetParam();
    server_.SetAnswers(row.answers, row.then);
    // The callbacks capture these three by reference, so they are declared before the submitter
    // and outlive it. The mutex is there because the callbacks may run on another thread.
    std::mutex mutex;
    std::vector<std::string> told;
    SharingStatus last;
    FrameSubmitter submitter(
        Settings(),
        [&](const std::string& message) {
            std::lock_guard lock(mutex);
            told.push_back(message);
        },
        [&](const SharingStatus& status) {
            std::lock_guard lock(mutex);
            last = status;
        });
    // The text is the same each time, so only the time, 15 seconds apart, makes these three
    // different frames. The first is heard at 14:40:00, the others at 14:40:15 and 14:40:30.
    for (int i = 0; i < 3; ++i)
        submitter.Submit("QZ0SAT ABCDEFGHIJK", 1'797'000'000'000 + i * 15'000);
    const SubmitSummary summary = submitter.Finish();
    EXPECT_EQ(server_.Requests().size(), row.requests);
    EXPECT_EQ(summary.sent, row.sent);
    EXPECT_EQ(summary.rejected, row.rejected);
    EXPECT_EQ(summary.waiting, row.waiting);
    EXPECT_EQ(summary.gaveUp, row.gaveUp);
    // Failed attempts may repeat a body, but the server must have accepted it just once.
    for (const auto& [body, times] : server_.TakenBodies())
        EXPECT_EQ(times, 1) << body;
    std::lock_guard lock(mutex);
    EXPECT_EQ(last.waiting, row.waiting);
    EXPECT_EQ(last.rejected, row.rejected);
    // An empty prefix would match any text, so the case without a problem needs a comparison of
    // its own. The other branch tests only the beginning, because rfind from position 0 can match
    // nowhere else.
    if (row.lastProblem[0] == '\0') {
        EXPECT_EQ(last.lastProblem, "");
    } else {
        EXPECT_EQ(last.lastProblem.rfind(row.lastProblem, 0), 0u) << last.lastProblem;
    }
    std::string all;
    for (const std::string& message : told)
        all += message + "\n";
    // The scripted refusal is the first answer, so it falls on the first frame, and the message
    // must name that frame's time.
    if (row.rejected > 0) {
        EXPECT_NE(all.find("the server rejected the frame heard at 2026-12-11T14:40:00.000Z"),
                  std::string::npos)
            << all;
    }
}

// The answers are used up in order, then `then` repeats. DroppedThenTaken runs created, drop,
// created, created: four requests for three frames. In each row sent, rejected and waiting add up
// to the three frames submitted.
INSTANTIATE_TEST_SUITE_P(
    Scripts, SubmitterScriptTest,
    testing::Values(
        ScriptCase{"AllTaken", {}, Answer::kCreated, 3, 3, 0, 0, false, ""},
        ScriptCase{"UnavailableTwiceThenTaken",
                   {Answer::kUnavailable, Answer::kUnavailable},
                   Answer::kCreated,
                   5,
                   3,
                   0,
                   0,
                   false,
                   "the server answered 503: maintenance"},
        ScriptCase{"DroppedThenTaken",
                   {Answer::kCreated, Answer::kDrop},
                   Answer::kCreated,
                   4,
                   3,
                   0,
                   0,
                   false,
                   "the connection to "},
        ScriptCase{"TooManyWaitsForRetryAfter",
                   {Answer::kTooMany},
                   Answer::kCreated,
                   4,
                   3,
                   0,
                   0,
                   false,
                   "the server answered 429: slow down"},
        ScriptCase{
            "RejectionBlocksNothing", {Answer::kRefused}, Answer::kCreated, 3, 2, 1, 0, false, ""},
        ScriptCase{"KeepsFailingGivesUpWithAllWaiting",
                   {},
                   Answer::kServerError,
                   3,
                   0,
                   0,
                   3,
                   true,
                   "the server answered 500: broken"}),
    testing_support::ParamName{});

TEST(FrameSubmitterTest, StopKeepsEveryFrameHandedInWaiting) {
    TempDir dir;
    SidsTestServer server;
    // The server never accepts anything, so sent is 0 however many attempts fit in before Stop.
    server.SetAnswers({}, Answer::kUnavailable);
    SubmitSettings settings;
    settings.station = {"QY7KLM", 49.87, 8.65, "99123"};
    settings.url = server.Url();
    settings.dataFolder = dir.File("data");
    settings.retry.triesWhenFinishing = 0;  // as the window: never gives up by itself
    FrameSubmitter submitter(settings, [](const std::string&) {});
    for (int i = 0; i < 50; ++i)
        submitter.Submit("QZ0SAT ABCDEFGHIJK", 1'797'000'000'000 + i * 15'000);
    // Unlike Finish, Stop does not wait for the frames to be sent. The 50 waiting include frames
    // already tried as well as those whose turn never came, so a later run can find them in the
    // data folder.
    const SubmitSummary summary = submitter.Stop();
    EXPECT_TRUE(summary.stopped);
    EXPECT_EQ(summary.sent, 0);
    EXPECT_EQ(summary.waiting, 50);
}

}  // namespace
}  // namespace tavo::upload
