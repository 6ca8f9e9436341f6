#pragma once

// The station's frames on their way to a telemetry server, in one SQLite file in the
// user's data folder, shared by every program that shares frames (the window and any
// number of tavo-decode runs) at the same time. Each frame is waiting, sent or rejected;
// every change is one SQLite transaction, so a crash at any instant leaves each frame in
// one of those states. A sender claims a waiting frame before posting it, and the claim
// lasts as long as the sender lives (see LiveSenderMark): a frame is posted by one sender
// at a time, and once more only when its sender dies during the post.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace tavo::upload {

class LiveSenderMark;

// The spool's file name in the data folder.
inline constexpr const char* kSpoolFileName = "sids-spool.sqlite";

// Sent and rejected frames kept for recognising a frame decoded again: the newest this
// many (about a year of passes for a busy station).
inline constexpr std::size_t kDoneKept = 100000;

class FrameSpool {
  public:
    enum class Known { kNew, kWaiting, kSent, kRejected };
    struct Frame {
        std::string key;   // FrameKey()
        std::string body;  // SidsFormBody()
    };
    struct RejectedFrame {
        std::string key;
        std::string body;
        std::string reason;  // the server's answer
    };
    struct Counts {
        int waiting = 0;
        int sent = 0;
        int rejected = 0;
    };

    // Opens the spool in `dataFolder` (both made when missing), taking over frames an
    // older version left in its text spool. On failure Problem() says why and every call
    // fails.
    explicit FrameSpool(const std::string& dataFolder, std::size_t doneKept = kDoneKept);
    ~FrameSpool();
    FrameSpool(const FrameSpool&) = delete;
    FrameSpool& operator=(const FrameSpool&) = delete;

    static std::string PathIn(const std::string& dataFolder);
    const std::string& Path() const { return path_; }
    // Why the last call failed; empty after a success.
    std::string Problem() const;

    // Adds the frames not known yet as waiting, after every frame waiting now. Returns what
    // was known of each before; empty on failure.
    std::vector<Known> Queue(const std::vector<Frame>& frames);

    // The longest-waiting frame no live sender holds, now held by this spool; none when
    // every waiting frame is held or there is none.
    std::optional<Frame> Claim();
    // The end of a claim: the server took the frame, rejected it, or it waits again.
    bool MarkSent(const std::string& key);
    bool MarkRejected(const std::string& key, const std::string& reason);
    bool Release(const std::string& key);

    std::optional<Counts> Count();
    std::vector<RejectedFrame> Rejected();

  private:
    bool Execute(const char* sql);
    bool Open(const std::string& dataFolder);
    bool TakeOverTextSpool(const std::string& dataFolder);
    bool ReleaseClaimsOfGoneSenders();
    bool EndClaim(const std::string& key, int state, const std::string& reason);
    void Prune();
    void Fail(const std::string& what);

    std::string path_;
    std::string markFolder_;
    std::size_t doneKept_;
    std::unique_ptr<LiveSenderMark> mark_;
    mutable std::mutex mutex_;  // one transaction at a time on the connection
    sqlite3* db_ = nullptr;
    std::string problem_;
    int endedClaims_ = 0;
};

}  // namespace tavo::upload
