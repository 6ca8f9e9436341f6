#pragma once

// Sends decoded frames to a SiDS server without ever holding up the decoder: frames
// handed in go to the spool (FrameSpool) and a thread of their own sends what waits
// there, this program's frames and those other programs left, oldest first, each to the
// server the station names now. Nothing is lost: a frame the server does not answer for
// (no connection, no answer in time, a 5xx, a 429) waits and is tried again after a pause
// that grows with each failure in a row (RetryPolicy); a frame the server rejects (other
// 4xx) is set aside in the spool's rejected list with the server's reason and blocks
// nothing; a frame sent or rejected before is not sent again.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "upload/frame_spool.h"
#include "upload/retry_backoff.h"
#include "upload/sids_report.h"

namespace tavo::upload {

struct SubmitSettings {
    Station station;
    std::string url = kSatnogsTelemetryUrl;  // where every waiting frame goes
    double timeoutSeconds = 20.0;            // for one request, connecting included
    std::string dataFolder;                  // where the spool lives
    bool dryRun = false;                     // say what would be sent; send and store nothing
    RetryPolicy retry;
    // Polled between requests and about ten times a second while waiting: once true, no
    // further request starts and what is not sent stays waiting.
    std::function<bool()> stopRequested;
};

struct SubmitSummary {
    int sent = 0;            // by this program since it started
    int rejected = 0;        // by the server, since this program started
    int sentBefore = 0;      // frames handed in that were sent earlier: not sent again
    int rejectedBefore = 0;  // frames handed in that were rejected earlier
    int notKept = 0;         // frames handed in that the spool could not take
    int waiting = 0;         // in the spool at the end, this program's and others'
    bool gaveUp = false;     // the server kept failing, tries ran out
    bool stopped = false;    // stopRequested or Stop() ended sending
};

// What the window shows while it shares.
struct SharingStatus {
    int waiting = 0;          // frames in the spool, not yet sent
    int rejected = 0;         // frames in the rejected list
    std::string lastProblem;  // the last failed exchange, until one succeeds
    std::chrono::system_clock::time_point lastProblemAt;
    std::chrono::milliseconds nextTryIn{0};  // the pause before the next try after it
};

// The user's data folder for the spool: $XDG_DATA_HOME/tavo-decoder, or
// ~/.local/share/tavo-decoder.
std::string DefaultDataFolder();

class FrameSubmitter {
  public:
    // `tell` receives one sentence per event worth a user's attention (a rejection, the
    // server failing, a spool that cannot be written, each dry-run request);
    // `statusChanged` the status after every change. Both are called from the sending
    // thread.
    FrameSubmitter(SubmitSettings settings, std::function<void(const std::string&)> tell,
                   std::function<void(const SharingStatus&)> statusChanged = {});
    ~FrameSubmitter();  // Stop()
    FrameSubmitter(const FrameSubmitter&) = delete;
    FrameSubmitter& operator=(const FrameSubmitter&) = delete;

    // Queues one frame (the beacon line as decoded, and when its call sign began, ms since
    // 1970). Returns at once.
    void Submit(const std::string& frameText, std::int64_t utcMs);

    // Sends what waits, with up to retry.triesWhenFinishing tries in a row while the
    // server fails, and returns what happened over the whole run.
    SubmitSummary Finish();
    // Ends sending after the request in flight, if any; every frame handed in is kept.
    SubmitSummary Stop();

    const std::string& SpoolPath() const { return spoolPath_; }

  private:
    SubmitSummary End(bool finish);
    void Run();
    bool StopAsked() const;
    void StoreHandedIn(std::unique_lock<std::mutex>& lock);  // takes mutex_ held
    void Post(const FrameSpool::Frame& frame);
    void Announce();

    SubmitSettings settings_;
    std::function<void(const std::string&)> tell_;
    std::function<void(const SharingStatus&)> statusChanged_;
    std::string spoolPath_;
    std::unique_ptr<FrameSpool> spool_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<FrameSpool::Frame> handedIn_;
    bool finishing_ = false;
    bool stopping_ = false;
    bool ended_ = false;
    SubmitSummary summary_;
    // The sending thread's own state.
    int failures_ = 0;  // failed exchanges in a row
    std::chrono::steady_clock::time_point resumeAt_;
    SharingStatus status_;
    std::thread thread_;
};

}  // namespace tavo::upload
