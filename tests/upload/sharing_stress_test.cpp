// Everyone sharing at once on one spool, against a server that fails at random: four
// tavo-decode --submit runs and a window-side sender (the upload library, as the window
// uses it) start together; one run is killed with SIGKILL while the server holds its
// request; then the server goes down. Afterwards one more run against the server, well
// again, sends what waits. Every
// frame must have been taken exactly once (the killed run's frame in flight at most
// twice), every frame the server rejected must be in the rejected list, and nothing may
// wait. Loopback only; bounded in frames and time.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/utc_time.h"
#include "support/child_process.h"
#include "support/sids_test_server.h"
#include "support/temp_dir.h"
#include "support/user_folders.h"
#include "upload/frame_spool.h"
#include "upload/frame_submitter.h"

namespace tavo::upload {
namespace {

using testing_support::ProcessResult;
using testing_support::RunningProcess;
using testing_support::RunProcess;
using testing_support::SidsTestServer;
using testing_support::TempDir;
using testing_support::WriteBytes;
using Answer = SidsTestServer::Answer;
using Request = SidsTestServer::Request;

const std::string kProgram = TAVO_DECODE_PATH;

constexpr int kRuns = 4;  // tavo-decode runs; the last one is killed
constexpr int kFramesPerLog = 40;
constexpr int kShared = 10;  // frames each log shares with the next source
constexpr int kWindowFrames = 30;
// After this many requests the server is down for good, so the runs give up and leave
// frames waiting for the last run.
constexpr int kRequestsBeforeOutage = 120;
constexpr std::int64_t kFirstFrameMs = 1'797'120'000'000;  // 2026-12-13 00:00:00 UTC

// Frame n: heard 15 s after frame n - 1; about one in seventeen is one the server rejects.
bool Rejectable(int n) {
    return n % 17 == 5;
}
std::string Letters(int n) {
    std::string letters = Rejectable(n) ? "REJ" : "ACC";
    for (int digit = 0, rest = n; digit < 8; ++digit, rest /= 26)
        letters += static_cast<char>('A' + rest % 26);
    return letters;
}
std::int64_t HeardMs(int n) {
    return kFirstFrameMs + n * 15'000;
}
std::string StampedLine(int n) {
    return LogStamp(HeardMs(n)) + " QZ0SAT " + Letters(n) + "\n";
}
std::string Hex(const std::string& text) {
    std::string hex;
    char pair[3];
    for (const char c : text) {
        std::snprintf(pair, sizeof pair, "%02X", static_cast<unsigned char>(c));
        hex += pair;
    }
    return hex;
}

// What names one frame in a request: its time and its bytes.
std::string FrameOf(const Request& request) {
    const auto field = [&](const char* name) {
        const auto found = request.fields.find(name);
        return found == request.fields.end() ? std::string() : found->second;
    };
    return field("timestamp") + " " + field("frame");
}
std::string FrameOf(int n) {
    return IsoTime(HeardMs(n)) + " " + Hex("QZ0SAT " + Letters(n));
}

// The server's rule for the frames it rejects.
bool Rejectable(const Request& request) {
    const auto frame = request.fields.find("frame");
    return frame != request.fields.end() && frame->second.rfind(Hex("QZ0SAT REJ"), 0) == 0;
}

class SharingStressTest : public testing::Test {
  protected:
    std::vector<std::string> Arguments(const std::string& url, const std::string& log) const {
        return {"--timestamps",
                "--submit",
                "--submit-url",
                url,
                "--submit-timeout",
                "1",
                "--callsign",
                "QY7KLM",
                "--latitude",
                "49.87",
                "--longitude",
                "8.65",
                "--norad-id",
                "99123",
                log};
    }

    TempDir dir_;
    testing_support::ScratchUserFolders folders_{dir_};
    SidsTestServer server_;
};

TEST_F(SharingStressTest, EveryFrameIsTakenOnceAndNothingIsLost) {
    const auto started = std::chrono::steady_clock::now();
    // The sources: each run's log and the window's frames, neighbours sharing kShared.
    std::set<int> all;
    std::vector<std::string> logs;
    for (int run = 0; run < kRuns; ++run) {
        std::string text;
        const int first = run * (kFramesPerLog - kShared);
        for (int n = first; n < first + kFramesPerLog; ++n) {
            text += StampedLine(n);
            all.insert(n);
        }
        logs.push_back(dir_.File("run-" + std::to_string(run) + ".txt"));
        WriteBytes(logs.back(), text);
    }
    const int windowFirst = kRuns * (kFramesPerLog - kShared);
    for (int n = windowFirst; n < windowFirst + kWindowFrames; ++n)
        all.insert(n);
    const std::vector<int> windowFrames = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};  // shared with run 0

    // The server: rejects its frames, fails at random and then altogether, and holds the
    // killed run's second request after taking its frame.
    std::mt19937 random(20261213);
    int victimRequests = 0;
    bool victimHeld = false;
    int served = 0;
    std::map<Answer, int> answered;
    server_.SetChooser([&](const Request& request) {
        Answer answer = Answer::kCreated;
        const int roll = static_cast<int>(random() % 100);
        const bool rejectable = Rejectable(request);
        const bool victim = request.path.find("/victim/") != std::string::npos;
        if (victim && ++victimRequests >= 2 && !rejectable && !victimHeld) {
            answer = Answer::kTakeAndHang;
            victimHeld = true;
        } else if (rejectable) {
            answer = Answer::kRefused;
        } else if (++served > kRequestsBeforeOutage) {
            answer = Answer::kUnavailable;
        } else if (roll < 12) {
            answer = Answer::kUnavailable;
        } else if (roll < 16) {
            answer = Answer::kTooMany;
        } else if (roll < 20) {
            answer = Answer::kStall;
        } else if (roll < 25) {
            answer = Answer::kDrop;
        }
        ++answered[answer];
        return answer;
    });

