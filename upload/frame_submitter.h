#pragma once

// Sends decoded frames to a SiDS server, each once, in the order they were heard, without
// ever holding up the decoder: requests run on a thread of their own with a time limit.
// Nothing is lost: a frame that cannot be sent now (no network, a timeout, a server
// error) waits in a spool file in the user's data folder and goes first on the next
// run. A frame the server refuses (HTTP 4xx) is reported and not sent again, and neither
// is one the server already took in an earlier run.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "upload/sids_report.h"

namespace tavo::upload {

struct SubmitSettings {
    Station station;
    std::string url = kSatnogsTelemetryUrl;
    double timeoutSeconds = 20.0;  // for one request, connecting included
    std::string dataFolder;        // where the spool and the record of sent frames live
    bool dryRun = false;           // say what would be sent; send and store nothing
};

struct SubmitSummary {
    int sent = 0;
    int refused = 0;
    int spooled = 0;     // waiting for the next run
    int duplicates = 0;  // already sent or already waiting
};

// The user's data folder for the spool: $XDG_DATA_HOME/tavo-decoder, or
// ~/.local/share/tavo-decoder.
std::string DefaultDataFolder();

class FrameSubmitter {
  public:
    // `tell` receives one sentence per event worth a user's attention (a refusal, the
    // server out of reach, each dry-run request); it is called from the sending thread.
    FrameSubmitter(SubmitSettings settings, std::function<void(const std::string&)> tell);
    ~FrameSubmitter();
    FrameSubmitter(const FrameSubmitter&) = delete;
    FrameSubmitter& operator=(const FrameSubmitter&) = delete;

    // Queues one frame (the beacon line as decoded, and when its call sign began). Returns
    // at once.
    void Submit(const std::string& frameText, std::int64_t utcMs);

    // Sends what is still queued, up to the first failure, and stops; whatever is left
    // waits in the spool for the next run. Returns what happened over the whole run.
    SubmitSummary Finish();

  private:
    struct Entry {
        std::string key;
        std::string url;
        std::string body;
    };

    void Run();
    // The spool holds every frame queued in this run and before, appended as it comes;
    // the record of sent frames tells which of them are done. Finish rewrites the spool
    // with what is still waiting, so each frame costs one append, not a rewrite.
    static std::string SpoolLine(const Entry& entry);
    void AppendToSpool(const Entry& entry);  // with mutex_ held
    void SaveSpool();                        // with mutex_ held
    void RecordSent(const std::string& key);

    SubmitSettings settings_;
    std::function<void(const std::string&)> tell_;
    std::string spoolPath_;
    std::string sentPath_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Entry> pending_;
    std::set<std::string> known_;  // keys sent, refused or waiting
    bool finishing_ = false;
    SubmitSummary summary_;
    std::thread thread_;
};

}  // namespace tavo::upload
