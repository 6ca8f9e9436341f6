// The shared spool: many senders at once (threads and processes, each with a spool of its
// own as separate programs have), each frame sent once; a claim outlives its sender only
// while the sender lives; the record of done frames is bounded; an older text spool is
// taken over.

#include "upload/frame_spool.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/param_name.h"
#include "support/temp_dir.h"

namespace tavo::upload {
namespace {

using testing_support::ReadBytes;
using testing_support::TempDir;
using testing_support::WriteBytes;
using Known = FrameSpool::Known;

// The key and body depend on the number alone, so two senders that make the same frame on their
// own produce the same key, and a test can rebuild a frame later to ask what the spool knows of
// it.
FrameSpool::Frame MakeFrame(int number) {
    return {"99123 frame-" + std::to_string(number), "body-" + std::to_string(number)};
}

// One program's share of the work: queues its frames a few at a time, sends between
// batches (now and then failing, so the frame waits again), then sends what is left.
// Returns the keys it marked sent.
std::vector<std::string> QueueAndSend(const std::string& folder, int first, int count,
                                      unsigned seed) {
    FrameSpool spool(folder);
    EXPECT_EQ(spool.Problem(), "");
    std::mt19937 random(seed);
    std::vector<std::string> sent;
    // Handles up to `most` frames and returns false as soon as there is nothing to claim; true
    // only means the limit was reached.
    const auto sendSome = [&](int most) {
        for (int i = 0; i < most; ++i) {
            const std::optional<FrameSpool::Frame> frame = spool.Claim();
            if (!frame)
                return false;
            if (random() % 5 == 0) {
                EXPECT_TRUE(spool.Release(frame->key));
            } else {
                EXPECT_TRUE(spool.MarkSent(frame->key));
                sent.push_back(frame->key);
            }
        }
        return true;
    };
    for (int start = first; start < first + count; start += 5) {
        std::vector<FrameSpool::Frame> batch;
        for (int n = start; n < std::min(start + 5, first + count); ++n)
            batch.push_back(MakeFrame(n));
        // Queue answers with one entry per frame, even for frames another sender has queued
        // already, so a shorter answer means the call failed.
        EXPECT_EQ(spool.Queue(batch).size(), batch.size()) << spool.Problem();
        sendSome(4);
    }
    // Runs until a claim finds nothing. Frames another sender holds at that moment are not left
    // behind: a sender that releases one claims again before it returns, so the last one at work
    // empties the spool.
    while (sendSome(1000)) {
    }
    return sent;
}

struct ConcurrencyCase {
    const char* name;
    bool processes;  // else threads
    int senders;
    int framesEach;
    // Sender s starts at s * (framesEach - overlap), so an overlap equal to framesEach gives the
    // senders the same frames.
    int overlap;  // frames each sender shares with the next
    friend void PrintTo(const ConcurrencyCase& row, std::ostream* out) { *out << row.name; }
};

class SpoolConcurrencyTest : public testing::TestWithParam<ConcurrencyCase> {
  protected:
    TempDir dir_;
};

TEST_P(SpoolConcurrencyTest, EveryFrameIsSentOnceWhateverTheInterleaving) {
    const ConcurrencyCase& row = GetParam();
    const std::string folder = dir_.File("data");
    // Sized before any thread starts: each thread assigns to its own element and the vector never
    // grows, so no lock is needed.
    std::vector<std::vector<std::string>> sent(static_cast<std::size_t>(row.senders));
    const auto firstOf = [&](int sender) { return sender * (row.framesEach - row.overlap); };
    if (row.processes) {
        std::vector<pid_t> children;
        for (int s = 0; s < row.senders; ++s) {
            const pid_t child = ::fork();
            if (child == 0) {
                std::ofstream out(dir_.File("sent-" + std::to_string(s)));
                for (const std::string& key :
                     QueueAndSend(folder, firstOf(s), row.framesEach, 100u + s))
                    out << key << '\n';
                // _exit flushes no streams, so the keys must be written out first. It also skips
                // destructors, which leaves the temporary folder to the parent, and its status
                // carries a failed check in the child to the parent.
                out.close();
                ::_exit(testing::Test::HasFailure() ? 1 : 0);
            }
            children.push_back(child);
        }
        // The children must have ended before their files are read, or a list could be incomplete.
        // Death by a signal fails the check too.
        for (const pid_t child : children) {
            int status = 0;
            ::waitpid(child, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        for (int s = 0; s < row.senders; ++s) {
            std::ifstream in(dir_.File("sent-" + std::to_string(s)));
            for (std::string key; std::getline(in, key);)
                sent[static_cast<std::size_t>(s)].push_back(key);
        }
    } else {
        std::vector<std::thread> threads;
        for (int s = 0; s < row.senders; ++s) {
            // s is captured by value because the loop variable changes while the thread runs.
            threads.emplace_back([&, s] {
                sent[static_cast<std::size_t>(s)] =
                    QueueAndSend(folder, firstOf(s), row.framesEach, 100u + s);
            });
        }
        for (std::thread& thread : threads)
            thread.join();
    }

    std::map<std::string, int> times;
    for (const auto& keys : sent) {
        for (const std::string& key : keys)
            ++times[key];
    }
    // Shared frames count once: four senders of 60 with overlap 20 start at 0, 40, 80 and 120,
    // which gives 120 + 60 = 180.
    const int distinct = firstOf(row.senders - 1) + row.framesEach;
    ASSERT_EQ(times.size(), static_cast<std::size_t>(distinct));
    for (const auto& [key, count] : times)
        EXPECT_EQ(count, 1) << key;
    FrameSpool spool(folder);
    EXPECT_EQ(spool.Count()->waiting, 0);
    EXPECT_EQ(spool.Count()->sent, distinct);
}

INSTANTIATE_TEST_SUITE_P(Senders, SpoolConcurrencyTest,
                         testing::Values(ConcurrencyCase{"FourThreads", false, 4, 60, 20},
                                         ConcurrencyCase{"SixProcesses", true, 6, 40, 15},
                                         ConcurrencyCase{"TwoProcessesSameFrames", true, 2, 50,
                                                         50}),
                         testing_support::ParamName{});

struct HolderCase {
    const char* name;
    bool holderDies;
    bool claimable;  // by another spool afterwards
    friend void PrintTo(const HolderCase& row, std::ostream* out) { *out << row.name; }
};

class SpoolClaimTest : public testing::TestWithParam<HolderCase> {
  protected:
    TempDir dir_;
};

TEST_P(SpoolClaimTest, AClaimLastsExactlyAsLongAsItsSender) {
    const std::string folder = dir_.File("data");
    // The temporary spool is destroyed at the end of this statement, so the fork below carries no
    // open spool into the child.
    FrameSpool(folder).Queue({MakeFrame(1)});
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        FrameSpool spool(folder);
        const bool claimed = spool.Claim().has_value();
        [[maybe_unused]] const ssize_t told = ::write(ready[1], claimed ? "y" : "n", 1);
        ::pause();  // until killed, in the middle of its post as far as anyone knows
        ::_exit(0);
    }
    char claimed = 0;
    // Blocks until the holder has tried its claim. Without this wait the parent could claim the
    // frame first and the test would depend on timing.
    ASSERT_EQ(::read(ready[0], &claimed, 1), 1);
    EXPECT_EQ(claimed, 'y');
    // SIGKILL cannot be caught, so the holder gets no chance to release its claim. waitpid makes
    // sure the process is gone before the other spool tries.
    if (GetParam().holderDies) {
        ::kill(holder, SIGKILL);
        ::waitpid(holder, nullptr, 0);
    }
    FrameSpool other(folder);
    const std::optional<FrameSpool::Frame> frame = other.Claim();
    EXPECT_EQ(frame.has_value(), GetParam().claimable);
    if (frame) {
        EXPECT_EQ(frame->body, "body-1");
    }
    // A holder left alive sits in pause() for good, so it has to be killed and reaped here.
    if (!GetParam().holderDies) {
        ::kill(holder, SIGKILL);
        ::waitpid(holder, nullptr, 0);
    }
    ::close(ready[0]);
    ::close(ready[1]);
}

INSTANTIATE_TEST_SUITE_P(Holders, SpoolClaimTest,
                         testing::Values(HolderCase{"HolderAlive", false, false},
                                         HolderCase{"HolderKilled", true, true}),
                         testing_support::ParamName{});

TEST(FrameSpoolTest, KeepsOnlyTheNewestDoneFramesAndEveryWaitingOne) {
    TempDir dir;
    const std::string folder = dir.File("data");
    {
        FrameSpool spool(folder, 10);
        std::vector<FrameSpool::Frame> frames;
        for (int n = 0; n < 30; ++n)
            frames.push_back(MakeFrame(n));
        spool.Queue(frames);
        for (int n = 0; n < 25; ++n) {
            const auto frame = spool.Claim();
            ASSERT_TRUE(frame);
            n % 5 == 0 ? spool.MarkRejected(frame->key, "bad") : spool.MarkSent(frame->key);
        }
    }
    // The first spool was closed with its block, so these counts come from what the folder holds.
    FrameSpool spool(folder, 10);
    EXPECT_EQ(spool.Count()->waiting, 5);
    // Frames 0 to 24 were done and the limit is 10, so 15 to 24 remain: 15 and 20 rejected, the
    // other eight sent. Frame 0 has been dropped and therefore counts as new below, while 25 to 29
    // still wait.
    EXPECT_EQ(spool.Count()->sent + spool.Count()->rejected, 10);
    // The newest done frames are still recognised; the oldest are forgotten.
    EXPECT_EQ(spool.Queue({MakeFrame(24), MakeFrame(20), MakeFrame(27), MakeFrame(0)}),
              (std::vector<Known>{Known::kSent, Known::kRejected, Known::kWaiting, Known::kNew}));
}

TEST(FrameSpoolTest, TakesOverTheTextSpoolOfAnOlderVersion) {
    TempDir dir;
    const std::string folder = dir.File("data");
    std::filesystem::create_directories(folder);
    WriteBytes(folder + "/sids-spool.txt",
               "k1\thttp://old/\tbody-1\nk2\thttp://old/\tbody-2\nk3\thttp://old/\tbody-3\n");
    WriteBytes(folder + "/sids-sent.txt", "k0\nk1\n");
    FrameSpool spool(folder);
    ASSERT_EQ(spool.Problem(), "");
    // k1 stands in both files, and the sent list wins: k2 and k3 wait, k0 and k1 count as sent,
    // and the first claim gives body-2.
    EXPECT_EQ(spool.Count()->waiting, 2);
    EXPECT_EQ(spool.Count()->sent, 2);
    EXPECT_EQ(spool.Claim()->body, "body-2");
    EXPECT_FALSE(std::filesystem::exists(folder + "/sids-spool.txt"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/sids-sent.txt"));
}

TEST(FrameSpoolTest, AnUnwritableFolderIsSaid) {
    TempDir dir;
    // A plain file stands where a parent folder is needed, so the data folder cannot be created,
    // whatever rights the test runs with.
    WriteBytes(dir.File("file"), "");
    FrameSpool spool(dir.File("file") + "/data");
    EXPECT_NE(spool.Problem().find("cannot open " + dir.File("file") + "/data/sids-spool.sqlite"),
              std::string::npos)
        << spool.Problem();
    // With no database open, Queue returns an empty list instead of one entry per frame, and Claim
    // returns no frame.
    EXPECT_TRUE(spool.Queue({MakeFrame(1)}).empty());
    EXPECT_FALSE(spool.Claim());
}

}  // namespace
}  // namespace tavo::upload