    // Everyone at once.
    std::vector<ProcessResult> results(kRuns - 1);
    std::vector<std::thread> runs;
    for (int run = 0; run < kRuns - 1; ++run)
        runs.emplace_back(
            [&, run] { results[run] = RunProcess(kProgram, Arguments(server_.Url(), logs[run])); });
    RunningProcess victim(kProgram, Arguments(server_.Url() + "victim/", logs[kRuns - 1]));
    SubmitSettings window;
    window.station = {"QY7KLM", 49.87, 8.65, "99123"};
    window.url = server_.Url();
    window.timeoutSeconds = 1.0;
    window.dataFolder = DefaultDataFolder();
    window.retry.triesWhenFinishing = 0;
    std::mutex statusMutex;
    SharingStatus lastStatus;
    auto submitter = std::make_unique<FrameSubmitter>(
        window, [](const std::string&) {},
        [&](const SharingStatus& status) {
            std::lock_guard lock(statusMutex);
            lastStatus = status;
        });
    std::thread listening([&] {
        // As frames are heard: one every few tens of milliseconds.
        for (int n = windowFirst; n < windowFirst + kWindowFrames; ++n) {
            submitter->Submit("QZ0SAT " + Letters(n), HeardMs(n));
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        for (const int n : windowFrames)
            submitter->Submit("QZ0SAT " + Letters(n), HeardMs(n));
    });

    // The kill, while the server holds the victim's request.
    bool held = false;
    for (int look = 0; look < 1200 && !held; ++look) {
        for (const Request& request : server_.Requests())
            held = held || request.answer == Answer::kTakeAndHang;
        if (!held)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(held) << "the killed run never reached its second request";
    std::string inFlight;
    for (const Request& request : server_.Requests()) {
        if (request.answer == Answer::kTakeAndHang)
            inFlight = FrameOf(request);
    }
    EXPECT_EQ(victim.Stop(SIGKILL), -1);

    listening.join();
    for (std::thread& run : runs)
        run.join();
    for (const ProcessResult& result : results)
        EXPECT_EQ(result.exitCode, 0) << result.err;
    submitter->Stop();
    submitter.reset();
    const std::size_t duringRequests = server_.Requests().size();

    // The server well again, and one more run.
    server_.SetChooser([](const Request& request) {
        return Rejectable(request) ? Answer::kRefused : Answer::kCreated;
    });
    WriteBytes(dir_.File("empty.txt"), "");
    const ProcessResult last =
        RunProcess(kProgram, Arguments(server_.Url(), dir_.File("empty.txt")));
    EXPECT_EQ(last.exitCode, 0) << last.err;

    std::map<std::string, int> taken;
    for (const Request& request : server_.Requests()) {
        if (request.answer == Answer::kCreated || request.answer == Answer::kTakeAndHang)
            ++taken[FrameOf(request)];
    }
    FrameSpool spool(DefaultDataFolder());
    std::set<std::string> rejected;
    for (const FrameSpool::RejectedFrame& frame : spool.Rejected()) {
        Request request;
        request.fields = testing_support::DecodeForm(frame.body);
        rejected.insert(FrameOf(request));
        EXPECT_EQ(frame.reason.rfind("the server answered 400: ", 0), 0u) << frame.reason;
    }
    int expectedRejections = 0;
    int twice = 0;
    for (const int n : all) {
        const std::string frame = FrameOf(n);
        if (Rejectable(n)) {
            ++expectedRejections;
            EXPECT_EQ(taken.count(frame), 0u) << frame;
            EXPECT_EQ(rejected.count(frame), 1u) << frame;
        } else if (frame == inFlight) {
            EXPECT_GE(taken[frame], 1) << frame;
            EXPECT_LE(taken[frame], 2) << frame;
            twice += taken[frame] == 2 ? 1 : 0;
        } else {
            EXPECT_EQ(taken[frame], 1) << frame;
        }
        taken.erase(frame);
    }
    EXPECT_TRUE(taken.empty()) << "frames nobody queued were taken";
    EXPECT_EQ(rejected.size(), static_cast<std::size_t>(expectedRejections));
    EXPECT_EQ(spool.Count()->waiting, 0);
    EXPECT_GT(server_.Requests().size(), duringRequests);  // the last run had work to do

    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf(
        "frames %zu (accepted %zu, rejected %d); requests %zu while failing + %zu after; "
        "answers: 201 %d, 503 %d, 429 %d, stalled %d, dropped %d, 400 %d, held for the kill "
        "%d; in-flight frame taken %s; %.1f s\n",
        all.size(), all.size() - static_cast<std::size_t>(expectedRejections), expectedRejections,
        duringRequests, server_.Requests().size() - duringRequests, answered[Answer::kCreated],
        answered[Answer::kUnavailable], answered[Answer::kTooMany], answered[Answer::kStall],
        answered[Answer::kDrop], answered[Answer::kRefused], answered[Answer::kTakeAndHang],
        twice ? "twice" : "once", seconds);
}

}  // namespace
}  // namespace tavo::upload
