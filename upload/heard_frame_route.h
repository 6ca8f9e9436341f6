#pragma once

// What becomes of a frame the receiver heard, the same in the receiver window and in
// tavo-decode: the beacon line it stands for, its UTC time, the confidence bar it must
// reach to be taken, and, once taken, its line in the received log and its way to
// sharing.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "receiver/cw_receiver.h"

namespace tavo {
class ReceivedLog;
}

namespace tavo::upload {

// The beacon line a frame stands for: the call sign, a space and the 11 letters.
std::string BeaconLine(std::string_view letters);

// When the frame's call sign began, in milliseconds since 1970 (UTC), from the start of
// its recording or listening session in the same unit; empty when that start is unknown.
std::optional<std::int64_t> FrameUtcMs(std::optional<std::int64_t> startUtcMs,
                                       const receiver::HeardFrame& frame);

class HeardFrameRoute {
  public:
    // Receives each frame taken: its 11 letters, and its UTC time (milliseconds since
    // 1970) when known.
    using Share = std::function<void(std::string_view letters, std::optional<std::int64_t> utcMs)>;

    // `minConfidence`, 0 to 1: frames below it are shown but not taken.
    explicit HeardFrameRoute(double minConfidence = receiver::kDefaultMinConfidence)
        : minConfidence_(minConfidence) {}

    double MinConfidence() const { return minConfidence_; }

    // The log each taken frame is written to, or null for none; the caller keeps it alive
    // while it is set.
    void SetReceivedLog(ReceivedLog* log) { log_ = log; }

    // Where each taken frame goes for sharing; empty: nowhere.
    void SetSharing(Share share) { share_ = std::move(share); }

    struct Outcome {
        std::string line;      // the beacon line
        bool taken = false;    // at or above the bar: logged and shared
        std::string logError;  // why the received log could not take it; empty when it did
    };

    // Decides about one frame whose call sign began at `utcMs`, and passes it on when it
    // is taken.
    Outcome Take(const receiver::HeardFrame& frame, std::optional<std::int64_t> utcMs);

  private:
    double minConfidence_;
    ReceivedLog* log_ = nullptr;
    Share share_;
};

}  // namespace tavo::upload
